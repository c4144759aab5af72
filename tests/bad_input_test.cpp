// Hostile input at every export: null pointers, empty and over-long texts, unterminated
// buffers where a length bounds them, extreme sizes and codes, calls before the start
// and after the stop. Each row asserts its result and that nothing stored changed.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qelerror.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/results.h"

namespace {

// Feeds malformed and extreme arguments to the tracking and catalogue exports. RunRows takes a
// table of named calls and runs each against the business BADINPUT, comparing the stored document
// before and after. The catalogue test instead repeats one set of lookups in three passes, around
// QelErr_Init and QelErr_Uninit. A third test stores extreme but valid values and reads them back
// both as a stack and as XML. Row closures capture test buffers by reference, so those buffers
// must live until RunRows returns.
struct Row {
    const char* name;
    std::function<int()> call;
    int expected;
};

// Keeps the document as a string of its own, so the text from before a call can be compared with
// the text after it.
std::string Stored() { return GetComponentErrorXml(); }

// Runs each row on a business holding one recorded error; the document must not change.
void RunRows(const std::vector<Row>& rows) {
    // The set-up is repeated for every row, so a row that changes the binding cannot decide the
    // outcome of the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("BADINPUT"));
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Kept", 1, "kept"));
        const std::string before = Stored();
        // EXPECT rather than ASSERT: a wrong result is reported and the remaining rows still run.
        EXPECT_RESULT(row.expected, row.call());
        // The last row leaves the binding at "other"; without this call Stored would not read the
        // business that holds "Kept".
        ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID("BADINPUT"));  // some rows rebind
        EXPECT_EQ(before, Stored());
    }
    // Rejected calls may log; taking the records here keeps them out of later tests.
    TakeLogRecords();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the caller has to check for.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(BadInput, TrackingExports) {
    std::string huge(1 << 20, 'h');
    std::string deep;
    // 100000 open tags make 300000 bytes of nesting, enough to exhaust the stack of a parser that
    // recurses once per level.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    // Exactly 64 bytes with no NUL among them: the identifier is measured within them.
    std::unique_ptr<char[]> unterminated(new char[64]);
    // The block is allocated at exactly this size, so a read of a 65th byte would leave the
    // allocation and show under a memory checker.
    std::memset(unterminated.get(), 'u', 64);
    const std::string regression = ReadFile(QELERROR_TEST_SOURCE_DIR "/regressions/component_xml_invalid_utf8.xml");
    // An empty text is refused with the same code, so a missing file would let the UTF-8 row pass
    // without testing anything.
    ASSERT_FALSE(regression.empty());
    _COMERRSTACK_ empty_stack;
    // Zeroing the struct gives count 0, which is accepted as valid input and stores nothing.
    std::memset(&empty_stack, 0, sizeof empty_stack);
    int len = 0;
    char small[4];

    // The closures share len and small. A negative size for GetComponentErrorXml is answered as a
    // buffer that is too small, not as an invalid argument, while a null length pointer is
    // invalid.
    std::vector<Row> rows = {
        {"CreateBusinessID(NULL)", [] { return QelErr_CreateBusinessID(nullptr); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentError(NULL name)", [] { return QelErr_SetComponentError(nullptr, 1, "x"); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentError(NULL name, NULL format)", [] { return SetComponentError(nullptr, 1, nullptr); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorXml(NULL)", [] { return QelErr_SetComponentErrorXml(nullptr); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorXml(\"\")", [] { return QelErr_SetComponentErrorXml(""); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorXml(1 MiB of text)", [&] { return QelErr_SetComponentErrorXml(huge.c_str()); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorXml(100000 levels)", [&] { return QelErr_SetComponentErrorXml(deep.c_str()); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorXml(invalid UTF-8, found by fuzzing)",
         [&] { return QelErr_SetComponentErrorXml(regression.c_str()); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorXml(GBK text)",
         [] { return QelErr_SetComponentErrorXml("<Message><Business ID=\"BADINPUT\" Result=\"FAILURE\"/>"
                                                 "<ErrorList><ErrInfo ComName=\"\xd6\xd0\" ErrCode=\"1\" Time=\"\"/>"
                                                 "</ErrorList></Message>"); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorStack(NULL)", [] { return QelErr_SetComponentErrorStack(nullptr); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentErrorStack(count 0)", [&] { return QelErr_SetComponentErrorStack(&empty_stack); }, QELERR_OK},
        {"GetComponentErrorStack(NULL)", [] { return QelErr_GetComponentErrorStack(nullptr); }, QELERR_INVALID_ARGUMENT},
        {"GetComponentErrorXml(len NULL)", [] { return QelErr_GetComponentErrorXml(nullptr, 0, nullptr); }, QELERR_INVALID_ARGUMENT},
        {"GetComponentErrorXml(INT_MIN)", [&] { return QelErr_GetComponentErrorXml(small, INT_MIN, &len); }, QELERR_BUFFER_TOO_SMALL},
        {"GetComponentErrorXml(NULL, INT_MAX)", [&] { return QelErr_GetComponentErrorXml(nullptr, INT_MAX, &len); }, QELERR_BUFFER_TOO_SMALL},
        {"GetComponentErrorXml(4 bytes)", [&] { return QelErr_GetComponentErrorXml(small, 4, &len); }, QELERR_BUFFER_TOO_SMALL},
        {"SetAsynBusinessID(64 bytes, no NUL)", [&] { return QelErr_SetAsynBusinessID(unterminated.get()); }, QELERR_INVALID_ARGUMENT},
        {"SetComponentError(bound to a business never created)", [] {
             int bound = QelErr_SetAsynBusinessID("other");
             // A failed binding is returned under its own code, so it cannot be mistaken for the
             // refusal expected from the second call.
             return bound != QELERR_OK ? bound : QelErr_SetComponentError("x", 1, "y");
         }, QELERR_UNKNOWN_BUSINESS_ID},
    };
    RunRows(rows);
}

TEST(BadInput, ExtremeValuesAreStoredFaithfully) {
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("EXTREME"));
    std::string long_name(5000, 'n');
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(long_name.c_str(), INT_MIN, "%s", std::string(5000, 't').c_str()));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("max", INT_MAX, "%d", INT_MAX));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    ASSERT_EQ(2, stack.count);
    // The stack lists the newest error first: "max" was recorded last and stands at index 0.
    EXPECT_EQ(INT_MAX, stack.entries[0].error_code);
    EXPECT_EQ(INT_MIN, stack.entries[1].error_code);
    // The stack cuts the 5000-character name to 31 characters and the text to 255. Comparing with
    // a string also shows that the cut fields end in NUL.
    EXPECT_EQ(std::string(31, 'n'), stack.entries[1].com_name);
    EXPECT_EQ(std::string(255, 't'), stack.entries[1].error_msg);
    // The XML document keeps the whole name, and INT_MIN keeps its sign and all its digits.
    EXPECT_NE(std::string::npos, Stored().find("ComName=\"" + long_name + "\" ErrCode=\"-2147483648\""));
    QelErr_ClearComponentError();
}

TEST(BadInput, CatalogueExportsInEveryState) {
    CatalogueDir dir;
    std::string deep = "<QelError>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    dir.Write("deep.en-us.xml", deep);
    dir.WriteModule("ok.en-us.xml", "", "<Item Code=\"1\" Description=\"one\"/>");
    std::string long_name(10000, 'm');
    char buffer[64];
    for (int state = 0; state < 3; ++state) {  // before the start, started, after the stop
        SCOPED_TRACE(state);
        if (state == 1) {
            ASSERT_EQ(1, QelErr_Init());  // the deep file is refused, not parsed
        }
        if (state == 2) QelErr_Uninit();
        // The valid file answers in the middle pass alone; before the start and after the stop the
        // same lookup must give an empty text, not null.
        const char* expected_one = state == 1 ? "one" : "";
        EXPECT_STREQ(expected_one, QelErr_GetErrorMessage("ok", 1));
        EXPECT_STREQ("", QelErr_GetErrorMessage("", 1));
        EXPECT_STREQ("", QelErr_GetErrorMessage(long_name.c_str(), 0xFFFFFFFFu));
        EXPECT_STREQ("", QelErr_GetErrorSuggestionEx(long_name.c_str(), "ok", 1));
        EXPECT_STREQ("", QelErr_GetErrorMessage("deep", 0));
        int size = INT_MIN;
        EXPECT_EQ(0, QelErr_GetLanguageList(buffer, &size));
        // The size is checked before the state: an unstarted list call with a valid size sets it
        // to 0, but INT_MIN stays as it was.
        EXPECT_EQ(INT_MIN, size);
        size = INT_MIN;
        EXPECT_EQ(0, QelErr_GetModuleList(long_name.c_str(), buffer, &size));
        EXPECT_EQ(INT_MIN, size);
        // An unknown language writes a single NUL, which just fits a size of 1.
        size = 1;
        EXPECT_EQ(0, QelErr_GetModuleList(long_name.c_str(), buffer, &size));
        EXPECT_EQ('\0', buffer[0]);
        // This compares addresses: a language without a description comes back as the caller's own
        // pointer.
        EXPECT_EQ(long_name.c_str(), QelErr_GetChineseDescOfLang(long_name.c_str()));
    }
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    // Three passes leave one load record, because the files are read in the started pass alone.
    ASSERT_EQ(1u, records.size());
    EXPECT_NE(std::string::npos, records[0].message.find("deep.en-us.xml\" is failed."));
}

}  // namespace
