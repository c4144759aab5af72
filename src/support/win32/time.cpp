// Calendar time and text formatting on Windows: the 64-bit time functions.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "../platform.h"

namespace qel {
namespace platform {

int64_t CurrentTime() { return _time64(nullptr); }

bool LocalTime(int64_t t, std::tm& fields) {
    __time64_t value = t;
    // msvcrt keeps the result per thread.
    std::tm* local = _localtime64(&value);
    if (local == nullptr) return false;
    fields = *local;
    return true;
}

int64_t MakeLocalTime(std::tm& fields) {
    __time64_t result = _mktime64(&fields);
    if (result < 0 || result > kMaxCalendarTime) return -1;
    return result;
}

// The C runtime's zone comes from TZ or from the system's setting, read at _tzset, with
// daylight-saving rules that none of its fields shows: no key tells when a text of the
// same second changes, and every local time is converted afresh.
bool LocalZoneKey(uint64_t&) { return false; }

// The CRT's time functions keep no lock of the library's.
void LockCalendarForFork() {}
void UnlockCalendarAfterFork() {}

void FormatTruncated(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return;
    if (_vsnprintf_s(buffer, size, _TRUNCATE, format, args) < 0 && buffer[size - 1] != '\0') {
        buffer[size - 1] = '\0';
    }
}

// msvcrt's formatter writes a lead byte of the locale's code page and the byte after it
// as one character; only double-byte code pages have lead bytes.
bool FormatPairsLeadBytes() { return MB_CUR_MAX > 1; }

}  // namespace platform
}  // namespace qel
