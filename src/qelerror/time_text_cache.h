// TimeTextCache: the current time as document text ("YYYY-MM-DD hh:mm:ss", 20 bytes
// with the NUL), made once per second and local time zone, and read without a lock.
#ifndef QELERROR_TIME_TEXT_CACHE_H
#define QELERROR_TIME_TEXT_CACHE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "support/platform.h"
#include "support/thread_annotations.h"

namespace qel {

class TimeTextCache {
public:
    TimeTextCache() = default;
    TimeTextCache(const TimeTextCache&) = delete;
    TimeTextCache& operator=(const TimeTextCache&) = delete;

    // The text of calendar time `now` (what TimeToStr(now) gives), NUL-padded: in the
    // zone the calendar functions convert in now, also when a host changed it within
    // the second (where the platform cannot tell that, made each time). Its length.
    size_t Text(int64_t now, char (&text)[24]);

    // Around fork(): the writers' lock is taken before and released in both processes.
    void LockForFork();
    void UnlockAfterFork();

private:
    [[gnu::noinline]] size_t Make(int64_t now, uint64_t zone, bool keyed, char (&text)[24]);

    // Readers take no lock: a sequence count tells a reader that a writer changed the
    // text meanwhile; writers take `writer_`.
    platform::Lock writer_;
    std::atomic<uint32_t> sequence_{0};
    std::atomic<int64_t> shown_time_{-1};
    std::atomic<uint64_t> shown_zone_{0};  // platform::LocalZoneKey of the text
    std::atomic<uint64_t> shown_text_[3] = {};
    std::atomic<uint32_t> shown_length_{0};
};

}  // namespace qel

#endif
