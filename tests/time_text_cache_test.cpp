// The time-text cache read by many threads while the second changes under them: every
// text a reader gets is the calendar function's text for the time it asked for, never
// another second's nor a half-written one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qelerror/time_text_cache.h"
#include "support/util.h"

namespace {

TEST(TimeTextCache, ThreadsCrossingSecondsReadTheCalendarText) {
    constexpr int64_t kFirst = 1700000000;  // 2023-11-14, local time of whatever zone
    constexpr int kSeconds = 300;
    constexpr int kThreads = 8;
    std::vector<std::string> expected;
    for (int64_t t = kFirst; t < kFirst + kSeconds; ++t) expected.push_back(qel::TimeToStr(t));

    qel::TimeTextCache cache;
    std::atomic<int> wrong{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([&, id] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            // Each thread walks the seconds at its own pace, and every few steps looks
            // one second back, so that readers and writers of neighbouring seconds meet.
            for (int i = 0; i < kSeconds; ++i) {
                for (int repeat = 0; repeat <= id % 3; ++repeat) {
                    int second = (repeat == 1 && i > 0) ? i - 1 : i;
                    char text[24];
                    std::memset(text, 'x', sizeof text);
                    const size_t length = cache.Text(kFirst + second, text);
                    if (std::string(text) != expected[second] || length != expected[second].size() ||
                        text[sizeof text - 1] != '\0') {
                        wrong.fetch_add(1);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
