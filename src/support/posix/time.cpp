// Calendar time and text formatting on POSIX (64-bit time_t).
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

// glibc reads TZ again only at tzset (which mktime, localtime and the host call), and
// only when its text changed; with TZ unset it reads /etc/localtime again at each tzset,
// when that file changed. So the key is the TZ text, which is read at once when it
// changed (before a text is made under the new key), with the standard offset and the
// daylight flag that the last reading left, which change with the system's zone where
// TZ is unset: only a change of the system's zone to one of the same offset and
// daylight flag goes unseen, in the second in which it happens.
bool LocalZoneKey(uint64_t& key) {
    static std::atomic<uint64_t> followed{0};  // the TZ text last read; 0: none yet
    const char* tz = std::getenv("TZ");
    uint64_t setting = 0xCBF29CE484222325ull;  // FNV-1a, 64 bits
    auto mix = [&setting](unsigned char byte) { setting = (setting ^ byte) * 0x100000001B3ull; };
    if (tz != nullptr) {
        mix('=');  // a set TZ, even an empty one, is not an unset one
        for (const char* c = tz; *c != '\0'; ++c) mix(static_cast<unsigned char>(*c));
    }
    setting |= 1;  // never 0
    if (followed.load(std::memory_order_acquire) != setting) {
        pthread_mutex_lock(&tz_lock);
        tzset();
        pthread_mutex_unlock(&tz_lock);
        followed.store(setting, std::memory_order_release);
    }
    const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(timezone));
    key = setting ^ (offset * 0x9E3779B97F4A7C15ull) ^ (daylight != 0 ? 2u : 0u);
    return true;
}

void LockCalendarForFork() { pthread_mutex_lock(&tz_lock); }
void UnlockCalendarAfterFork() { pthread_mutex_unlock(&tz_lock); }

void FormatTruncated(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) buffer[0] = '\0';
}

}  // namespace platform
}  // namespace qel
