// Calendar time and text formatting on POSIX (64-bit time_t).
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "../platform.h"

namespace qel {
namespace platform {

namespace {

// mktime reads the TZ setting again on every call, and localtime_r on its first, and
// both replace glibc's copy of it under a lock of glibc's own, which ThreadSanitizer
// cannot see; the library's calls take one it can. Statically initialised and never
// destroyed (threads may convert while the process exits).
pthread_mutex_t tz_lock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

static_assert(sizeof(time_t) == 8, "the calendar functions need a 64-bit time_t");

int64_t CurrentTime() { return static_cast<int64_t>(std::time(nullptr)); }

bool LocalTime(int64_t t, std::tm& fields) {
    time_t value = static_cast<time_t>(t);
    pthread_mutex_lock(&tz_lock);
    bool converted = localtime_r(&value, &fields) != nullptr;
    pthread_mutex_unlock(&tz_lock);
    return converted;
}

int64_t MakeLocalTime(std::tm& fields) {
    pthread_mutex_lock(&tz_lock);
    time_t result = mktime(&fields);
    pthread_mutex_unlock(&tz_lock);
    // The Windows calendar refuses every time before the epoch and after the year
    // 3000; mktime alone would hand back negative times for local times before 1970.
    if (result < 0 || result > kMaxCalendarTime) return -1;
    return static_cast<int64_t>(result);
}

// glibc converts in the zone it read last, at a tzset (the host's own, or one that
// mktime, localtime or strftime make), from TZ or, where TZ is unset, /etc/localtime;
// each reading sets tzname, timezone and daylight. So the key is those: both zone names
// (glibc keeps one copy of each name, so a pointer stands for its text), the standard
// offset and the daylight flag, read without a lock as localtime_r itself leaves them.
// Only a change to a zone of the same names, offset and flag but other dates of summer
// time goes unseen, in the second in which it is made.
bool LocalZoneKey(uint64_t& key) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t mixed = reinterpret_cast<uintptr_t>(tzname[0]);
    mixed = (mixed ^ reinterpret_cast<uintptr_t>(tzname[1])) * kMix;
    mixed = (mixed ^ static_cast<uint64_t>(static_cast<int64_t>(timezone))) * kMix;
    key = mixed ^ (daylight != 0 ? 1u : 0u);
    return true;
}

void LockCalendarForFork() { pthread_mutex_lock(&tz_lock); }
void UnlockCalendarAfterFork() { pthread_mutex_unlock(&tz_lock); }

void FormatTruncated(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) buffer[0] = '\0';
}

bool FormatPairsLeadBytes() { return false; }

}  // namespace platform
}  // namespace qel
