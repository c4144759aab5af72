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
size_t TimeTextCache::Text(int64_t now, char (&text)[24]) {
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
        const uint64_t first = shown_text_[0].load(std::memory_order_relaxed);
        const uint64_t second = shown_text_[1].load(std::memory_order_relaxed);
        const uint64_t third = shown_text_[2].load(std::memory_order_relaxed);
        const size_t length = shown_length_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != before) continue;
        // Word by word from registers: a copy through words stored just before would
        // read them back across their stores, and wait for them.
        std::memcpy(text, &first, 8);
        std::memcpy(text + 8, &second, 8);
        std::memcpy(text + 16, &third, 8);
        return length;
    }
    return Make(now, zone, keyed, text);
}

// The text made, and kept for the readers of the same second and zone; out of line, so
// that a reader's look keeps to a few registers.
size_t TimeTextCache::Make(int64_t now, uint64_t zone, bool keyed, char (&text)[24]) {
    std::memset(text, 0, sizeof text);
    std::string made = TimeToStr(now);
    std::memcpy(text, made.c_str(), std::min(made.size(), sizeof text - 1));
    const size_t length = std::strlen(text);
    if (!keyed) return length;
    uint64_t words[3];
    std::memcpy(words, text, sizeof words);
    platform::LockGuard guard(writer_);
    uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    shown_time_.store(now, std::memory_order_relaxed);
    shown_zone_.store(zone, std::memory_order_relaxed);
    for (int i = 0; i < 3; ++i) shown_text_[i].store(words[i], std::memory_order_relaxed);
    shown_length_.store(static_cast<uint32_t>(length), std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
    return length;
}

void TimeTextCache::LockForFork() QEL_NO_THREAD_SAFETY_ANALYSIS { writer_.Enter(); }

void TimeTextCache::UnlockAfterFork() QEL_NO_THREAD_SAFETY_ANALYSIS { writer_.Leave(); }

}  // namespace qel
