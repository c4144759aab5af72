#include "qlog_capture.h"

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
        va_end(prefix);
    }
    if (format != nullptr) std::vsnprintf(record.text, sizeof record.text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(records_lock);
    // Bounded, so that a stress test that never reads its records cannot exhaust memory.
    if (Records().size() < kMaxKept) Records().push_back(record);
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
