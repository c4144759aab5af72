#include "time_text_cache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "support/util.h"

namespace qel {

// Recordings come many per second: the text is made once per second and zone, since
// the local-time conversion is costly and takes the C library's own time-zone lock.
// Readers take no lock (no thread-local storage either: a DLL's would outlive
// FreeLibrary in threads still running): they copy the text and check that the
// sequence count did not move meanwhile; a writer makes the count odd while it changes
// the text.
void TimeTextCache::Text(int64_t now, char (&text)[24]) {
    uint64_t zone = 0;
    const bool keyed = platform::LocalZoneKey(zone);
    for (;;) {
        if (!keyed) break;
        uint32_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;  // a writer is at it
        if (shown_time_.load(std::memory_order_relaxed) != now ||
            shown_zone_.load(std::memory_order_relaxed) != zone) {
            break;
        }
        uint64_t words[3];
        for (int i = 0; i < 3; ++i) words[i] = shown_text_[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != before) continue;
        std::memcpy(text, words, sizeof text);
        return;
    }
    std::memset(text, 0, sizeof text);
    std::string made = TimeToStr(now);
    std::memcpy(text, made.c_str(), std::min(made.size(), sizeof text - 1));
    if (!keyed) return;
    uint64_t words[3];
    std::memcpy(words, text, sizeof words);
    platform::LockGuard guard(writer_);
    uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    shown_time_.store(now, std::memory_order_relaxed);
    shown_zone_.store(zone, std::memory_order_relaxed);
    for (int i = 0; i < 3; ++i) shown_text_[i].store(words[i], std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
}

void TimeTextCache::LockForFork() QEL_NO_THREAD_SAFETY_ANALYSIS { writer_.Enter(); }

void TimeTextCache::UnlockAfterFork() QEL_NO_THREAD_SAFETY_ANALYSIS { writer_.Leave(); }

}  // namespace qel
