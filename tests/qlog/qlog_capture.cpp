#include "qlog_capture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

constexpr size_t kMaxKept = 20000;
std::mutex records_lock;
std::deque<QlogCaptured>& Records() {
    static std::deque<QlogCaptured>* records = new std::deque<QlogCaptured>();
    return *records;
}

void Copy(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

// Takes the values of the conversions after `format`'s prefix out of `args`, as a
// logging library that indexes records by their values would.
void TakeValues(QlogCaptured& record, const char* format, va_list args) {
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        while (*c != '\0' && std::strchr("-+ #0123456789.", *c) != nullptr) ++c;
        if (*c == '\0') break;
        char* field = record.values[record.value_count < 8 ? record.value_count : 7];
        const size_t size = sizeof record.values[0];
        switch (*c) {
            case 's': Copy(field, size, va_arg(args, const char*)); break;
            case 'd':
            case 'i': std::snprintf(field, size, "%d", va_arg(args, int)); break;
            case 'u':
            case 'x':
            case 'X': std::snprintf(field, size, "%u", va_arg(args, unsigned)); break;
            default: Copy(field, size, "<unknown conversion>"); break;
        }
        if (record.value_count < 8) ++record.value_count;
    }
}

// A logging library that writes files leaves its own errno (and last-error code)
// behind it; so does this one, so that the tests see the library put its caller's back.
void LeaveOwnErrorState() {
    errno = EIO;
#if defined(_WIN32)
    SetLastError(ERROR_WRITE_FAULT);
#endif
}

}  // namespace

extern "C" int qlog_write(int level, const char* module, const char* format, ...) {
    QlogCaptured record;
    std::memset(&record, 0, sizeof record);
    record.level = level;
    Copy(record.module, sizeof record.module, module);
    Copy(record.format, sizeof record.format, format);
    va_list args;
    va_start(args, format);
    if (format != nullptr && std::strncmp(format, "<%s(%d) - %s> ", 14) == 0) {
        va_list prefix;
        va_copy(prefix, args);
        Copy(record.file, sizeof record.file, va_arg(prefix, const char*));
        record.line = va_arg(prefix, int);
        Copy(record.function, sizeof record.function, va_arg(prefix, const char*));
        TakeValues(record, format + 14, prefix);
        va_end(prefix);
    }
    if (format != nullptr) std::vsnprintf(record.text, sizeof record.text, format, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> guard(records_lock);
        // Bounded, so that a stress test that never reads its records cannot exhaust memory.
        if (Records().size() < kMaxKept) Records().push_back(record);
    }
    LeaveOwnErrorState();
    return 0;
}

extern "C" int qlog_capture_take(QlogCaptured* out, int max) {
    std::lock_guard<std::mutex> guard(records_lock);
    int taken = 0;
    while (taken < max && !Records().empty()) {
        out[taken++] = Records().front();
        Records().pop_front();
    }
    return taken;
}
