// Texts a hostile host or author hands the library: nesting hidden behind nodes that
// the parser ends early, elements with thousands of attributes, bytes that are not
// valid in the encoding the parser reads, texts past the size limit. Each is refused
// as not well-formed and changes nothing; what is at the limits is taken and reads
// back on a small stack.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "qelerror.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/target.h"
#include "support/results.h"

namespace {

std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string ReportText() {
    int len = 0;
    if (QelErr_GetComponentErrorXml(nullptr, 0, &len) != QELERR_OK) return "<no text>";
    std::vector<char> buffer(static_cast<size_t>(len));
    if (QelErr_GetComponentErrorXml(buffer.data(), len, &len) != QELERR_OK) return "<no text>";
    return std::string(buffer.data());
}

// A FAILURE document for `id` whose ErrorList holds an entry and `levels` nested
// elements: the deepest element lies at depth levels + 2.
std::string DeepDocument(const std::string& id, int levels, const std::string& before = "") {
    return before + "<Message><Business ID=\"" + id + "\" Result=\"FAILURE\"/><ErrorList>" +
           "<ErrInfo ComName=\"A\" ErrCode=\"1\" Time=\"2020-01-02 03:04:05\">a</ErrInfo>" + Repeat("<n>", levels) +
           Repeat("</n>", levels) + "</ErrorList></Message>";
}

std::string ElementWithAttributes(int count) {
    std::string element = "<Note";
    for (int i = 0; i < count; ++i) element += " a" + std::to_string(i) + "=\"v\"";
    return element + "/>";
}

class HostileXml : public ::testing::Test {
protected:
    void SetUp() override {
        QelErr_ClearComponentError();
        id = CreateBusinessID();
        ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Kept", 1, "kept"));
        kept = ReportText();
        TakeLogRecords();
    }
    void TearDown() override { QelErr_ClearComponentError(); }

    // The text is refused as not well-formed, with its record, and nothing changes.
    void ExpectRefused(const std::string& text) {
        EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentErrorXml(text.c_str()));
        std::vector<LogRecord> records = TakeLogRecordsOf("CQelComErr::SetComponentErrorXml");
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ("the param (error_msg) is error.", records[1].message);
        EXPECT_EQ(kept, ReportText());
    }

    std::string id;
    std::string kept;
};

TEST_F(HostileXml, NestingHiddenBehindNodesThatEndEarlyIsRefused) {
    ExpectRefused("<?x>" + Repeat("<b>", 200000));
    ExpectRefused(DeepDocument(id, 300, "<?x>"));
    // The entity runs to the ';' past the quote, where a quote-pairing scan sees a value opening.
    ExpectRefused("<Message x=\"&#x\"x;\"><Business ID='" + id + "' Result='FAILURE'/><ErrorList>" +
                  Repeat("<n>", 300) + Repeat("</n>", 300) + "</ErrorList></Message>");
    ExpectRefused(DeepDocument(id, 255));  // the deepest element at 257
}

// On the thread's own stack, joined to the business whose identifier `context` holds:
// the report text (into `context`), the stack, and the document's destruction.
void ReadEverything(void* context) {
    std::string& text = *static_cast<std::string*>(context);
    if (QelErr_SetAsynBusinessID(text.c_str()) != QELERR_OK) return text.clear();
    text = ReportText();
    _COMERRSTACK_ stack;
    if (QelErr_GetComponentErrorStack(&stack) != QELERR_OK || stack.count != 2) text.clear();
    QelErr_ResetComponentError();
}

TEST_F(HostileXml, DocumentsAtTheNestingLimitReadBackOnASmallStack) {
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(DeepDocument(id, 254).c_str()));  // deepest at 256
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("B", 2, "recorded into it"));
    std::string text = id;
    ASSERT_TRUE(target::RunOnStack(256 * 1024, &ReadEverything, &text));
    EXPECT_NE(std::string::npos, text.find("\n" + Repeat("    ", 255) + "<n />"));
}

TEST_F(HostileXml, ElementsWithTooManyAttributesAreRefusedBeforeParsing) {
    const std::string info = "<ErrInfo ComName=\"A\" ErrCode=\"1\" Time=\"2020-01-02 03:04:05\">a</ErrInfo>";
    auto document = [&](const std::string& inside) {
        return "<Message><Business ID=\"" + id + "\" Result=\"FAILURE\"/><ErrorList>" + info + inside +
               "</ErrorList></Message>";
    };
    ExpectRefused(document(ElementWithAttributes(40000)));
    ExpectRefused(document(ElementWithAttributes(257)));
    EXPECT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(document(ElementWithAttributes(256)).c_str()));
}

// The limit holds for the text given and for the report text it would print: a report
// text of the library's at the limit is taken back.
TEST_F(HostileXml, TextsPastTheSizeLimitAreRefused) {
    const size_t limit = 4u << 20;
    std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <Business ID=\"" + id +
                       "\" Result=\"FAILURE\" />\n    <ErrorList>\n        <ErrInfo ComName=\"A\" ErrCode=\"1\" Time=\"T\">";
    std::string tail = "</ErrInfo>\n    </ErrorList>\n</Message>\n";
    std::string at_limit = head + std::string(limit - head.size() - tail.size(), 'x') + tail;
    ExpectRefused(head + std::string(limit - head.size() - tail.size() + 1, 'x') + tail);
    // Within the limit as given, but not as printed: '"' prints as "&quot;".
    ExpectRefused(head + std::string(800000, '"') + tail);
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(at_limit.c_str()));
    EXPECT_EQ(at_limit, GetComponentErrorXml());
}

// TinyXML writes a declaration's values as they are: one that would not read back is refused.
TEST_F(HostileXml, DeclarationsThatWouldNotReadBackAreRefused) {
    const std::string body = DeepDocument(id, 0);
    ExpectRefused("<?xml version=&#?>" + body);
    ExpectRefused("<?xml version='1\"0'?>" + body);
    std::string inside = body;
    inside.insert(inside.find("<ErrorList>") + 11, "<?xml encoding=\"a&amp;b\"?>");
    ExpectRefused(inside);
    EXPECT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(("<?xml version='1.0' encoding='utf-8'?>" + body).c_str()));
}

TEST_F(HostileXml, BytesThatAreNotUtf8AreRefused) {
    ExpectRefused(DeepDocument(id, 0) + "\xF0");
    ExpectRefused("<Message><Business ID=\"" + id + "\" Result=\"FAILURE\"/><ErrorList><ErrInfo ComName=\"\xE4\" " +
                  "ErrCode=\"1\" Time=\"T\"/></ErrorList></Message>");
}

// ---- Description files ---------------------------------------------------------------

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override { TakeLogRecords(); }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) QelErr_Uninit();
        TakeLogRecords();
    }

    // Starts the catalogue with `content` as bad.en-us.xml beside a good file: the bad
    // one is refused with the loading record, the good one loads.
    void ExpectFileRefused(const std::string& content) {
        dir.Write("bad.en-us.xml", content);
        dir.WriteModule("good.en-us.xml", "Good", "<Item Code=\"1\" Description=\"good\"/>");
        EXPECT_EQ(1, QelErr_Init());
        EXPECT_STREQ("good", QelErr_GetErrorMessage("good", 1));
        EXPECT_STREQ("", QelErr_GetErrorMessage("bad", 1));
        EXPECT_STREQ("", QelErr_GetErrorMessage("bad", 2));
        bool recorded = false;
        for (const LogRecord& record : TakeLogRecordsOf("CQelError::LoadModErrInfo")) {
            if (record.message.find("bad.en-us.xml\" is failed.") != std::string::npos) recorded = record.level == 3;
        }
        EXPECT_TRUE(recorded);
        QelErr_Uninit();
    }

    CatalogueDir dir;
};

TEST_F(HostileFiles, NestingHiddenBehindAProcessingInstructionIsRefused) {
    ExpectFileRefused("<?x><QelError>" + Repeat("<b>", 200000));
    ExpectFileRefused("<?x><QelError><Item Code=\"1\" Description=\"bad\"/>" + Repeat("<b>", 300) +
                      Repeat("</b>", 300) + "</QelError>");
}

TEST_F(HostileFiles, TooManyAttributesAreRefused) {
    std::string item = "<Item Code=\"1\" Description=\"bad\"";
    for (int i = 0; i < 40000; ++i) item += " a" + std::to_string(i) + "=\"v\"";
    ExpectFileRefused("<QelError>" + item + "/></QelError>");
}

TEST_F(HostileFiles, BytesNotValidInTheDeclaredEncodingAreRefused) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ExpectFileRefused(declaration + "<QelError><Item Code=\"1\" Description=\"bad\"/>\xF0");
    // Nothing behind a NUL is read, even right behind a lead byte.
    ExpectFileRefused(declaration + "<QelError><Item Code=\"1\" Description=\"x\xF0" + std::string(1, '\0') +
                      "\"/><Item Code=\"2\" Description=\"bad\"/></QelError>");
    ExpectFileRefused("\xEF\xBB\xBF<QelError><Item Code=\"1\" Description=\"\xD6\xD0\"/></QelError>");
}

TEST_F(HostileFiles, BytesInFilesThatAreNotReadAsUtf8StayAsTheyAre) {
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    dir.Write("legacy.zh-cn.xml", "<?xml version=\"1.0\" encoding=\"gb2312\"?><QelError><Item Code=\"1\" Description=\"" +
                                      gbk + "\"/></QelError>");
    dir.Write("plain.zh-cn.xml", "<QelError><Item Code=\"1\" Description=\"" + gbk + "\"/></QelError>");
    EXPECT_EQ(2, QelErr_Init());
    EXPECT_EQ(gbk, QelErr_GetErrorMessageEx("zh-cn", "legacy", 1));
    EXPECT_EQ(gbk, QelErr_GetErrorMessageEx("zh-cn", "plain", 1));
}

// A byte that the host's C locale lower-cases to an ASCII letter makes "vers\xDDon" the
// declaration's "version" for the parser, so the quoted '>' does not end the declaration:
// the nesting behind it must be seen and the file refused, not crash the start.
TEST_F(HostileFiles, NestingBehindADeclarationKeywordOfTheHostLocaleIsRefused) {
    const struct {
        const char* locale;
        char byte;
    } rows[] = {{"tr_TR.ISO-8859-9", '\xDD'}, {"mt_MT.ISO-8859-3", '\xA9'}, {"Turkish_Turkey.1254", '\xDD'}};
    int tested = 0;
    for (const auto& row : rows) {
        // Where the parser, which lower-cases a plain char, does not take the byte for 'i'.
        if (std::setlocale(LC_CTYPE, row.locale) == nullptr || std::tolower(row.byte) != 'i') continue;
        SCOPED_TRACE(row.locale);
        ++tested;
        ExpectFileRefused(std::string("<?xml vers") + row.byte + "on='>' ?><QelError>" + Repeat("<b>", 200000));
    }
    std::setlocale(LC_CTYPE, "C");
    if (tested == 0) {
        GTEST_SKIP() << "kNoLocaleLowersPastAscii: no locale of the table can be set here where the parser "
                        "lower-cases a byte past ASCII to an ASCII letter";
    }
}

// More than the limit before the end or a NUL: the file is refused unread, with a
// record that says why before the loading record, and the start goes on.
TEST_F(HostileFiles, FilesPastTheSizeLimitAreRefusedWithTheirRecord) {
    const int limit = 16 << 20;
    dir.Write("bad.en-us.xml", "<QelError><Item Code=\"1\" Description=\"bad\"/></QelError><!--" +
                                   std::string(static_cast<size_t>(limit), '-') + "-->");
    dir.WriteModule("good.en-us.xml", "Good", "<Item Code=\"1\" Description=\"good\"/>");
    EXPECT_EQ(1, QelErr_Init());
    EXPECT_STREQ("good", QelErr_GetErrorMessage("good", 1));
    EXPECT_STREQ("", QelErr_GetErrorMessage("bad", 1));
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    ASSERT_EQ(2u, records.size());
    const std::string path = dir.path() + target::kPathSeparator + "bad.en-us.xml";
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ("qelerror", records[0].module);
    EXPECT_EQ("<%s(%d) - %s> The XML file \"%s\" is larger than %d bytes.", records[0].format);
    EXPECT_NE(std::string::npos, records[0].file.find("description_loader.cpp")) << records[0].file;
    EXPECT_GT(records[0].line, 0);
    EXPECT_EQ("The XML file \"" + path + "\" is larger than 16777216 bytes.", records[0].message);
    EXPECT_EQ(3, records[1].level);
    EXPECT_EQ("Loading the XML file \"" + path + "\" is failed.", records[1].message);

    // A file as long whose text ends at a NUL within the limit loads.
    QelErr_Uninit();
    dir.Write("bad.en-us.xml", "<QelError><Item Code=\"1\" Description=\"read\"/></QelError>" +
                                   std::string(1, '\0') + std::string(static_cast<size_t>(limit), '-'));
    EXPECT_EQ(2, QelErr_Init());
    EXPECT_STREQ("read", QelErr_GetErrorMessage("bad", 1));
}

// ---- What stands under a listed name ----------------------------------------------------

// A listed name under which no regular file stands (a FIFO, which a blocking open waits
// on for ever; a link to nothing or to itself; a link to a device) is refused as a file
// that does not load, with its loading record, and the start goes on.
TEST_F(HostileFiles, NamesThatAreNoRegularFileGetTheLoadingRecord) {
    const char* const kinds[] = {"fifo", "dangling link", "link loop", "device link"};
    int made = 0;
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string path = dir.path() + target::kPathSeparator + "bad.en-us.xml";
        if (!target::MakeNoRegularFile(kind, path)) continue;
        ++made;
        dir.WriteModule("good.en-us.xml", "Good", "<Item Code=\"1\" Description=\"good\"/>");
        EXPECT_EQ(1, QelErr_Init());
        EXPECT_STREQ("good", QelErr_GetErrorMessage("good", 1));
        std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(3, records[0].level);
        EXPECT_EQ("<%s(%d) - %s> Loading the XML file \"%s\" is failed.", records[0].format);
        EXPECT_EQ("Loading the XML file \"" + path + "\" is failed.", records[0].message);
        QelErr_Uninit();
        std::remove(path.c_str());
    }
    if (made == 0) GTEST_SKIP() << "kNoSpecialFiles: this target makes no FIFO or link (Windows)";
}

// Names that the Windows path rules read as DOS devices are the files they name: each
// loads, and no device is opened (a serial port that sends nothing would keep the start
// waiting, the console would wait for input). On Linux they are ordinary names.
TEST_F(HostileFiles, FilesNamedLikeDevicesLoadAsTheFilesTheyAre) {
    const char* const names[] = {"COM9", "CON", "NUL", "PRN", "LPT1", "AUX"};
    for (const char* name : names) {
        const std::string item = std::string("<Item Code=\"1\" Description=\"") + name + " one\"/>";
        ASSERT_TRUE(target::WriteFileOfExactName(dir.path() + target::kPathSeparator + name + ".en-us.xml",
                                                 "<QelError>" + item + "</QelError>"))
            << name;
    }
    EXPECT_EQ(6, QelErr_Init());
    for (const char* name : names) EXPECT_EQ(std::string(name) + " one", QelErr_GetErrorMessage(name, 1)) << name;
    EXPECT_TRUE(TakeLogRecordsOf("CQelError::LoadModErrInfo").empty());
    for (const char* name : names) {
        target::RemoveFileOfExactName(dir.path() + target::kPathSeparator + name + ".en-us.xml");
    }
}

// A file another program holds open without sharing cannot be opened: it is not loaded
// and gets its loading record; nothing else is read in its place (once the library fell
// back on a narrow open of the name, which read another file of a similar name).
TEST_F(HostileFiles, AFileHeldWithoutSharingIsNotLoaded) {
    const std::string path = dir.path() + target::kPathSeparator + "held.en-us.xml";
    dir.WriteModule("held.en-us.xml", "Held", "<Item Code=\"1\" Description=\"held\"/>");
    dir.WriteModule("good.en-us.xml", "Good", "<Item Code=\"1\" Description=\"good\"/>");
    void* held = target::HoldWithoutSharing(path);
    if (held == nullptr) GTEST_SKIP() << "kAdvisoryLocksOnly: this target cannot keep others from opening a file";
    EXPECT_EQ(1, QelErr_Init());
    target::ReleaseHeldFile(held);
    EXPECT_STREQ("good", QelErr_GetErrorMessage("good", 1));
    EXPECT_STREQ("", QelErr_GetErrorMessage("held", 1));
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ("Loading the XML file \"" + path + "\" is failed.", records[0].message);
    QelErr_Uninit();

    // Under code page 1252 the UTF-8 bytes of "caf\u00e9" name "caf\u00c3\u00a9" to a narrow
    // open: with "caf\u00e9" held, that other file is no stand-in for it.
    if (target::AnsiCodePage() != 1252) return;
    const std::string cafe = dir.path() + target::kPathSeparator + "caf\xC3\xA9.en-us.xml";
    ASSERT_TRUE(target::WriteFileOfExactName(cafe, "<QelError><Item Code=\"1\" Description=\"cafe\"/></QelError>"));
    ASSERT_TRUE(target::WriteFileOfExactName(dir.path() + target::kPathSeparator + "caf\xC3\x83\xC2\xA9.en-us.xml",
                                             "<QelError><Item Code=\"1\" Description=\"other\"/></QelError>"));
    held = target::HoldWithoutSharing(cafe);
    ASSERT_NE(nullptr, held);
    QelErr_Init();
    target::ReleaseHeldFile(held);
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "caf\xE9", 1));
    EXPECT_STREQ("other", QelErr_GetErrorMessageEx("en-us", "caf\xC3\xA9", 1));
}

// ---- A small stack ---------------------------------------------------------------------

struct SmallStackRun {
    std::string id;
    int loaded = -1;
    std::string message;
    std::string report;
    int stack_result = -1;
    int stack_count = -1;
};

void StartAndRead(void* context) {
    SmallStackRun& run = *static_cast<SmallStackRun*>(context);
    run.loaded = QelErr_Init();
    run.message = QelErr_GetErrorMessage("small", 1);
    if (QelErr_SetAsynBusinessID(run.id.c_str()) == QELERR_OK) {
        run.report = ReportText();
        _COMERRSTACK_ stack;
        run.stack_result = QelErr_GetComponentErrorStack(&stack);
        run.stack_count = stack.count;
    }
    QelErr_Uninit();
}

// A host's thread with 64 KiB of stack starts the library on a one-file catalogue and
// reads a large report and the stack: nothing large lives on the stack.
TEST(SmallStack, StartReportAndStackFitIn64KiB) {
    CatalogueDir dir;
    dir.WriteModule("small.en-us.xml", "Small", "<Item Code=\"1\" Description=\"one\"/>");
    QelErr_ClearComponentError();
    SmallStackRun run;
    run.id = CreateBusinessID();
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(run.id.c_str()));
    const std::string text(900, 't');
    for (int i = 0; i < 300; ++i) {
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(("C" + std::to_string(i)).c_str(), i, "%s", text.c_str()));
    }
    const std::string report = ReportText();
    ASSERT_GT(report.size(), 270000u);
    ASSERT_TRUE(target::RunOnStack(64 * 1024, &StartAndRead, &run));
    EXPECT_EQ(1, run.loaded);
    EXPECT_EQ("one", run.message);
    EXPECT_EQ(report, run.report);
    EXPECT_RESULT(QELERR_OK, run.stack_result);
    EXPECT_EQ(10, run.stack_count);
    QelErr_ClearComponentError();
    TakeLogRecords();
}

}  // namespace
