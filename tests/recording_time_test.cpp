// The time a recording gives its error, with the tracker's clock in the test's hands:
// the time the clock gave, also after the clock was set back, evened out only where a
// recording that read the clock before the newest error's took the lock after it; and
// the time text in the zone the host set last, also within one second. Links the
// library's objects, so that the tracker can be one of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "qelerror.h"
#include "qelerror/qelcomerrmgr.h"
#include "support/results.h"
#include "support/target.h"
#include "support/util.h"

namespace {

// The test's clock: the time it is set to. A step armed for the next read runs inside
// that read, after the time was taken: as another thread that read the clock later and
// took the lock first.
std::atomic<int64_t> clock_now{0};
std::function<void()> inside_next_read;

int64_t TestClock() {
    const int64_t now = clock_now.load();
    if (inside_next_read) {
        std::function<void()> step = std::move(inside_next_read);
        inside_next_read = nullptr;
        step();
    }
    return now;
}

constexpr int64_t kTime = 1700000000;  // 2023-11-14

class RecordingTime : public ::testing::Test {
protected:
    RecordingTime() : tracker_(&TestClock), id_("CLOCK") { tracker_.SetBusinessID(id_); }

    void Record(const char* component, int64_t at) {
        clock_now = at;
        ASSERT_RESULT(QELERR_OK, tracker_.SetComponentError(id_, component, 1, "text"));
    }
    _COMERRSTACK_ Stack() {
        _COMERRSTACK_ stack;
        EXPECT_RESULT(QELERR_OK, tracker_.GetComponentErrorStack(id_, &stack));
        return stack;
    }
    // The Time attribute of `component`'s error in the report text.
    std::string TimeText(const char* component) {
        std::string report;
        EXPECT_RESULT(QELERR_OK, tracker_.GetComponentErrorXml(id_, report));
        const std::string attribute = std::string("ComName=\"") + component + "\" ErrCode=\"1\" Time=\"";
        size_t at = report.find(attribute);
        if (at == std::string::npos) return "(no error of " + std::string(component) + ")";
        at += attribute.size();
        return report.substr(at, report.find('"', at) - at);
    }

    qel::CQelComErr tracker_;
    qel::BizId id_;
};

TEST_F(RecordingTime, AfterTheClockIsSetBackAnErrorKeepsTheTimeTheClockGave) {
    Record("Before", kTime);
    Record("After", kTime - 3600);
    _COMERRSTACK_ stack = Stack();
    ASSERT_EQ(2, stack.count);
    EXPECT_STREQ("After", stack.entries[0].com_name);
    EXPECT_EQ(kTime - 3600, stack.entries[0].timestamp);
    EXPECT_EQ(kTime, stack.entries[1].timestamp);
    EXPECT_EQ(qel::TimeToStr(kTime - 3600), TimeText("After"));
    // And the next error after it, read in the same second, is not taken back to the
    // time from before the step either.
    Record("Next", kTime - 3600);
    EXPECT_EQ(kTime - 3600, Stack().entries[0].timestamp);
}

TEST_F(RecordingTime, ARecordingThatReadTheClockFirstButCameSecondTakesTheNewerTime) {
    Record("Earlier", kTime - 10);
    // "Slow" reads the clock at kTime; before it takes the lock, "Quick" reads kTime + 1
    // and places its error.
    inside_next_read = [this] {
        clock_now = kTime + 1;
        ASSERT_RESULT(QELERR_OK, tracker_.SetComponentError(id_, "Quick", 1, "text"));
    };
    Record("Slow", kTime);
    _COMERRSTACK_ stack = Stack();
    ASSERT_EQ(3, stack.count);
    EXPECT_STREQ("Slow", stack.entries[0].com_name);
    EXPECT_STREQ("Quick", stack.entries[1].com_name);
    EXPECT_EQ(kTime + 1, stack.entries[0].timestamp) << "times never increase down the list";
    EXPECT_EQ(kTime + 1, stack.entries[1].timestamp);
    EXPECT_EQ(TimeText("Quick"), TimeText("Slow"));
    EXPECT_EQ(kTime - 10, stack.entries[2].timestamp);
}

// A host that sets another zone (TZ and tzset, or _putenv and _tzset) sees it in the
// next recording, though that falls in the same second as one before the change.
TEST_F(RecordingTime, AZoneTheHostSetsShowsWithinTheSameSecond) {
    struct Zone {
        const char* tz;
        const char* component;
    };
    // Fixed offsets without daylight saving: no zone files needed.
    const Zone zones[] = {{"UTC0", "InUtc"}, {"CST-8", "InChina"}, {"EST5", "InNewYork"}, {"UTC0", "InUtcAgain"}};
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.tz);
        target::SetTimeZone(zone.tz);
        Record(zone.component, kTime);
        EXPECT_EQ(qel::TimeToStr(kTime), TimeText(zone.component));
    }
    EXPECT_EQ("2023-11-14 22:13:20", TimeText("InUtc"));
    EXPECT_EQ("2023-11-15 06:13:20", TimeText("InChina"));
    EXPECT_EQ("2023-11-14 17:13:20", TimeText("InNewYork"));
    target::SetTimeZone(nullptr);
}

}  // namespace
