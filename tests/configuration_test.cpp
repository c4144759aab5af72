// The configuration calls through the real exports: the log handler, the catalogue
// folder, the callers' encoding and the result texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "qelerror.hpp"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/results.h"
#include "support/target.h"

namespace {

// ---- Result texts ------------------------------------------------------------

TEST(ResultText, EveryCodeHasItsOwnStaticText) {
    const int codes[] = {QELERR_OK,
                         QELERR_INVALID_ARGUMENT,
                         QELERR_NO_MEMORY,
                         QELERR_BUFFER_TOO_SMALL,
                         QELERR_BAD_DOCUMENT,
                         QELERR_NO_BUSINESS_ID,
                         QELERR_UNKNOWN_BUSINESS_ID,
                         QELERR_BUSINESS_ID_MISMATCH,
                         QELERR_PLATFORM_FAILURE,
                         QELERR_STARTED,
                         QELERR_UNSUPPORTED};
    const std::string unknown = QelErr_ResultText(4);
    EXPECT_EQ("unknown result code", unknown);
    std::set<std::string> texts;
    for (int code : codes) {
        const char* text = QelErr_ResultText(code);
        ASSERT_NE(nullptr, text);
        EXPECT_NE(unknown, text) << code;
        EXPECT_EQ(text, QelErr_ResultText(code)) << "the same static text each time";
        EXPECT_STREQ(text, ResultText(code)) << "the C++ form";
        texts.insert(text);
    }
    EXPECT_EQ(sizeof codes / sizeof codes[0], texts.size()) << "each code its own text";
    for (int code : {-2, 11, 1000, -2147483647 - 1}) EXPECT_EQ(unknown, QelErr_ResultText(code));
}

// ---- The log handler -----------------------------------------------------------

// One record as a handler received it, its values read as the format says.
struct Received {
    int level;
    std::string module;
    std::string format;
    std::string file;
    int line;
    std::string function;
    std::string text;
};

std::vector<Received> received;

void QELERR_CALL Collect(void* context, int level, const char* module, const char* format, va_list values) {
    Received record;
    record.level = level;
    record.module = module;
    record.format = format;
    va_list copy;
    va_copy(copy, values);
    record.file = va_arg(copy, const char*);
    record.line = va_arg(copy, int);
    record.function = va_arg(copy, const char*);
    va_end(copy);
    record.text = qelerror::RecordText(format, values);
    static_cast<std::vector<Received>*>(context)->push_back(record);
}

class LogHandler : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        TakeLogRecords();
    }
    void TearDown() override {
        QelErr_SetLogHandler(nullptr, nullptr);
        QelErr_ClearComponentError();
    }
};

// A handler receives each record as a host's qlog_write does, in place of it; NULL
// gives the records back to the logging library.
TEST_F(LogHandler, ReceivesEachRecordInPlaceOfTheLoggingLibrary) {
    ASSERT_RESULT(QELERR_OK, QelErr_SetLogHandler(&Collect, &received));
    EXPECT_STREQ("", QelErr_GetErrorMessage(nullptr, 1));
    ASSERT_EQ(1u, received.size());
    const Received& record = received[0];
    EXPECT_EQ(4, record.level);
    EXPECT_EQ("qelerror", record.module);
    EXPECT_EQ("<%s(%d) - %s> The input parameter @mod_name is null.", record.format);
    EXPECT_NE(std::string::npos, record.file.find("qelerror.cpp")) << record.file;
    EXPECT_GT(record.line, 0);
    EXPECT_EQ("QelErr_GetErrorMessage", record.function);
    EXPECT_EQ("<" + record.file + "(" + std::to_string(record.line) +
                  ") - QelErr_GetErrorMessage> The input parameter @mod_name is null.",
              record.text);
    EXPECT_TRUE(TakeLogRecords().empty()) << "the handler wins over the logging library";

    // The format's own values follow the prefix's three.
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("HANDLER"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Disk", 7, "full %d%%", 90));
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(3, received[1].level);
    EXPECT_NE(std::string::npos,
              received[1].text.find("biz_id:HANDLER, com_name:Disk, error_code:7, error_info:full 90%."))
        << received[1].text;

    ASSERT_RESULT(QELERR_OK, QelErr_SetLogHandler(nullptr, nullptr));
    QelErr_GetErrorMessage(nullptr, 1);
    EXPECT_EQ(2u, received.size());
    EXPECT_EQ(1u, TakeLogRecordsOf("QelErr_GetErrorMessage").size()) << "back to the logging library";

    // The C++ forms and the scope.
    {
        qelerror::LogHandlerScope scope(&Collect, &received);
        EXPECT_RESULT(QELERR_OK, scope.result());
        QelErr_GetErrorSuggestion(nullptr, 1);
    }
    QelErr_GetErrorSuggestion(nullptr, 1);
    EXPECT_EQ(3u, received.size());
    EXPECT_EQ(1u, TakeLogRecordsOf("QelErr_GetErrorSuggestion").size());
    ASSERT_RESULT(QELERR_OK, SetLogHandler(&Collect, &received));
    QelErr_GetErrorSuggestion(nullptr, 1);
    EXPECT_EQ(4u, received.size());
}

// A handler set before the start receives the start's records. One that, from a
// record written inside the start, starts and stops the library and names a folder is
// told the library is starting, and waits for nothing.
int catalogue_dir_result = -100;

void QELERR_CALL CallBack(void* context, int, const char*, const char* format, va_list) {
    static_cast<std::vector<std::string>*>(context)->push_back(format);
    if (std::strstr(format, "Loading the XML file") == nullptr) return;
    QelErr_Init();
    catalogue_dir_result = QelErr_SetCatalogueDir(target::ExecutableDir().c_str());
    QelErr_GetErrorMessage(nullptr, 1);
    QelErr_Uninit();
}

TEST_F(LogHandler, MayCallTheLibraryFromInsideAStart) {
    CatalogueDir dir;
    dir.Write("broken.en-us.xml", "<QelError><Item");
    std::vector<std::string> formats;
    ASSERT_RESULT(QELERR_OK, QelErr_SetLogHandler(&CallBack, &formats));
    EXPECT_EQ(0, QelErr_Init());
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ("<%s(%d) - %s> The qelerror module initialization.", formats[0]);
    EXPECT_RESULT(QELERR_STARTED, catalogue_dir_result);
    EXPECT_STRNE("", QelErr_GetErrorMessageEx("en-us", "system", 2)) << "the start finished";
    QelErr_Uninit();
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "system", 2)) << "the count came back to 0";
}

// A handler whose every record writes another record gets them nested eight deep on
// its thread; the ninth goes to the logging library, and the call returns.
int depth = 0;
int deepest = 0;

void QELERR_CALL Recurse(void*, int, const char*, const char*, va_list) {
    ++depth;
    deepest = std::max(deepest, depth);
    QelErr_GetErrorMessage(nullptr, 1);
    --depth;
}

TEST_F(LogHandler, AHandlerThatLogsFromEveryRecordEnds) {
    deepest = 0;
    ASSERT_RESULT(QELERR_OK, QelErr_SetLogHandler(&Recurse, nullptr));
    QelErr_GetErrorMessage(nullptr, 1);
    QelErr_SetLogHandler(nullptr, nullptr);
    EXPECT_EQ(8, deepest);
    EXPECT_EQ(1u, TakeLogRecordsOf("QelErr_GetErrorMessage").size());
}

// Records from several threads while another changes the handler: each record reaches
// one handler with that handler's own context, never another's.
struct Counted {
    std::atomic<int> records{0};
    std::atomic<int> mismatched{0};
};
Counted first_counts;
Counted second_counts;

void QELERR_CALL First(void* context, int, const char*, const char*, va_list) {
    first_counts.records.fetch_add(1);
    if (context != &first_counts) first_counts.mismatched.fetch_add(1);
}
void QELERR_CALL Second(void* context, int, const char*, const char*, va_list) {
    second_counts.records.fetch_add(1);
    if (context != &second_counts) second_counts.mismatched.fetch_add(1);
}

TEST_F(LogHandler, AChangeNeverPairsAHandlerWithAnotherContext) {
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            while (!done.load()) QelErr_GetErrorMessage(nullptr, 1);
        });
    }
    for (int i = 0; i < 20000; ++i) {
        if (i % 2 == 0) {
            QelErr_SetLogHandler(&First, &first_counts);
        } else {
            QelErr_SetLogHandler(&Second, &second_counts);
        }
    }
    // Both handlers have had records before the writers stop.
    while (first_counts.records.load() == 0 || second_counts.records.load() == 0) {
        QelErr_SetLogHandler(&First, &first_counts);
        std::this_thread::yield();
        QelErr_SetLogHandler(&Second, &second_counts);
    }
    done.store(true);
    for (std::thread& writer : writers) writer.join();
    QelErr_SetLogHandler(nullptr, nullptr);
    TakeLogRecords();
    EXPECT_EQ(0, first_counts.mismatched.load());
    EXPECT_EQ(0, second_counts.mismatched.load());
}

}  // namespace

namespace {

// ---- The catalogue folder --------------------------------------------------------

const char kFolderVariable[] = "QELERROR_CATALOGUE_DIR";

// A folder of its own beside the test executable, with one module named as the folder.
class ModuleFolder {
public:
    explicit ModuleFolder(const std::string& name) : path_(target::ExecutableDir() + target::kPathSeparator + name) {
        Remove();
        std::string command;
        CreateFolder();
        std::FILE* file = std::fopen((path_ + target::kPathSeparator + name + ".en-us.xml").c_str(), "wb");
        EXPECT_NE(nullptr, file);
        if (file != nullptr) {
            std::fprintf(file, "<QelError ModuleDesc=\"%s\"><Item Code=\"1\" Description=\"from %s\"/></QelError>",
                         name.c_str(), name.c_str());
            std::fclose(file);
        }
    }
    ~ModuleFolder() { Remove(); }
    const std::string& path() const { return path_; }

private:
    void CreateFolder();
    void Remove();
    std::string path_;
};

}  // namespace

#include <filesystem>

namespace {

void ModuleFolder::CreateFolder() { std::filesystem::create_directories(path_); }
void ModuleFolder::Remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Which of the folders the start read: the module it found.
std::string StartedFrom() {
    QelErr_Init();
    std::string found;
    for (const char* module : {"beside", "environment", "called"}) {
        if (QelErr_GetErrorMessageEx("en-us", module, 1)[0] != '\0') found += found.empty() ? module : std::string("+") + module;
    }
    QelErr_Uninit();
    return found.empty() ? "none" : found;
}

class CatalogueFolderChoice : public ::testing::Test {
protected:
    void TearDown() override {
        QelErr_SetCatalogueDir(nullptr);
        target::SetEnvironment(kFolderVariable, nullptr);
    }
};

TEST_F(CatalogueFolderChoice, ACallWinsOverTheEnvironmentWhichWinsOverTheFolderBesideTheExecutable) {
    CatalogueDir beside;
    beside.WriteModule("beside.en-us.xml", "beside", "<Item Code=\"1\" Description=\"from beside\"/>");
    ModuleFolder environment("environment");
    ModuleFolder called("called");
    EXPECT_EQ("beside", StartedFrom());
    target::SetEnvironment(kFolderVariable, environment.path().c_str());
    EXPECT_EQ("environment", StartedFrom());

    ASSERT_RESULT(QELERR_OK, QelErr_SetCatalogueDir(called.path().c_str()));
    EXPECT_EQ("called", StartedFrom());
    // With a separator at its end, the same folder.
    ASSERT_RESULT(QELERR_OK, SetCatalogueDir((called.path() + target::kPathSeparator).c_str()));
    EXPECT_EQ("called", StartedFrom());

    // Not while started: the running start keeps its folder, and so does the next.
    QelErr_Init();
    EXPECT_RESULT(QELERR_STARTED, QelErr_SetCatalogueDir(environment.path().c_str()));
    EXPECT_RESULT(QELERR_STARTED, QelErr_SetCatalogueDir(nullptr));
    EXPECT_RESULT(QELERR_STARTED, qelerror::SetCatalogueDir(environment.path()));
    QelErr_Uninit();
    EXPECT_EQ("called", StartedFrom());

    ASSERT_RESULT(QELERR_OK, QelErr_SetCatalogueDir(nullptr));
    EXPECT_EQ("environment", StartedFrom());
    // A relative folder in the environment is read as no folder, never as one beside.
    target::SetEnvironment(kFolderVariable, "environment");
    EXPECT_EQ("none", StartedFrom());
}

TEST_F(CatalogueFolderChoice, EmptyAndRelativePathsAreRefusedAndChangeNothing) {
    ModuleFolder called("called");
    ASSERT_RESULT(QELERR_OK, QelErr_SetCatalogueDir(called.path().c_str()));
    std::vector<std::string> refused = {"", "qelerror", "./qelerror", "..", "called"};
#if defined(_WIN32)
    refused.insert(refused.end(), {"C:qelerror", "\\qelerror", "/qelerror"});
#else
    refused.insert(refused.end(), {"~/qelerror", "C:\\qelerror"});
#endif
    for (const std::string& path : refused) {
        EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetCatalogueDir(path.c_str())) << "\"" << path << "\"";
    }
    EXPECT_EQ("called", StartedFrom());
}

// ---- The callers' encoding by the call ---------------------------------------------

#if defined(_WIN32)
constexpr bool kCodesetsOfTheCLibrary = false;
#else
constexpr bool kCodesetsOfTheCLibrary = true;
#endif

class CallerEncodingCall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("ENCODING-CALL")); }
    void TearDown() override {
        QelErr_SetCallerEncoding(nullptr);
        QelErr_ClearComponentError();
    }
};

TEST_F(CallerEncodingCall, NamesThePlatformKnows) {
    const int codeset = kCodesetsOfTheCLibrary ? QELERR_OK : QELERR_UNSUPPORTED;
    const struct {
        const char* name;
        int result;
    } rows[] = {{"UTF-8", QELERR_OK},
                {"utf8", QELERR_OK},
                {"GBK", QELERR_OK},
                {"cp936", QELERR_OK},
                {"GB2312", QELERR_OK},
                {"GB18030", QELERR_OK},
                {"ISO-8859-1", codeset},
                {"EUC-JP", codeset},
                {"no-such-codeset", QELERR_UNSUPPORTED},
                {"UTF-8//TRANSLIT", QELERR_UNSUPPORTED},
                {"", QELERR_INVALID_ARGUMENT}};
    for (const auto& row : rows) {
        EXPECT_RESULT(row.result, QelErr_SetCallerEncoding(row.name)) << row.name;
        EXPECT_RESULT(row.result, SetCallerEncoding(row.name)) << row.name;
    }
    EXPECT_RESULT(QELERR_OK, QelErr_SetCallerEncoding(nullptr));
}

// A caller's name and text in the encoding the call names: the document holds them
// in UTF-8, the stack record gives them back as they came.
TEST_F(CallerEncodingCall, TextsAreReadAndGivenBackInTheEncodingNamed) {
    const struct {
        const char* encoding;
        std::string caller;
        std::string utf8;
        bool c_library;  // a codeset only the C library converts
    } rows[] = {{"GBK", "\xd6\xd0", "\xe4\xb8\xad", false},
                {"UTF-8", "\xe4\xb8\xad", "\xe4\xb8\xad", false},
                {"ISO-8859-1", "caf\xe9", "caf\xc3\xa9", true},
                {"EUC-JP", "\xc3\xe6", "\xe4\xb8\xad", true}};
    for (const auto& row : rows) {
        if (row.c_library && !kCodesetsOfTheCLibrary) continue;
        SCOPED_TRACE(row.encoding);
        ASSERT_RESULT(QELERR_OK, QelErr_SetCallerEncoding(row.encoding));
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(row.caller.c_str(), 1, "%s!", row.caller.c_str()));
        std::string report = GetComponentErrorXml();
        EXPECT_NE(std::string::npos, report.find("ComName=\"" + row.utf8 + "\"")) << report;
        EXPECT_NE(std::string::npos, report.find(">" + row.utf8 + "!</ErrInfo>")) << report;
        _COMERRSTACK_ stack;
        ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
        EXPECT_EQ(row.caller, stack.entries[0].com_name);
        EXPECT_EQ(row.caller + "!", stack.entries[0].error_msg);
    }
    // A name refused leaves the encoding as it was.
    ASSERT_RESULT(QELERR_OK, QelErr_SetCallerEncoding("UTF-8"));
    EXPECT_RESULT(QELERR_UNSUPPORTED, QelErr_SetCallerEncoding("no-such-codeset"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("\xe4\xb8\xad", 1, "x"));
    EXPECT_NE(std::string::npos, GetComponentErrorXml().find("ComName=\"\xe4\xb8\xad\""));
}

// In a codeset of the C library, the record's fields are cut between characters, and
// a character the codeset lacks comes out as "?".
TEST_F(CallerEncodingCall, CodesetsOfTheCLibraryAreCutBetweenCharacters) {
    if (!kCodesetsOfTheCLibrary) GTEST_SKIP() << "Windows converts GBK and UTF-8 only";
    auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const std::string zhong = "\xc3\xe6";  // 中 in EUC-JP
    ASSERT_RESULT(QELERR_OK, QelErr_SetCallerEncoding("EUC-JP"));
    ASSERT_RESULT(QELERR_OK,
                  QelErr_SetComponentError(repeat(zhong, 16).c_str(), 1, "ab%s", repeat(zhong, 200).c_str()));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(repeat(zhong, 15), stack.entries[0].com_name);           // 30 of 31 bytes
    EXPECT_EQ("ab" + repeat(zhong, 126), stack.entries[0].error_msg);  // 254 of 255 bytes

    ASSERT_RESULT(QELERR_OK, QelErr_SetCallerEncoding("ISO-8859-1"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml("<Message><Business ID=\"ENCODING-CALL\" Result=\"FAILURE\"/>"
                                                         "<ErrorList><ErrInfo ComName=\"A\" ErrCode=\"1\" "
                                                         "Time=\"2024-01-02 03:04:05\">\xe4\xb8\xad\xc3\xa9</ErrInfo>"
                                                         "</ErrorList></Message>"));
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_STREQ("?\xe9", stack.entries[0].error_msg);
}

}  // namespace
