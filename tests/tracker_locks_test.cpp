// What the tracker does while it holds the lock of a business's shard: it writes no
// record (a host's logging library may call the tracker from inside one) and prints
// no report (a large one would hold up every other business of the shard). Links the
// library's objects, so that the log sink and the allocator can be the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "qelerror/qelcomerrmgr.h"
#include "support/library_events.h"
#include "support/qlog.h"
#include "support/results.h"

// The replacement pairs malloc with free; GCC's check cannot see through operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// The allocator watches for a large allocation on one thread and then runs a hook.
constexpr size_t kLarge = 256 * 1024;
thread_local bool watching = false;
std::function<void()> on_large_allocation;

}  // namespace

void* TestAllocate(size_t size) noexcept {
    if (watching && size >= kLarge) {
        watching = false;
        on_large_allocation();
    }
    return std::malloc(size == 0 ? 1 : size);
}
void TestRelease(void* p) noexcept { std::free(p); }

#include "support/replaced_new.h"
#include "support/linked_library.h"

namespace {

// Runs `work` on a thread of its own; a call that never returns is a deadlock, and no
// later test could run: the process ends.
void RunsToItsEnd(const char* what, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: deadlocked\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    thread.join();
    done.get();
}

class TrackerLocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::AttachLinkedLibrary();
    }
    void TearDown() override { QelErr_ClearComponentError(); }
};

// A logging library that, inside each record, asks the tracker about the thread's
// business and records an error of its own.
thread_local int sink_depth = 0;
std::vector<std::string> received;  // the formats of the records of the calls themselves

int ReentrantSink(int, const char*, const char* format, ...) {
    if (sink_depth > 0) return 0;
    ++sink_depth;
    received.push_back(format);
    _COMERRSTACK_ stack;
    QelErr_GetComponentErrorStack(&stack);
    int len = 0;
    QelErr_GetComponentErrorXml(nullptr, 0, &len);
    QelErr_SetComponentError("Logger", 1, "from inside a record");
    QelErr_SetComponentErrorXml("<Message/>");
    --sink_depth;
    return 0;
}

_COMERRSTACK_ OneEntryStack(const char* id) {
    _COMERRSTACK_ stack;
    std::memset(&stack, 0, sizeof stack);
    stack.count = 1;
    std::snprintf(stack.entries[0].business_id, sizeof stack.entries[0].business_id, "%s", id);
    std::snprintf(stack.entries[0].com_name, sizeof stack.entries[0].com_name, "Stacked");
    return stack;
}

std::string Document(const std::string& id) {
    return "<Message><Business ID=\"" + id + "\" Result=\"FAILURE\"/><ErrorList/></Message>";
}

// Every record of the tracker reaches a logging library that calls the tracker again,
// in the order of the calls, and no call waits for itself.
TEST_F(TrackerLocks, ALoggingLibraryMayCallTheTrackerFromInsideARecord) {
    const std::string prefix = "<%s(%d) - %s> ";
    const std::string invalid = prefix + "the business id is invalid.";
    const std::string set_error =
        prefix + "set error message of component, biz_id:%s, com_name:%s, error_code:%d, error_info:%s.";
    const std::string set_xml = prefix + "set error message of component, biz_id:%s, error_msg:%s.";
    const std::string stack_text = prefix + "the error stack is: %s";
    qel::platform::LogFunction bound = qel::LogSink();
    qel::OverrideLogSink(&ReentrantSink);
    received.clear();
    RunsToItsEnd("calls on a business nobody entered", [] {
        QelErr_SetAsynBusinessID("never-entered");
        _COMERRSTACK_ stack = OneEntryStack("never-entered");
        int len = 0;
        EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentError("A", 1, "a"));
        EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentErrorXml(Document("never-entered").c_str()));
        EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentErrorStack(&stack));
        EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_GetComponentErrorXml(nullptr, 0, &len));
        EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_GetComponentErrorStack(&stack));
    });
    EXPECT_EQ((std::vector<std::string>{set_error, invalid, set_xml, invalid, stack_text, invalid, invalid, invalid}),
              received);
    received.clear();
    RunsToItsEnd("calls on a known business", [] {
        QelErr_SetBusinessID("entered");
        _COMERRSTACK_ stack = OneEntryStack("entered");
        EXPECT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "a"));
        EXPECT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&stack));
        EXPECT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(Document("entered").c_str()));
        EXPECT_RESULT(QELERR_BUSINESS_ID_MISMATCH, QelErr_SetComponentErrorXml(Document("another").c_str()));
    });
    qel::OverrideLogSink(bound);
    EXPECT_EQ((std::vector<std::string>{set_error, stack_text, set_xml, set_xml,
                                        prefix + "the bizid does not match, local bizid:%s.",
                                        prefix + "the param (error_msg) is error."}),
              received);
}

// Businesses whose identifiers differ in one character only (as a host numbers its
// own) spread over the shards, whichever character it is, so that threads on their
// own businesses seldom share a lock.
TEST(TrackerShards, IdentifiersThatDifferInOneCharacterSpreadOverTheShards) {
    const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
    for (size_t at : {size_t{0}, size_t{5}, size_t{7}, size_t{8}, size_t{31}}) {
        for (const std::string& base : {guid, std::string("STACK0"), std::string("BIZ0")}) {
            if (at >= base.size()) continue;
            std::set<size_t> shards;
            for (char c : std::string("0123456789ABCDEF")) {
                std::string id = base;
                id[at] = c;
                shards.insert(qel::CQelComErr::ShardIndex(id));
            }
            EXPECT_GE(shards.size(), 8u) << base << " varied at " << at;
        }
    }
}

// While one thread prints a large report, another business of the same shard records.
TEST_F(TrackerLocks, ALargeReportIsPrintedWithoutHoldingUpItsShard) {
    const std::string big = "large-report";
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(big.c_str()));
    const std::string text(900, 't');
    for (int i = 0; i < 400; ++i) {
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(("component" + std::to_string(i)).c_str(), i, "%s", text.c_str()));
    }
    std::string neighbour;
    for (int n = 0; qel::CQelComErr::ShardIndex(neighbour) != qel::CQelComErr::ShardIndex(big); ++n) {
        neighbour = "neighbour-" + std::to_string(n);
    }
    std::promise<int> recorded;
    std::future<int> result = recorded.get_future();
    std::thread recorder;
    bool waited = false;
    // Called while the report's text grows past kLarge bytes.
    on_large_allocation = [&] {
        recorder = std::thread([&] {
            QelErr_SetBusinessID(neighbour.c_str());
            recorded.set_value(QelErr_SetComponentError("Neighbour", 1, "while the report is printed"));
        });
        waited = result.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    };
    watching = true;
    const std::string report = GetComponentErrorXml();
    watching = false;
    ASSERT_TRUE(recorder.joinable()) << "the report never grew past " << kLarge << " bytes";
    recorder.join();
    EXPECT_FALSE(waited) << "the recording waited for the report to be printed";
    EXPECT_RESULT(QELERR_OK, result.get());
    EXPECT_GT(report.size(), 360000u);
    EXPECT_NE(std::string::npos, report.find("ComName=\"component0\""));
}

}  // namespace
