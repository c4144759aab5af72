// What the exports leave to their callers: errno and the last-error code as the caller
// set them, and a start count that holds when components start and stop the library
// on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/target.h"

namespace {

struct Call {
    const char* name;
    std::function<void()> run;
};

// Every export, each called in a way that does its work (a start that reads files and
// rejects one, a first thread block, conversions, documents, stacks, a small buffer).
std::vector<Call> EveryExport() {
    static char id[64];
    static _COMERRSTACK_ stack;
    static char buffer[8192];
    static int len;
    return {
        {"QelErr_Init", [] { QelErr_Init(); }},
        {"QelErr_GetErrorMessage", [] { QelErr_GetErrorMessage("kept", 1); }},
        {"QelErr_GetErrorSuggestion", [] { QelErr_GetErrorSuggestion(nullptr, 1); }},
        {"QelErr_GetErrorMessageEx", [] { QelErr_GetErrorMessageEx("en-us", "system", 2); }},
        {"QelErr_GetErrorSuggestionEx", [] { QelErr_GetErrorSuggestionEx("en-us", "kept", 1); }},
        {"QelErr_GetErrorInfo", [] {
             const char* msg = nullptr;
             const char* sug = nullptr;
             QelErr_GetErrorInfo("en-us", "kept", 1, &msg, &sug);
         }},
        {"QelErr_GetDefaultLanguage", [] { QelErr_GetDefaultLanguage(); }},
        {"QelErr_GetChineseDescOfLang", [] { QelErr_GetChineseDescOfLang("zh-cn"); }},
        {"QelErr_GetLanguageList", [] {
             len = sizeof buffer;
             QelErr_GetLanguageList(buffer, &len);
         }},
        {"QelErr_GetModuleList", [] {
             len = sizeof buffer;
             QelErr_GetModuleList("en-us", buffer, &len);
         }},
        {"QelErr_GetBusinessID (first block)", [] { QelErr_GetBusinessID(); }},
        {"QelErr_CreateBusinessID", [] { QelErr_CreateBusinessID(id); }},
        {"CreateBusinessID()", [] { CreateBusinessID(); }},
        {"CreateBusinessID(char*)", [] { CreateBusinessID(id); }},
        {"QelErr_SetBusinessID", [] { QelErr_SetBusinessID(id); }},
        {"QelErr_SetComponentError", [] { QelErr_SetComponentError("Disk\xd6\xd0", 1, "full %s", "\xd6\xd0"); }},
        {"SetComponentError", [] { SetComponentError(nullptr, 1, "no name"); }},
        {"QelErr_GetComponentErrorXml", [] { QelErr_GetComponentErrorXml(buffer, 4, &len); }},
        {"GetComponentErrorXml(char*, int, int*)", [] { GetComponentErrorXml(buffer, sizeof buffer, &len); }},
        {"GetComponentErrorXml()", [] { GetComponentErrorXml(); }},
        {"QelErr_GetComponentErrorStack", [] { QelErr_GetComponentErrorStack(&stack); }},
        {"GetComponentErrorStack", [] { GetComponentErrorStack(&stack); }},
        {"QelErr_SetComponentErrorStack", [] { QelErr_SetComponentErrorStack(&stack); }},
        {"SetComponentErrorStack", [] { SetComponentErrorStack(&stack); }},
        {"QelErr_SetComponentErrorXml", [] { QelErr_SetComponentErrorXml(buffer); }},
        {"SetComponentErrorXml", [] { SetComponentErrorXml("not xml"); }},
        {"QelErr_ResetComponentError", [] { QelErr_ResetComponentError(); }},
        {"ResetComponentError", [] { ResetComponentError(); }},
        {"SetBusinessID", [] { SetBusinessID(id, true); }},
        {"QelErr_SetAsynBusinessID", [] { QelErr_SetAsynBusinessID("NOT-ENTERED"); }},
        {"GetBusinessID", [] { GetBusinessID(); }},
        {"QelErr_RemoveComponentError", [] { QelErr_RemoveComponentError(); }},
        {"RemoveComponentError", [] { RemoveComponentError(); }},
        {"QelErr_ClearComponentError", [] { QelErr_ClearComponentError(); }},
        {"ClearComponentError", [] { ClearComponentError(); }},
        {"QelErr_Uninit", [] { QelErr_Uninit(); }},
    };
}

// A host that logs its own failures calls the library in between and reads its error
// state afterwards: it must read its own.
void CallEachBetweenSettingAndReading(std::vector<std::string>& changed) {
    const int kErrno = 4242;
    const uint32_t kLastError = 0x20004242u;
    for (const Call& call : EveryExport()) {
        errno = kErrno;
        target::SetLastError(kLastError);
        call.run();
        int error_number = errno;
        uint32_t last_error = target::LastError();
        if (error_number != kErrno) changed.push_back(std::string(call.name) + ": errno " + std::to_string(error_number));
        if (last_error != (target::kHasLastError ? kLastError : 0u)) {
            changed.push_back(std::string(call.name) + ": last error " + std::to_string(last_error));
        }
    }
}

TEST(CallerErrorState, EveryExportLeavesItAsFound) {
    CatalogueDir dir;
    dir.WriteModule("kept.en-us.xml", "Kept", "<Item Code=\"1\" Description=\"one\" Suggestion=\"hint\"/>");
    dir.Write("broken.en-us.xml", "<QelError><Item");
    std::vector<std::string> changed;
    // On the test's thread, and on a thread that meets the library first in these calls.
    CallEachBetweenSettingAndReading(changed);
    std::thread([&] { CallEachBetweenSettingAndReading(changed); }).join();
    EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);
    TakeLogRecords();
}

// Components that start the library on several threads at once: one start loads the
// files, every other call returns only when the catalogue is there, and the count
// says when the last release frees it.
TEST(StartCount, ConcurrentStartsLoadOnceAndWaitForTheLoad) {
    CatalogueDir dir;
    const int kFiles = 200;
    for (int i = 0; i < kFiles; ++i) {
        dir.WriteModule("m" + std::to_string(i) + ".en-us.xml", "M", "<Item Code=\"1\" Description=\"one\"/>");
    }
    const int kThreads = 4;
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> ready{0};
        std::atomic<int> loaded{0};
        std::atomic<int> saw_nothing{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                loaded += QelErr_Init();
                // The last file, which the start reads last.
                if (QelErr_GetErrorMessageEx("en-us", "m199", 1)[0] == '\0') ++saw_nothing;
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(kFiles, loaded.load()) << "round " << round;
        EXPECT_EQ(0, saw_nothing.load()) << "calls returned before the start had loaded, round " << round;
        std::vector<std::thread> stops;
        for (int t = 0; t < kThreads - 1; ++t) stops.emplace_back([] { QelErr_Uninit(); });
        for (std::thread& thread : stops) thread.join();
        EXPECT_STREQ("one", QelErr_GetErrorMessageEx("en-us", "m0", 1)) << "one start is still counted";
        QelErr_Uninit();
        EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "m0", 1));
        TakeLogRecords();
    }
}

}  // namespace
