// Allocation failure injection: for every operation that can run out of memory, the
// n-th allocation is made to fail, for n = 1, 2, ... until the operation succeeds.
// Each run must give a specified result, leave the stored data as the failure rules
// say, and leak nothing. Links the library's objects, so that the replaced allocator
// below serves the library itself.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "qelerror.h"
#include "qelerror/comerr_document.h"
#include "qelerror/qelerrmgr.h"
#include "support/fixtures.h"
#include "support/library_events.h"
#include "support/qlog.h"
#include "support/util.h"
#include "support/document_steps.h"
#include "support/results.h"
#include "support/target.h"

namespace {

// Armed only around the operation under test, on its thread.
thread_local bool armed = false;
long countdown = 0;         // the allocation that fails when it reaches 0
long failures_injected = 0;
std::atomic<long> live{0};  // allocations not yet freed

bool ShouldFail() {
    if (!armed) return false;
    if (--countdown != 0) return false;
    ++failures_injected;
    return true;
}

}  // namespace

// ---- The replaced allocator ---------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QELERR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QELERR_SANITIZED 1
#endif
#endif

// The sanitizers bring allocators of their own; malloc is replaced only without them.
#if defined(__linux__) && !defined(QELERR_SANITIZED)
#define QELERR_TEST_MALLOC 1
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

// malloc too: the conversion buffers, thread blocks and iconv use it.
extern "C" void* malloc(size_t size) {
    if (ShouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __libc_malloc(size);
    if (p != nullptr) ++live;
    return p;
}
extern "C" void* calloc(size_t count, size_t size) {
    if (ShouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __libc_calloc(count, size);
    if (p != nullptr) ++live;
    return p;
}
extern "C" void* realloc(void* old, size_t size) {
    if (ShouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __libc_realloc(old, size);
    if (old == nullptr && p != nullptr) ++live;
    return p;
}
extern "C" void free(void* p) {
    if (p != nullptr) --live;
    __libc_free(p);
}
static void* RawAlloc(size_t size) { return __libc_malloc(size); }
static void RawFree(void* p) { __libc_free(p); }
#else
#define QELERR_TEST_MALLOC 0
static void* RawAlloc(size_t size) { return std::malloc(size); }
static void RawFree(void* p) { std::free(p); }
#endif

void* TestAllocate(size_t size) noexcept {
    if (ShouldFail()) return nullptr;
    void* p = RawAlloc(size == 0 ? 1 : size);
    if (p != nullptr) ++live;
    return p;
}
void TestRelease(void* p) noexcept {
    if (p == nullptr) return;
    --live;
    RawFree(p);
}

#include "support/replaced_new.h"
#include "support/linked_library.h"

// TinyXML 2.6.2's parser is not exception-safe: when an allocation fails part-way
// through TiXmlDocument::Parse, the nodes it has made but not yet linked are lost. Only its parser leaks so; every copy and insertion the library makes is
// its own, owned until linked, and is held to leak nothing.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:TiXmlDocument::Parse\n";
}
// The distribution's TinyXML has no frame pointers: full stacks are needed to tell its
// parser apart.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

struct Tally {
    int runs = 0;
    int failed_results = 0;
    long parser_leaks = 0;  // allocations TinyXML's parser lost (see above)
};

// Runs `operation` with the n-th allocation failing, n = 1, 2, ..., until a run
// meets no failure; `check` judges each run's result. `setup` and `cleanup` run
// disarmed around every run; after cleanup every allocation of the run is freed.
// `parses`: the operation runs TinyXML's parser, whose losses are counted, not failed
// here; the AddressSanitizer build tells them apart from any other leak exactly.
Tally Inject(const std::function<void()>& setup, const std::function<int()>& operation,
             const std::function<void(int result, bool failed)>& check, const std::function<void()>& cleanup,
             bool parses = false) {
    Tally tally;
    // One run without failures first: what the test itself keeps between runs (the
    // texts it compares) is made then.
    setup();
    operation();
    cleanup();
    for (long n = 1;; ++n) {
        // Each n runs twice, and only the second run is held to leak nothing: the first
        // exception through a piece of code can make the runtime's unwinder allocate
        // once, for good; a leak of the library's shows in every run.
        bool failed = false;
        for (int pass = 0; pass < 2; ++pass) {
            long live_before = live.load();
            setup();
            long injected_before = failures_injected;
            countdown = n;
            armed = true;
            int result = operation();
            armed = false;
            failed = failures_injected != injected_before;
            check(result, failed);
            cleanup();
            if (pass == 0) continue;
            ++tally.runs;
            if (failed) ++tally.failed_results;
            if (parses) {
                tally.parser_leaks += std::max(0L, live.load() - live_before);
            } else {
                EXPECT_LE(live.load(), live_before) << "a leak after allocation " << n << " failed";
            }
        }
        if (!failed || ::testing::Test::HasFatalFailure() || n > 100000) break;
    }
    return tally;
}

class AllocationFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qel::OverrideLogSink(&qel::DropLogRecord);
        test::AttachLinkedLibrary();
        // Everything made once per process or thread is made before counting starts.
        QelErr_SetBusinessID("warm");
        QelErr_SetComponentError("w\xd6\xd0", 1, "w");
        QelErr_SetComponentErrorXml("<x/>");
        QelErr_ClearComponentError();
        // glibc keeps the locales and translated texts it loads for the built-in module.
        qel::CQelError warm;
        warm.InitializeFrom(target::ExecutableDir());
        warm.Uninitialize();
    }
    void TearDown() override {
        std::printf("%s\n", summary.c_str());
        QelErr_ClearComponentError();
    }
    std::string summary;

    void Describe(const char* operation, const Tally& tally) {
        summary += std::string(operation) + ": " + std::to_string(tally.runs) + " runs, " +
                   std::to_string(tally.failed_results) + " allocation failures survived" +
                   (tally.parser_leaks > 0 ? " (" + std::to_string(tally.parser_leaks) + " allocations lost by the parser)"
                                           : std::string()) +
                   "; ";
    }
};

std::string Printed(const qel::Document& document) { return test::Printed(document.root()); }

std::string Stored() {
    std::string text;
    int len = 0;
    if (QelErr_GetComponentErrorXml(nullptr, 0, &len) != QELERR_OK) return "<none>";
    std::string buffer(static_cast<size_t>(len), '\0');
    QelErr_GetComponentErrorXml(&buffer[0], len, &len);
    return buffer.c_str();
}

const char kDocument[] =
    "<Message><Business ID=\"INJECT\" Result=\"FAILURE\"/><ErrorList>"
    "<ErrInfo ComName=\"x\" ErrCode=\"1\" Time=\"2020-01-01 00:00:00\">given</ErrInfo></ErrorList></Message>";

TEST_F(AllocationFailure, RecordingTheFirstAndALaterError) {
    std::string before;
    auto expect = [&](int result, bool failed) {
        EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY)) << result;
        if (result != QELERR_OK) {
            EXPECT_EQ(before, Stored());
        }
    };
    Tally first = Inject(
        [&] {
            QelErr_SetBusinessID("INJECT");
            before = Stored();
        },
        [] { return QelErr_SetComponentError("Comp\xd6\xd0", 12, "value %d", 5); }, expect,
        [] { QelErr_ClearComponentError(); });
    Describe("first error", first);
    const std::string long_text(3000, 'z');  // made before the counting starts
    Tally later = Inject(
        [&] {
            QelErr_SetBusinessID("INJECT");
            QelErr_SetComponentError("Comp", 1, "old");
            QelErr_SetComponentError("Other", 2, "other");
            before = Stored();
        },
        [&] { return QelErr_SetComponentError("Comp", 13, "%s", long_text.c_str()); }, expect,
        [] { QelErr_ClearComponentError(); });
    Describe("later error", later);
    // The entry, the document and its place in the map at least.
    EXPECT_GE(first.failed_results, 3);
}

TEST_F(AllocationFailure, SettingADocumentAndAStack) {
    std::string before;
    auto expect = [&](int result, bool failed) {
        EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY)) << result;
        if (result != QELERR_OK) {
            EXPECT_EQ(before, Stored());
        }
    };
    auto setup = [&] {
        QelErr_SetBusinessID("INJECT");
        QelErr_SetComponentError("Kept", 1, "kept");
        before = Stored();
    };
    Describe("XML document", Inject(setup, [] { return QelErr_SetComponentErrorXml(kDocument); }, expect,
                                    [] { QelErr_ClearComponentError(); }, true));
    _COMERRSTACK_ stack;
    std::memset(&stack, 0, sizeof stack);
    stack.count = 3;
    for (int i = 0; i < 3; ++i) {
        std::strcpy(stack.entries[i].business_id, "INJECT");
        std::snprintf(stack.entries[i].com_name, 32, "c%d\xd6\xd0", i);
        std::snprintf(stack.entries[i].error_msg, 256, "%s", std::string(200, 'm').c_str());
        stack.entries[i].timestamp = 1600000000;
    }
    Describe("error stack", Inject(setup, [&] { return QelErr_SetComponentErrorStack(&stack); }, expect,
                                   [] { QelErr_ClearComponentError(); }));
}

TEST_F(AllocationFailure, ReadingAndBinding) {
    std::string before;
    auto setup = [&] {
        QelErr_SetBusinessID("INJECT");
        QelErr_SetComponentErrorXml(kDocument);
        before = Stored();
    };
    auto unchanged = [&](int result, bool failed) {
        EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY)) << result;
        EXPECT_EQ(before, Stored());
    };
    char buffer[4096];
    int len = 0;
    Describe("report text", Inject(setup, [&] { return QelErr_GetComponentErrorXml(buffer, sizeof buffer, &len); },
                                   unchanged, [] { QelErr_ClearComponentError(); }));
    _COMERRSTACK_ stack;
    Describe("stack read", Inject(setup, [&] { return QelErr_GetComponentErrorStack(&stack); }, unchanged,
                                  [] { QelErr_ClearComponentError(); }));
    // A binding that runs out of memory leaves the thread bound as it was, and the new
    // business not entered.
    Describe("binding", Inject([] { QelErr_SetBusinessID("EARLIER"); }, [] { return QelErr_SetBusinessID("NEWBIZ"); },
                               [](int result, bool failed) {
                                   EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY));
                                   if (result != QELERR_OK) {
                                       EXPECT_STREQ("EARLIER", QelErr_GetBusinessID());
                                       QelErr_SetAsynBusinessID("NEWBIZ");
                                       EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentError("c", 1, "x"));
                                   }
                               },
                               [] { QelErr_ClearComponentError(); }));
}

// The document model on its own: a failed insertion or build leaves the document as
// it was (or gives none), and nothing leaks.
TEST_F(AllocationFailure, DocumentModel) {
    const std::string time = "2020-01-01 00:00:00";
    const std::string long_text(3000, 'd');
    std::unique_ptr<qel::Document> document;
    std::string before;
    auto setup = [&] {
        document = test::NewDocument("DOC", qel::ErrorEntry{"A", 1, "a", time.c_str()});
        ASSERT_NE(nullptr, document);
        ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, qel::ErrorEntry{"B", 2, "b", time.c_str()}));
        before = Printed(*document);
    };
    auto unchanged_on_failure = [&](int result, bool failed) {
        EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY)) << result;
        if (result != QELERR_OK) {
            EXPECT_EQ(before, Printed(*document));
        }
    };
    auto release = [&] { document.reset(); };
    Describe("insertion", Inject(setup, [&] {
        return test::PlaceError(*document, qel::ErrorEntry{"A", 3, long_text.c_str(), time.c_str()});
    }, unchanged_on_failure, release));
    Describe("new document", Inject([] {}, [&] {
        document = test::NewDocument("DOC", qel::ErrorEntry{"A", 1, long_text.c_str(), time.c_str()});
        return document != nullptr ? QELERR_OK : QELERR_NO_MEMORY;
    }, [](int result, bool failed) { EXPECT_TRUE(result == QELERR_OK || failed) << result; }, release));
    _COMERRSTACK_ stack;
    std::memset(&stack, 0, sizeof stack);
    stack.count = 2;
    for (int i = 0; i < 2; ++i) {
        std::strcpy(stack.entries[i].business_id, "DOC");
        std::snprintf(stack.entries[i].com_name, 32, "c%d\xd6\xd0", i);
    }
    Describe("stack to document", Inject([&] { document.reset(); }, [&] {
        return qel::StackToXml(stack, document);
    }, [](int result, bool failed) { EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY)); },
       release));
    std::unique_ptr<qel::Document> copy;
    Describe("copy", Inject(setup, [&] {
        copy = qel::CopyDocument(*document);
        return copy != nullptr ? QELERR_OK : QELERR_NO_MEMORY;
    }, [&](int result, bool failed) {
        EXPECT_TRUE(result == QELERR_OK || (failed && result == QELERR_NO_MEMORY)) << result;
        if (result == QELERR_OK) {
            EXPECT_EQ(before, Printed(*copy));
        }
    }, [&] {
        copy.reset();
        release();
    }));
}

TEST_F(AllocationFailure, CatalogueStart) {
    CatalogueDir dir;
    dir.WriteModule("a.en-us.xml", "A", "<Item Code=\"1\" Description=\"one\" Suggestion=\"hint\"/>"
                                        "<Item Code=\"2\" Description=\"two\"/>");
    dir.WriteModule("b.zh-cn.xml", "B", "<Item Code=\"1\" Description=\"yi\"/>");
    std::unique_ptr<qel::CQelError> catalogue;
    Tally tally = Inject([&] { catalogue.reset(new qel::CQelError()); },
                         [&] { return catalogue->InitializeFrom(dir.path()); },
                         [&](int loaded, bool failed) {
                             EXPECT_TRUE(loaded == 2 || (failed && loaded >= 0 && loaded < 2)) << loaded;
                             // Usable: every lookup answers without harm, and the release works.
                             EXPECT_TRUE(catalogue->IsInitialized());
                             const char* msg = nullptr;
                             bool found = catalogue->GetErrInfoByLang("en-us", "a", 1, &msg, nullptr);
                             // A start that counts both files answers from them; one that
                             // could not build its tables counts none.
                             EXPECT_TRUE(found || loaded < 2);
                             if (found) {
                                 EXPECT_STREQ("one", msg);
                             }
                             catalogue->GetErrInfo("system", 2, &msg, nullptr);
                             catalogue->Uninitialize();
                         },
                         [&] { catalogue.reset(); }, true);
    Describe("catalogue start", tally);
    EXPECT_GT(tally.failed_results, 10);
}

// The callers' encoding is read once, at its first use, from a setting of any length
// (a long one takes memory to hold): out of memory there, nothing is thrown out of the
// utilities, which promise none, and the texts stay GBK. A suite of its own, so that it
// runs before anything else of the process has read the setting.
TEST(CallerEncodingSetting, ReadOutOfMemoryThrowsNothing) {
    target::SetEnvironment("QELERROR_CALLER_ENCODING", "UTF-8, with words past a short string's own room");
    bool thrown = false;
    bool utf8 = true;
    countdown = 1;
    armed = true;
    try {
        utf8 = qel::CurrentCallerEncoding().kind == qel::CallerEncoding::kUtf8;
    } catch (...) {
        thrown = true;
    }
    armed = false;
    EXPECT_FALSE(thrown);
    EXPECT_FALSE(utf8);
    target::SetEnvironment("QELERROR_CALLER_ENCODING", nullptr);
}

// Texts in a codeset the C library converts (Linux) are converted through a string that
// grows: out of memory at any of its allocations, the conversion fails (an empty text)
// and nothing is thrown out of the utilities.
TEST(CallerEncodingSetting, ConversionsOfAnotherCodesetThrowNothingOutOfMemory) {
    ASSERT_NE(nullptr, qel::CallerToUtf8("warm").c_str());  // the default decided first
    const bool codeset = qel::SetCallerEncodingByName("ISO-8859-1") == QELERR_OK;
    const std::string latin1 = std::string(40, 'a') + "caf\xE9";
    const std::string utf8 = std::string(40, 'a') + "caf\xC3\xA9";
    for (long n = 1; n < 1000; ++n) {
        SCOPED_TRACE(n);
        bool thrown = false;
        std::string decoded, encoded;
        long injected_before = failures_injected;
        countdown = n;
        armed = true;
        try {
            // Held in the conversions' own buffers (inline at this length) until the
            // test's strings, which allocate, may take them.
            qel::ConvBuffer to_utf8 = qel::CallerToUtf8(latin1.c_str());
            qel::ConvBuffer to_caller = qel::Utf8ToCaller(utf8.c_str());
            armed = false;
            decoded = to_utf8.c_str();
            encoded = to_caller.c_str();
        } catch (...) {
            thrown = true;
        }
        armed = false;
        EXPECT_FALSE(thrown);
        if (failures_injected == injected_before) {
            if (codeset) {
                EXPECT_EQ(utf8, decoded);
                EXPECT_EQ(latin1, encoded);
            }
            break;
        }
    }
    qel::SetCallerEncodingByName(nullptr);
}

#if !QELERR_TEST_MALLOC
TEST_F(AllocationFailure, MallocFailures) {
    GTEST_SKIP() << "malloc is replaced only in the plain Linux build (glibc's __libc_malloc); "
                    "operator new failures are injected here all the same";
}
#endif

}  // namespace
