// Component error tracking through its exports: identifiers and thread binding,
// recording, documents given as XML, the report text, the error stack, and reset,
// remove and clear, on one thread and across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qelerror.h"
#include "support/log_capture.h"
#include "support/results.h"
#include "support/target.h"

namespace {

// The records cross the library's binary interface, so their layout is fixed byte for byte. The
// whole follows from its parts: 8 bytes before the entries plus ten entries of 336 bytes give
// 3368. A changed field or another packing stops the build here instead of garbling records at run
// time.
static_assert(sizeof(_COMERRSTACK_) == 3368, "record size");
static_assert(sizeof(_COMERRENTRY_) == 336, "entry size");
static_assert(offsetof(_COMERRSTACK_, entries) == 8, "entries offset");
// The offsets give the room of the text fields: business_id takes bytes 0 to 31 and com_name 32 to
// 63, so each holds 31 bytes and a NUL. The tests that expect texts cut to 31 bytes rest on this.
static_assert(offsetof(_COMERRENTRY_, com_name) == 32, "com_name offset");
static_assert(offsetof(_COMERRENTRY_, timestamp) == 64, "timestamp offset");
static_assert(offsetof(_COMERRENTRY_, error_code) == 72, "error_code offset");
// The message's 256 bytes begin at 76, straight after the four of error_code, and end at 332; the
// last four bytes bring the entry to 336, a multiple of 8, which keeps the 64-bit timestamp of the
// next entry aligned.
static_assert(offsetof(_COMERRENTRY_, error_msg) == 76, "error_msg offset");

// One character in both encodings, three bytes in UTF-8 and two in GBK. Both are written as
// escapes, so that the encoding of this source plays no part in what the tests pass and expect.
const char kUtf8Zhong[] = "\xe4\xb8\xad";  // 中
const char kGbkZhong[] = "\xd6\xd0";

// Joins before it returns, so work may capture the caller's locals by reference, and what it wrote
// can be read afterwards without a lock. Each call is a new thread, which starts without a
// business bound to it.
void OnThread(const std::function<void()>& work) {
    std::thread thread(work);
    thread.join();
}

// Reads the bound business's report in two calls, one for the size and one for the text. A failure
// gives "<no text>", which no report can equal; a business without errors gives an empty string. A
// test can therefore tell the two apart by comparing strings.
std::string ReportText() {
    int len = 0;
    if (QelErr_GetComponentErrorXml(nullptr, 0, &len) != QELERR_OK) return "<no text>";
    // The size counts the closing NUL, so it is at least 1 and the buffer is never empty. The
    // string made from the buffer ends at that NUL and leaves it out.
    std::vector<char> buffer(static_cast<size_t>(len));
    EXPECT_RESULT(QELERR_OK, QelErr_GetComponentErrorXml(buffer.data(), len, &len));
    return std::string(buffer.data());
}

// Checks every Time attribute's form and replaces its value by "T".
std::string WithoutTimes(const std::string& text) {
    // The pattern also matches an empty value, but the form check then fails. Use this only on
    // reports whose entries all carry a full date and time, not on documents given with Time="".
    static const std::regex time("Time=\"([^\"]*)\"");
    static const std::regex form("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    for (std::sregex_iterator it(text.begin(), text.end(), time), end; it != end; ++it) {
        EXPECT_TRUE(std::regex_match((*it)[1].str(), form)) << (*it)[1].str();
    }
    return std::regex_replace(text, time, "Time=\"T\"");
}

// The arguments go into the markup as they are, without escaping, so a caller passes text that is
// already valid inside an attribute or, for the body, as markup. There is no XML declaration in
// front; tests about declarations add their own.
std::string Document(const std::string& id, const std::string& result, const std::string& body) {
    return "<Message><Business ID=\"" + id + "\" Result=\"" + result + "\"/>" + body + "</Message>";
}

// The library's table of businesses is shared by the whole process and the binding belongs to the
// thread, so neither ends with a test. Clearing before and after gives each test an empty table
// and an unbound main thread, whatever ran before it.
class Tracking : public ::testing::Test {
protected:
    void SetUp() override {
        QelErr_ClearComponentError();
        // Drops the log records left over so far, the clearing's own among them; tests that count
        // records start from none.
        TakeLogRecords();
    }
    void TearDown() override { QelErr_ClearComponentError(); }

    // Binds the calling thread to a new business.
    std::string StartBusiness() {
        // A created identifier has 32 characters, one more than a stack record can hold. Tests
        // that hand a stack record back therefore bind a shorter identifier themselves instead of
        // calling this.
        std::string id = CreateBusinessID();
        EXPECT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
        return id;
    }
};

// ---- Identifiers and binding ----------------------------------------------------------------

TEST_F(Tracking, CreatedIdentifiersAreFreshUpperCaseHex) {
    // 32 digits and the closing NUL fill this exactly, so the identifier is written without
    // hyphens.
    char first[33];
    char second[40];
    ASSERT_RESULT(QELERR_OK, QelErr_CreateBusinessID(first));
    ASSERT_RESULT(QELERR_OK, CreateBusinessID(second));
    std::string text = CreateBusinessID();
    for (const std::string& id : {std::string(first), std::string(second), text}) {
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{32}"))) << id;
        // Without hyphens the GUID's groups of 8 and 4 digits fill places 0 to 11, so place 12 is
        // the first digit of the third group, where the standard puts the version.
        EXPECT_EQ('4', id[12]) << "version-4 GUID";
    }
    // A set keeps equal strings once, so three members mean that all three identifiers differ.
    EXPECT_EQ(3u, (std::set<std::string>{first, second, text}.size()));
    EXPECT_STREQ("", QelErr_GetBusinessID());  // creating binds nothing
    EXPECT_RESULT(QELERR_OK, QelErr_ClearComponentError());

    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_CreateBusinessID(nullptr));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(5, records[0].level);
    EXPECT_EQ("CreateBusinessID", records[0].function);
    EXPECT_EQ("the param (biz_id) is null.", records[0].message);
}

// An identifier may have 1 to 63 bytes of any value but NUL. A refused one does not leave the
// earlier binding in place: the thread ends up unbound, just as after null, though null counts as
// success. With "previous" bound, 64 bytes give QELERR_INVALID_ARGUMENT and then an empty
// GetBusinessID.
TEST_F(Tracking, BindingRules) {
    struct Case {
        const char* name;
        std::string id;
        bool null;
        int result;
        const char* bound;  // null: the same text as given
    };
    const Case cases[] = {
        {"63 bytes", std::string(63, 'a'), false, QELERR_OK, nullptr},
        {"64 bytes", std::string(64, 'b'), false, QELERR_INVALID_ARGUMENT, ""},
        {"empty", "", false, QELERR_INVALID_ARGUMENT, ""},
        {"null", "", true, QELERR_OK, ""},
        {"any bytes", "x y\x01\xff", false, QELERR_OK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a known binding, so that the check below can tell an identifier
        // that was kept from one that was dropped.
        ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("previous"));
        EXPECT_RESULT(c.result, QelErr_SetBusinessID(c.null ? nullptr : c.id.c_str()));
        EXPECT_EQ(c.bound != nullptr ? std::string(c.bound) : c.id, QelErr_GetBusinessID());
        // The joining form applies the same rules to the same argument; only its result is
        // compared here.
        EXPECT_RESULT(c.result, QelErr_SetAsynBusinessID(c.null ? nullptr : c.id.c_str()));
    }
    // A shorter identifier after a longer one must replace it whole: copied without its NUL it
    // would read back as "ghcdef".
    QelErr_SetBusinessID("abcdef");
    QelErr_SetBusinessID("gh");
    EXPECT_STREQ("gh", QelErr_GetBusinessID());
    EXPECT_EQ(GetBusinessID(), QelErr_GetBusinessID());
    // Refused identifiers are reported by their result alone; binding writes nothing to the log,
    // unlike the null argument of CreateBusinessID.
    EXPECT_TRUE(TakeLogRecords().empty());
}

// The binding is checked before any argument: null names, texts and records give
// QELERR_NO_BUSINESS_ID here, where a bound thread would get QELERR_INVALID_ARGUMENT. Output
// arguments keep what they held, and the log stays empty, so a program that never binds a business
// can call these freely.
TEST_F(Tracking, UnboundThreadGets6WithoutRecords) {
    _COMERRSTACK_ stack;
    // A fill of 0x5A makes any write visible: a count of 0 would show that the library cleared the
    // record, while 0x5A shows that it was left alone.
    std::memset(&stack, 0x5A, sizeof stack);
    int len = -42;
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_SetComponentError("A", 1, "x"));
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, SetComponentError(nullptr, 1, nullptr));
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_SetComponentErrorXml(nullptr));
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_GetComponentErrorXml(nullptr, 0, &len));
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_GetComponentErrorXml(nullptr, 0, nullptr));
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_GetComponentErrorStack(&stack));
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_SetComponentErrorStack(nullptr));
    EXPECT_EQ("", GetComponentErrorXml());
    // Reset and remove have nothing to do without a binding and count that as success.
    EXPECT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    EXPECT_RESULT(QELERR_OK, QelErr_RemoveComponentError());
    EXPECT_EQ(-42, len);
    EXPECT_EQ(0x5A, stack.count);
    EXPECT_TRUE(TakeLogRecords().empty());
}

// The two ways of binding differ in what they do to the business: QelErr_SetAsynBusinessID joins
// the one that exists with its errors, QelErr_SetBusinessID enters it anew and drops them, even
// when another thread is still bound to it. Errors belong to the business, not to the thread that
// recorded them.
TEST_F(Tracking, JoinedThreadSeesTheBusinessAndRebindingStartsAfresh) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "from main"));
    std::string seen;
    OnThread([&] {
        ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(id.c_str()));
        seen = GetComponentErrorXml();
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("B", 2, "from helper"));
    });
    EXPECT_NE(std::string::npos, seen.find("from main"));
    EXPECT_NE(std::string::npos, ReportText().find("from helper"));
    // The helper ended; its business lives on.
    OnThread([&] {
        ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));  // with entry creation: errors dropped
    });
    EXPECT_EQ("", GetComponentErrorXml());
    int len = 0;
    EXPECT_RESULT(QELERR_OK, QelErr_GetComponentErrorXml(nullptr, 0, &len));
    // An empty report is a success whose size is 1, the closing NUL alone. That is how it differs
    // from an unknown business, where the call fails and leaves the size as it was.
    EXPECT_EQ(1, len);
}

// Joining takes any well-formed identifier without looking for its business; the calls that need
// the business find out. Unlike an unbound thread, this one gets its stack record cleared to zeros
// and a log record for each failed call, though the size argument still stays untouched.
TEST_F(Tracking, IdentifierBoundButNeverEnteredGives7) {
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID("nobody-entered-this"));
    _COMERRSTACK_ stack;
    std::memset(&stack, 0x5A, sizeof stack);
    int len = -42;
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentError("A", 1, "x"));
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_GetComponentErrorXml(nullptr, 0, &len));
    EXPECT_EQ(-42, len);
    EXPECT_EQ("", GetComponentErrorXml());
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(0, stack.count);
    EXPECT_EQ(0, stack.entries[9].error_code);  // the whole record is cleared
    EXPECT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentError("A", 1, "x"));  // reset created no entry

    const char* invalid = "the business id is invalid.";
    std::vector<LogRecord> records = TakeLogRecords();
    std::vector<std::string> functions;
    // Only the records with this message are picked out, so others written by the same calls do
    // not matter. Five calls must give five, in call order: two recordings, two readings of the
    // text and one of the stack. Reset must give none, as it succeeds without a business.
    for (const LogRecord& record : records) {
        if (record.message != invalid) continue;
        EXPECT_EQ(4, record.level);
        functions.push_back(record.function);
    }
    EXPECT_EQ((std::vector<std::string>{"CQelComErr::SetComponentError", "CQelComErr::GetComponentErrorXml",
                                        "CQelComErr::GetComponentErrorXml", "CQelComErr::GetComponentErrorStack",
                                        "CQelComErr::SetComponentError"}),
              functions);
}

// ---- Recording --------------------------------------------------------------------------------

TEST_F(Tracking, RecordingKeepsOneEntryPerComponentNewestFirst) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, SetComponentError("A", 12, "value %d", 5));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("B", 3, "b %s", "three"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 13, "again"));
    // A null format is taken as an empty text, not refused. The entry then prints with an opening
    // and a closing tag and nothing between them.
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("C", -7, nullptr));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<Message>\n"
        "    <Business ID=\"" + id + "\" Result=\"FAILURE\" />\n"
        "    <ErrorList>\n"
        "        <ErrInfo ComName=\"C\" ErrCode=\"-7\" Time=\"T\"></ErrInfo>\n"
        "        <ErrInfo ComName=\"A\" ErrCode=\"13\" Time=\"T\">again</ErrInfo>\n"
        "        <ErrInfo ComName=\"B\" ErrCode=\"3\" Time=\"T\">b three</ErrInfo>\n"
        "    </ErrorList>\n"
        "</Message>\n";
    EXPECT_EQ(expected, WithoutTimes(ReportText()));
    // The times are compared as they stand here: an entry carries the time of its recording, so
    // reading the report again gives the same text.
    EXPECT_EQ(ReportText(), GetComponentErrorXml());
}

// The argument "100%s done" holds a conversion of its own. It must come out unchanged in both the
// log and the report; passing the expanded text on as a format once more would read an argument
// that does not exist.
TEST_F(Tracking, RecordingRecordsAndArguments) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Comp", 42, "%s", "100%s done"));
    // The refusal is logged under the name of the outer function, without "CQelComErr::", and with
    // level 5. The name is checked before the recording itself begins, so no record of a recording
    // goes with it.
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentError(nullptr, 1, "x"));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ("CQelComErr::SetComponentError", records[0].function);
    EXPECT_EQ("set error message of component, biz_id:" + id +
                  ", com_name:Comp, error_code:42, error_info:100%s done.",
              records[0].message);
    EXPECT_EQ(5, records[1].level);
    EXPECT_EQ("SetComponentError", records[1].function);
    EXPECT_EQ("the param (com_name) is null, bizid:" + id + ".", records[1].message);
    // The expansion is recorded literally.
    EXPECT_NE(std::string::npos, ReportText().find(">100%s done</ErrInfo>"));
}

// The type-decorated form checks before it expands; the QelErr_ form expands first.
// "%n" makes the expansion observable.
TEST_F(Tracking, DecoratedRecordingChecksBeforeItExpands) {
    // "%n" stores the number of bytes written so far, 3 after "abc" and 4 after "abcd". If the
    // variable still holds -1, the format was never expanded. The results are the same for both
    // forms; only this side effect tells them apart.
    int written = -1;
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, SetComponentError("A", 1, "abc%n", &written));  // unbound thread
    EXPECT_EQ(-1, written);
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_SetComponentError("A", 1, "abc%n", &written));
    EXPECT_EQ(3, written);

    StartBusiness();
    written = -1;
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, SetComponentError(nullptr, 1, "abcd%n", &written));
    EXPECT_EQ(-1, written);
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentError(nullptr, 1, "abcd%n", &written));
    EXPECT_EQ(4, written);
}

// A recording lands where removing the component's entries and then inserting before
// the first remaining ErrInfo would put it, among other elements, comments and text.
TEST_F(Tracking, RecordingAmongOtherNodesLandsBeforeTheFirstOtherEntry) {
    std::string id = StartBusiness();
    // Names must be a single letter: the function below takes just the one character after the
    // opening quote.
    auto info = [](const char* name) {
        return std::string("<ErrInfo ComName=\"") + name + "\" ErrCode=\"1\" Time=\"2020-01-02 03:04:05\">x</ErrInfo>";
    };
    // Lists what stands inside ErrorList in report order: an ErrInfo by its component's letter, a
    // comment as "comment", another element by its name. Closing tags are passed over and text
    // between elements is not shown, as only places that begin with '<' are looked at.
    auto names = [] {
        std::string order;
        std::string text = ReportText();
        size_t list = text.find("<ErrorList>");
        // The search starts one past the '<' of the opening tag, so ErrorList itself is not
        // listed, and stops at its closing tag, which is 12 characters long. It must be the
        // reported form with a closing tag; "<ErrorList />" would not end the loop there.
        for (size_t at = list; (at = text.find('<', at + 1)) != std::string::npos && text.compare(at, 12, "</ErrorList>") != 0;) {
            if (text.compare(at, 9, "<ErrInfo ") == 0) {
                // "<ErrInfo ComName=" and the opening quote take 18 characters, so the name's
                // letter is at that distance from '<'.
                order += text.substr(at + 18, 1) + " ";
            } else if (text.compare(at, 4, "<!--") == 0) {
                order += "comment ";
            } else if (text.compare(at, 2, "</") != 0) {
                order += text.substr(at + 1, text.find_first_of(" />", at) - at - 1) + " ";
            }
        }
        return order;
    };
    struct Case {
        const char* name;
        std::string list;
        const char* recorder;
        const char* order;
    };
    // For example, the list A, Note, B: removing A leaves Note, B, and the new entry goes before
    // B, giving "Note A B". It does not take A's old place before Note. With no ErrInfo left the
    // new entry goes to the end, after the comment.
    const Case cases[] = {
        {"other nodes after the component's only entry", info("A") + "<Note/><!--c-->", "A", "Note comment A "},
        {"an element between it and the next component", info("A") + "<Note/>" + info("B"), "A", "Note A B "},
        {"entries of the component first and later", info("A") + "text" + info("A") + info("B") + info("A"), "A", "A B "},
        {"a new component", "<Note/>" + info("B") + info("C"), "A", "Note A B C "},
        {"no entries at all", "<Note/><!--c-->", "A", "Note comment A "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own document, which replaces what the case before left; no reset is
        // needed between them.
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(Document(id, "FAILURE", "<ErrorList>" + c.list + "</ErrorList>").c_str()));
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(c.recorder, 2, "new"));
        EXPECT_EQ(c.order, names());
    }
}

// The mark before and the tag after the text make the check exact: 1022 or 1024 letters would not
// match. The same business is also read as a stack record, where a text longer than the 256-byte
// field has to be handled as well.
TEST_F(Tracking, LongExpansionsAreCutAfter1023Bytes) {
    StartBusiness();
    std::string long_text(2000, 'z');
    ASSERT_RESULT(QELERR_OK, SetComponentError("A", 1, "%s", long_text.c_str()));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, GetComponentErrorStack(&stack));
    EXPECT_NE(std::string::npos, ReportText().find(">" + std::string(1023, 'z') + "</ErrInfo>"));
}

// Callers speak GBK and the report speaks UTF-8. A name or text is converted on its way in and
// converted back for the stack record, so a caller finds there the bytes it passed. The format's
// own "!" and its GBK argument are converted together, after the expansion.
TEST_F(Tracking, GbkNamesAndTextsAreStoredAsUtf8) {
    StartBusiness();
    std::string name = std::string(kGbkZhong) + "Net";
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(name.c_str(), 1, "%s!", kGbkZhong));
    std::string text = ReportText();
    EXPECT_NE(std::string::npos,
              text.find(std::string("ComName=\"") + kUtf8Zhong + "Net\""));
    EXPECT_NE(std::string::npos, text.find(std::string(">") + kUtf8Zhong + "!</ErrInfo>"));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(name, stack.entries[0].com_name);
    EXPECT_EQ(std::string(kGbkZhong) + "!", stack.entries[0].error_msg);
}

// A business identifier the caller gives in GBK is converted as names and texts are:
// the report text is UTF-8 and the library takes it back, and the stack record gives
// the identifier back as the caller gave it, in documents of all three origins.
TEST_F(Tracking, ANonAsciiBusinessIdentifierGoesIntoDocumentsAsUtf8) {
    // Eleven bytes in GBK, twelve in UTF-8: short enough for the record's 31, so the comparison of
    // identifiers is not disturbed by a cut.
    const std::string id = std::string(kGbkZhong) + "-business";
    const std::string utf8_id = std::string(kUtf8Zhong) + "-business";
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Net", 1, "down"));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(id, stack.entries[0].business_id);
    struct Origin {
        const char* name;
        std::function<int(const std::string& report)> set;
    };
    // The first origin leaves the recorded document as it is, the second gives the library its own
    // report, the third the record read above. The cases run in this order on one business, each
    // starting from the document the one before left, and none may change the report.
    const Origin origins[] = {
        {"recorded", [](const std::string&) { return QELERR_OK; }},
        {"a report handed back", [](const std::string& report) { return QelErr_SetComponentErrorXml(report.c_str()); }},
        {"a stack record", [&](const std::string&) { return QelErr_SetComponentErrorStack(&stack); }},
    };
    for (const Origin& origin : origins) {
        SCOPED_TRACE(origin.name);
        const std::string before = ReportText();
        EXPECT_RESULT(QELERR_OK, origin.set(before));
        const std::string report = ReportText();
        EXPECT_NE(std::string::npos, report.find("ID=\"" + utf8_id + "\"")) << report;
        EXPECT_EQ(WithoutTimes(before), WithoutTimes(report));
        _COMERRSTACK_ read;
        ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&read));
        EXPECT_EQ(id, read.entries[0].business_id);
    }
    // A document naming the business by its GBK bytes is not of this business.
    const std::string raw = "<Message><Business ID=\"" + id + "\" Result=\"FAILURE\"/><ErrorList/></Message>";
    // The document is read as UTF-8, so its GBK bytes cannot match the business's converted
    // identifier. The test leaves open which error that gives.
    EXPECT_NE(QELERR_OK, QelErr_SetComponentErrorXml(raw.c_str()));
}

// What XML 1.0 cannot carry, not even as a character reference (the C0 controls but
// tab, line feed and carriage return; U+FFFE, U+FFFF), goes into a document as U+FFFD,
// whichever way it comes: a report text holds only what any XML parser takes.
TEST_F(Tracking, CharactersXmlCannotCarryBecomeReplacementCharacters) {
    const std::string id = "CONTROLS";
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    const std::string kFffd = "\xef\xbf\xbd";
    // What a report text holds that XML 1.0 forbids: a raw byte or a reference.
    auto forbidden = [](const std::string& report) {
        std::string found;
        for (unsigned char c : report) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') found += "raw " + std::to_string(c) + "; ";
        }
        for (size_t at = report.find("&#"); at != std::string::npos; at = report.find("&#", at + 1)) {
            // After "&#" an 'x' announces hexadecimal digits, which then begin one place later.
            // The conversion stops at the ';' by itself: "&#x09;" gives 9, which is allowed, and
            // "&#1;" gives 1, which is not.
            const bool hex = report[at + 2] == 'x';
            const unsigned long value = std::strtoul(report.c_str() + at + (hex ? 3 : 2), nullptr, hex ? 16 : 10);
            const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                                 (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
            if (!allowed) found += report.substr(at, report.find(';', at) + 1 - at) + " ";
        }
        return found;
    };
    struct Case {
        const char* name;
        std::function<int()> set;
        // Several pieces may be given, separated by '|', and each must occur somewhere in the
        // report; their order is not checked.
        const char* kept;  // what the report then holds, with U+FFFD as "?"
    };
    _COMERRSTACK_ stack = {};
    stack.count = 1;
    std::strcpy(stack.entries[0].business_id, id.c_str());
    std::strcpy(stack.entries[0].com_name, "Stack\x02");
    // The literal is split because 'b' is a hexadecimal digit: written in one piece, "\x1bb" would
    // be a single escape and not an escape character followed by a letter.
    std::strcpy(stack.entries[0].error_msg, "a\x1b" "b\tc");
    const std::string caller = Document(id, "FAILURE",
                                        "<ErrorList><ErrInfo ComName=\"X&#x7;\" ErrCode=\"1\" Time=\"\">"
                                        "&#1;\x01&#xFFFE;\xef\xbf\xbf&#9;</ErrInfo></ErrorList><!--\x05-->");
    const Case cases[] = {
        {"recorded", [] { return QelErr_SetComponentError("Name\x01", 1, "bell\a tab\t lf\n cr\r esc\x1b"); },
         "ComName=\"Name?\"|bell? tab&#x09; lf&#x0A; cr&#x0D; esc?"},
        {"a stack record", [&] { return QelErr_SetComponentErrorStack(&stack); }, "ComName=\"Stack?\"|a?b&#x09;c"},
        {"a caller's document", [&] { return QelErr_SetComponentErrorXml(caller.c_str()); },
         "ComName=\"X?\"|>????&#x09;<|<!--?-->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
        ASSERT_RESULT(QELERR_OK, c.set());
        const std::string report = ReportText();
        EXPECT_EQ("", forbidden(report)) << report;
        std::string shown = report;
        // Shows each U+FFFD, three bytes long, as one '?', which lets the expected strings be
        // plain ASCII. The loop ends because a replacement never makes another match.
        for (size_t at; (at = shown.find(kFffd)) != std::string::npos;) shown.replace(at, kFffd.size(), "?");
        std::string kept = c.kept;
        // Cuts the expected string at each '|'. The last piece has no bar behind it, so the end of
        // the string serves as one, and the step past that end finishes the loop.
        for (size_t from = 0, bar; from <= kept.size(); from = bar + 1) {
            bar = std::min(kept.find('|', from), kept.size());
            EXPECT_NE(std::string::npos, shown.find(kept.substr(from, bar - from))) << kept.substr(from, bar - from);
        }
        // And the library takes its report back as it is.
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
        // U+FFFD is itself a character XML can carry, so a second pass finds nothing to replace
        // and the text stays as it is.
        EXPECT_EQ(report, ReportText());
    }
}

// An unknown node whose first character is one XML cannot carry would begin with U+FFFD,
// which a parser reads as an element's name: such a text is refused, and changes
// nothing; one with that character further in keeps it as U+FFFD.
TEST_F(Tracking, AnUnknownNodeThatWouldReadBackAsAnElementIsRefused) {
    const std::string id = "UNKNOWN";
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("kept", 1, "before"));
    const std::string before = ReportText();
    // The forbidden character stands first each time and is followed by a letter, by nothing and
    // by '!'. The last shows that the '!' of a declaration does not help once something stands
    // before it.
    for (const char* unknown : {"<\x0fn>", "<\x01>", "<\x1b!x>"}) {
        SCOPED_TRACE(unknown);
        const std::string text = Document(id, "FAILURE", std::string("<ErrorList><n>") + unknown + "</n></ErrorList>");
        EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentErrorXml(text.c_str()));
        EXPECT_EQ(before, ReportText());
    }
    // Here '!' comes first, which keeps the node unknown to a parser on the way back, so the
    // replacement further in does no harm and the report passes through the library unchanged.
    const std::string later = Document(id, "FAILURE", "<ErrorList><n><!x\x01y></n></ErrorList>");
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(later.c_str()));
    const std::string report = ReportText();
    EXPECT_NE(std::string::npos, report.find("<!x\xef\xbf\xbdy>")) << report;
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(report, ReportText());
}

// The record's fields are cut by bytes, but never inside a GBK character.
TEST_F(Tracking, StackFieldsAreCutAtGbkCharacterBoundaries) {
    StartBusiness();
    // Gives n characters of two bytes each, so its length in bytes is always even; the "a" in
    // front of some cases shifts the characters to odd places.
    auto zhong = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += kGbkZhong;
        return text;
    };
    struct Case {
        const char* name;
        std::string com_name, error_msg;    // as recorded
        std::string stack_name, stack_msg;  // as the record holds them
    };
    // The name field has room for 31 bytes. Sixteen characters are 32 bytes, and a plain cut at 31
    // would leave half a character, so 15 remain, 30 bytes. With "a" in front, 1 + 15 * 2 is
    // exactly 31 and nothing is wasted. The message field does the same at 255: 127 characters are
    // 254 bytes.
    const Case cases[] = {
        {"a lead byte at the last place", zhong(16), zhong(128), zhong(15), zhong(127)},
        {"characters end at the last place", "a" + zhong(16), "a" + zhong(128), "a" + zhong(15), "a" + zhong(127)},
        {"after ASCII", std::string(30, 'n') + zhong(1), std::string(254, 'm') + zhong(1), std::string(30, 'n'),
         std::string(254, 'm')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(c.com_name.c_str(), 1, "%s", c.error_msg.c_str()));
        _COMERRSTACK_ stack;
        ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
        EXPECT_EQ(c.stack_name, stack.entries[0].com_name);
        EXPECT_EQ(c.stack_msg, stack.entries[0].error_msg);
    }
}

// Each thread switches between the shared business and one of its own in every round. Errors must
// never land in the other business, and the recordings of eight threads into the shared one must
// not lose or double an entry.
TEST_F(Tracking, ConcurrentRecordingIntoOneBusinessAndIntoMany) {
    std::string shared = StartBusiness();
    // The check reads one stack record, which holds ten entries at most; more than ten threads
    // would no longer all show up in it.
    const int kThreads = 8;
    const int kRounds = 50;
    // Given its full size before any thread starts. Each thread writes only its own element, and
    // the elements are read after the joins, so no lock is needed.
    std::vector<std::string> own(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            own[t] = CreateBusinessID();
            std::string name = "comp" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(shared.c_str()));
                ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(name.c_str(), round, "round %d", round));
                // Entering the own business again drops its errors of the round before. After the
                // last round it holds just the two recordings of that round, with "other" on top.
                ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(own[t].c_str()));
                ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(name.c_str(), round, "own %d", round));
                ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("other", round, "own %d", round));
            }
            ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(nullptr));
        });
    }
    for (std::thread& thread : threads) thread.join();

    // The main thread is still bound to the shared business, since the other threads changed only
    // their own bindings. Every component shows its last round, 49, as each recording replaced the
    // one before.
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    ASSERT_EQ(kThreads, stack.count);
    std::set<std::string> names;
    for (int i = 0; i < stack.count; ++i) {
        names.insert(stack.entries[i].com_name);
        EXPECT_EQ(kRounds - 1, stack.entries[i].error_code);
        // The record holds 31 of the identifier's 32 characters, so the comparison is with the cut
        // one.
        EXPECT_EQ(shared.substr(0, 31), stack.entries[i].business_id);
    }
    EXPECT_EQ(static_cast<size_t>(kThreads), names.size());
    for (const std::string& id : own) {
        // Joining is needed here: QelErr_SetBusinessID would enter the business anew and empty it
        // before it could be read.
        ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(id.c_str()));
        ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
        ASSERT_EQ(2, stack.count);
        EXPECT_STREQ("other", stack.entries[0].com_name);
    }
}

// Entries stand newest first with times that never increase down the list, also where
// a recording that read the clock before a second began takes the lock after one that
// read it after: the clock is watched through two changes while sixteen threads record.
TEST_F(Tracking, TimesNeverIncreaseDownTheListWhileSecondsChange) {
    std::string shared = StartBusiness();
    const int kThreads = 16;
    // A long text widens the time between a recording's clock read and its lock.
    const std::string text(1000, 'x');
    // Only tells the threads to end and guards no other data, so a relaxed read is enough; the
    // joins order everything else.
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(shared.c_str()));
            // Each thread keeps recording the same component, so the list stays at sixteen entries
            // at most while their order changes all the time. A stack record shows the ten newest
            // of them.
            std::string name = "comp" + std::to_string(t);
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(name.c_str(), i, "%s", text.c_str()));
            }
        });
    }
    std::time_t start = std::time(nullptr);
    int reads = 0;
    std::string rising;
    // Seconds are whole numbers, so waiting for the start plus 2 takes the clock through two
    // changes, wherever within a second the loop began. The first wrong order found ends the watch
    // early.
    while (std::time(nullptr) < start + 2 && rising.empty()) {
        _COMERRSTACK_ stack;
        ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
        ++reads;
        for (int i = 1; i < stack.count; ++i) {
            // Entry i stands below entry i - 1 and so must not be younger. Equal times are
            // allowed, and are the usual case with many recordings in a second.
            if (stack.entries[i].timestamp > stack.entries[i - 1].timestamp) {
                rising = std::to_string(stack.entries[i - 1].timestamp) + " above " +
                         std::to_string(stack.entries[i].timestamp);
            }
        }
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ("", rising) << "after " << reads << " reads";
}

// ---- Documents given as XML text -----------------------------------------------------------------

TEST_F(Tracking, XmlDocumentsAreCheckedBeforeTheyAreStored) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Kept", 1, "kept"));
    const std::string kept = ReportText();
    const std::string info = "<ErrInfo ComName=\"A\" ErrCode=\"1\" Time=\"2020-01-02 03:04:05\">a</ErrInfo>";
    struct Case {
        const char* name;
        std::string text;
        int result;
    };
    // The surrogates are the code points from 0xD800 to 0xDFFF, the latter being 57343 in decimal.
    // 0xD7FF and 0xE000 just outside them and the last code point 0x10FFFF are accepted. The check
    // covers the whole document, also elements such as Note that the library has no use for.
    const Case cases[] = {
        {"not XML", "<Message><Business", QELERR_INVALID_ARGUMENT},
        {"empty text", "", QELERR_INVALID_ARGUMENT},
        {"other business", Document("someone-else", "FAILURE", "<ErrorList/>"), QELERR_BUSINESS_ID_MISMATCH},
        {"no ID", "<Message><Business Result=\"FAILURE\"/><ErrorList/></Message>", QELERR_BUSINESS_ID_MISMATCH},
        {"SUCCESS with ErrorList", Document(id, "SUCCESS", "<ErrorList/>"), QELERR_BAD_DOCUMENT},
        {"ErrInfo without Time",
         Document(id, "FAILURE", "<ErrorList><ErrInfo ComName=\"A\" ErrCode=\"1\">a</ErrInfo></ErrorList>"), QELERR_BAD_DOCUMENT},
        {"lower-case failure", Document(id, "failure", "<ErrorList/>"), QELERR_BAD_DOCUMENT},
        {"no Result", "<Message><Business ID=\"" + id + "\"/><ErrorList/></Message>", QELERR_BAD_DOCUMENT},
        {"FAILURE without ErrorList", Document(id, "FAILURE", ""), QELERR_BAD_DOCUMENT},
        {"other root", "<Msg><Business ID=\"" + id + "\" Result=\"FAILURE\"/><ErrorList/></Msg>", QELERR_BAD_DOCUMENT},
        {"no Business", "<Message><ErrorList/></Message>", QELERR_BAD_DOCUMENT},
        // Character references that name no character: their UTF-8 would not read back.
        {"surrogate reference in a text",
         Document(id, "FAILURE", "<ErrorList><ErrInfo ComName=\"A\" ErrCode=\"1\" Time=\"\">&#xD800;</ErrInfo></ErrorList>"),
         QELERR_INVALID_ARGUMENT},
        {"reference past U+10FFFF in an attribute",
         Document(id, "FAILURE", "<ErrorList><ErrInfo ComName=\"&#x110000;\" ErrCode=\"1\" Time=\"\"/></ErrorList>"),
         QELERR_INVALID_ARGUMENT},
        {"low surrogate in another element", Document(id, "FAILURE", "<ErrorList/><Note>&#57343;</Note>"),
         QELERR_INVALID_ARGUMENT},
        {"references to the last characters before and after the surrogates",
         Document(id, "SUCCESS", "<Note>&#xD7FF;&#xE000;&#x10FFFF;</Note>"), QELERR_OK},
        {"SUCCESS", Document(id, "SUCCESS", ""), QELERR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_RESULT(c.result, QelErr_SetComponentErrorXml(c.text.c_str()));
        // Holds for the accepted cases too: a SUCCESS document carries no errors and is not
        // stored, so the recorded error survives it.
        EXPECT_EQ(kept, ReportText());
    }
    TakeLogRecords();
    EXPECT_RESULT(QELERR_BUSINESS_ID_MISMATCH, SetComponentErrorXml(Document("x", "FAILURE", "<ErrorList/>").c_str()));
    std::vector<LogRecord> records = TakeLogRecords();
    // One refused document leaves three records: the call with level 3, the reason from the
    // parser, and the refusal of the argument with level 5. A null text, further below, is turned
    // away earlier and leaves just one, from the outer function.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("CQelComErr::SetComponentErrorXml", records[0].function);
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ("CQelComErr::ParseComErr", records[1].function);
    EXPECT_EQ("the bizid does not match, local bizid:" + id + ".", records[1].message);
    EXPECT_EQ(5, records[2].level);
    EXPECT_EQ("the param (error_msg) is error.", records[2].message);

    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentErrorXml(nullptr));
    records = TakeLogRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("SetComponentErrorXml", records[0].function);
    EXPECT_EQ("the param (error_msg) is null, bizid:" + id + ".", records[0].message);
}

// A FAILURE document takes the place of the stored one even with an empty list. The report prints
// it in the library's own layout and adds a declaration when the caller gave none.
TEST_F(Tracking, AcceptedDocumentsReplaceTheStoredOne) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(Document(id, "FAILURE", "<ErrorList/>").c_str()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <Business ID=\"" + id +
                  "\" Result=\"FAILURE\" />\n    <ErrorList />\n</Message>\n",
              ReportText());
    // Later recordings go into the list the caller supplied; no second ErrorList is made.
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "into the caller's list"));
    EXPECT_NE(std::string::npos, ReportText().find("<ErrorList>\n        <ErrInfo ComName=\"A\""));

    const std::string own = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>" +
                            Document(id, "FAILURE", "<ErrorList><Note/></ErrorList>");
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(own.c_str()));
    // Position 0 means that the caller's declaration, with its standalone attribute, stands at the
    // start and was not replaced by the library's own or preceded by it.
    EXPECT_EQ(0u, ReportText().find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"));

    // The document is valid and names the bound identifier, but no business was entered under it.
    // Setting a document does not create one.
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID("unknown"));
    TakeLogRecords();
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentErrorXml(Document("unknown", "FAILURE", "<ErrorList/>").c_str()));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(4, records[1].level);
    EXPECT_EQ("CQelComErr::SetComponentErrorXml", records[1].function);
    EXPECT_EQ("the business id is invalid.", records[1].message);
}

// A business's errors pass through the report text (as between two processes) byte
// for byte, white space included.
TEST_F(Tracking, ReportTextsCarryWhiteSpaceAsRecorded) {
    std::string id = StartBusiness();
    // Ten texts, as many as a stack record holds, since all of them are read back through one
    // record below. A further text would push the oldest out of it.
    const std::vector<std::string> texts = {"  leading", "trailing  ", "a   run", "   ", " \t ", "\t",
                                            "one space", "tab\tline\nend\r", "a]]>b", ""};
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(("c" + std::to_string(i)).c_str(), 1, "%s", texts[i].c_str()));
    }
    const std::string report = ReportText();
    // Empties the business first, so that the report compared afterwards can only come from the
    // text handed over.
    ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(report, ReportText());
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    ASSERT_EQ(10, stack.count);
    for (int i = 0; i < stack.count; ++i) {
        // The entries come newest first, in the reverse order of the texts. The number after the
        // 'c' of the name leads back to the text it was recorded with: "c3" belongs to texts[3].
        size_t recorded = static_cast<size_t>(std::atoi(stack.entries[i].com_name + 1));
        EXPECT_EQ(texts[recorded], stack.entries[i].error_msg) << stack.entries[i].com_name;
    }

    // A caller's text whose spaces came from character references reads back too.
    const std::string given = Document(id, "FAILURE",
        "<ErrorList><ErrInfo ComName=\"A\" ErrCode=\"1\" Time=\"\">&#x20;x&#x20;&#x20;y&#x20;</ErrInfo></ErrorList>");
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(given.c_str()));
    const std::string stored = ReportText();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(stored.c_str()));
    EXPECT_EQ(stored, ReportText());
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_STREQ(" x  y ", stack.entries[0].error_msg);
}

// What a standard XML parser outside the library reads of a report, as the component's
// name and the text of each ErrInfo, in report order (tests/support/read_report.py,
// with Python's xml.etree); false when python3 cannot be run from this target.
bool ReadWithPython(const std::string& report, std::vector<std::pair<std::string, std::string>>& errors) {
    // Importing the parser shows at once that there is an interpreter and that it has the module.
    // Only this failure makes the function return false; a failure of the script itself is
    // reported as a test failure.
    if (std::system("python3 -c \"import xml.etree.ElementTree\"") != 0) return false;
    const std::string input = "python_report.xml";
    const std::string output = "python_report.txt";
    // Binary mode keeps line ends from being translated. The stream is a temporary, so the file is
    // written out and closed at the end of this statement, before the script opens it.
    std::ofstream(input, std::ios::binary) << report;
    const std::string command =
        std::string("python3 \"") + QELERROR_TEST_SOURCE_DIR + "/support/read_report.py\" " + input + " " + output;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    // Two digits make one byte. The script's lines carry name and text in this form, separated by
    // a space, so line feeds, tabs and spaces inside a text cannot break up the lines. An empty
    // text is simply nothing after the space.
    auto unhex = [](const std::string& hex) {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    std::ifstream in(output);
    std::string name, text;
    errors.clear();
    for (std::string line; std::getline(in, line);) {
        size_t space = line.find(' ');
        errors.emplace_back(unhex(line.substr(0, space)), unhex(line.substr(space + 1)));
    }
    return true;
}

// The report text is what TinyXML's printer prints: every error on one line, its
// text's spaces as they are and no CDATA section, so that a standard parser reads
// each text back exactly; and so does the library, through SetComponentErrorXml.
TEST_F(Tracking, StandardParsersReadReportTextsExactly) {
    StartBusiness();
    // Twelve texts, more than a stack record holds; they are checked through the report text
    // alone, so the record's limit does not matter here.
    const std::vector<std::string> texts = {"  leading", "trailing  ", "doubled  spaces", "   ", " ", "\t",
                                            " \t ", "line\nbreak\r", "<&>\"'", "a]]>b", "", "plain"};
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(("c" + std::to_string(i)).c_str(), 1, "%s", texts[i].c_str()));
    }
    const std::string report = ReportText();
    EXPECT_EQ(std::string::npos, report.find("CDATA"));
    size_t errors = 0;
    for (size_t at = report.find("<ErrInfo"); at != std::string::npos; at = report.find("<ErrInfo", at + 1)) {
        ++errors;
        // The first line feed after the opening tag has to be the one behind the closing tag. A
        // text with a line feed of its own meets this only if that is printed as a character
        // reference.
        EXPECT_LT(report.find("</ErrInfo>\n", at), report.find('\n', at)) << "an error on one line";
    }
    EXPECT_EQ(texts.size(), errors);
    EXPECT_NE(std::string::npos, report.find(">  leading</ErrInfo>\n"));
    EXPECT_NE(std::string::npos, report.find(">   </ErrInfo>\n"));

    ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(report, ReportText());

    std::vector<std::pair<std::string, std::string>> read;
    // Comes last, so that everything checked without Python has already been checked where it
    // cannot run.
    if (!ReadWithPython(report, read)) GTEST_SKIP() << "python3 cannot be run from this target";
    ASSERT_EQ(texts.size(), read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const size_t recorded = static_cast<size_t>(std::atoi(read[i].first.c_str() + 1));
        ASSERT_LT(recorded, texts.size());
        EXPECT_EQ(texts[recorded], read[i].second) << read[i].first;
    }
}

// A caller's element without content comes back as it was written, "<X ... />"
// without content and "<ErrInfo ...></ErrInfo>" with an empty text, through any
// number of transfers.
TEST_F(Tracking, ElementsWithoutContentComeBackAsWritten) {
    std::string id = StartBusiness();
    const std::string report = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<Message>\n    <Business ID=\"" + id +
                               "\" Result=\"FAILURE\" />\n    <ErrorList>\n"
                               "        <ErrInfo ComName=\"a\" ErrCode=\"1\" Time=\"\" />\n"
                               "        <ErrInfo ComName=\"b\" ErrCode=\"2\" Time=\"\"></ErrInfo>\n"
                               "        <Note />\n    </ErrorList>\n</Message>\n";
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(report, ReportText());
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(ReportText().c_str()));
    EXPECT_EQ(report, ReportText());
}

// The report limit counts each error as it prints: texts short and long, of entities,
// tabs and plain bytes, keep the report within the limit and fill it as far as the
// next oldest error allows.
TEST_F(Tracking, ErrorsOfEscapedTextsFillTheReportLimitAsTheyPrint) {
    StartBusiness();
    // Ten characters, stepped through by 7: as 7 and 10 have no common factor, ten steps reach
    // every character once, and i shifts where a text begins.
    const std::string alphabet = "a&\t\"<x'>\n\r";  // each byte as itself or as an entity
    size_t longest = 0;  // the longest error's line, at most
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        // Odd numbers give texts of 0 to 36 bytes, even ones 600 to 636. A limit that counted
        // plain bytes instead of printed ones would go wrong by a different amount for each.
        const size_t length = static_cast<size_t>(i % 37) + (i % 2 == 0 ? 600 : 0);
        for (size_t at = 0; at < length; ++at) text += alphabet[(at * 7 + static_cast<size_t>(i)) % alphabet.size()];
        // The longest forms, such as "&quot;" and "&#x09;", take six bytes for one. The 100 covers
        // indentation, tags, name, code and time. For 636 bytes this gives 3916.
        longest = std::max(longest, 6 * length + 100);
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(("c&" + std::to_string(i)).c_str(), i, "%s", text.c_str()));
    }
    const std::string report = ReportText();
    EXPECT_LE(report.size(), size_t{4} << 20);
    // Dropping stops as soon as the report fits, so what is left free is less than one more error
    // would have needed. Anything larger means that too many went.
    EXPECT_GT(report.size(), (size_t{4} << 20) - longest) << "only as many errors went as needed";
    EXPECT_NE(std::string::npos, report.find("ComName=\"c&amp;3999\""));
    EXPECT_EQ(std::string::npos, report.find("ComName=\"c&amp;0\""));
}

// A business's document stays within what the library takes back as report text: a
// business of many long errors keeps its newest ones, and its report text is taken
// back whole.
TEST_F(Tracking, ALargeBusinessKeepsItsNewestErrorsWithinTheReportLimit) {
    const std::string id = StartBusiness();
    // The errors a report text holds, and those that records said went.
    auto errors = [](const std::string& report) {
        int count = 0;
        for (size_t at = report.find("<ErrInfo "); at != std::string::npos; at = report.find("<ErrInfo ", at + 1)) ++count;
        return count;
    };
    // Adds up the numbers in the log records about dropped errors and checks that each names this
    // business. Reading takes the records away, so a second call counts only what was dropped
    // since.
    auto dropped = [&id] {
        int count = 0;
        for (const LogRecord& record : TakeLogRecordsOf("CQelComErr::SetComponentError")) {
            if (record.format.find("dropped") == std::string::npos) continue;
            EXPECT_EQ(id, record.values.at(0));
            count += std::stoi(record.values.at(1));
        }
        return count;
    };
    const std::string text(1000, 'e');
    // An error prints in a little under 1100 bytes, so 5000 of them need well over 5 million where
    // the limit is 4194304. The oldest are dropped as the new ones arrive, and kept and dropped
    // ones must add up to 5000.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(("component" + std::to_string(i)).c_str(), i, "%s", text.c_str()));
    }
    const std::string report = ReportText();
    EXPECT_EQ(5000 - errors(report), dropped());
    EXPECT_LE(report.size(), size_t{4} << 20);
    EXPECT_GT(report.size(), (size_t{4} << 20) - 2000) << "only as many errors went as needed";
    EXPECT_NE(std::string::npos, report.find("ComName=\"component4999\""));
    EXPECT_EQ(std::string::npos, report.find("ComName=\"component0\""));
    ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(report, ReportText());
    // An error that alone would not fit is refused, and nothing changes ('"' prints as
    // "&quot;"); one that fits takes the place of as many of the oldest as it needs.
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentError(std::string(800000, '"').c_str(), 1, "x"));
    EXPECT_EQ(report, ReportText());
    // The name takes 3500000 of the 4194304 bytes and leaves room for a little over 600 errors.
    // Component 4999 therefore stays, below the new entry, while component 4000 has to go.
    const std::string name(3500000, 'n');
    // The refused recording above may have left records; the count of dropped errors is to cover
    // only the next one.
    TakeLogRecords();
    EXPECT_RESULT(QELERR_OK, QelErr_SetComponentError(name.c_str(), 1, "fits"));
    const std::string alone = ReportText();
    EXPECT_EQ(errors(report) + 1 - errors(alone), dropped());
    EXPECT_LE(alone.size(), size_t{4} << 20);
    EXPECT_LT(alone.find(name), alone.find("ComName=\"component4999\""));
    EXPECT_EQ(std::string::npos, alone.find("ComName=\"component4000\""));
    // As the first error of a business too.
    ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentError(std::string(800000, '"').c_str(), 1, "x"));
    EXPECT_EQ("", ReportText());
}

// ---- Report text --------------------------------------------------------------------------------

TEST_F(Tracking, ReportTextBufferProtocol) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "text"));
    const std::string text = ReportText();
    // The size the library reports and expects includes the closing NUL, hence one more than the
    // text's length.
    const int n = static_cast<int>(text.size()) + 1;

    struct Case {
        const char* name;
        bool with_buffer;
        int buff_len;
        int result;
    };
    // Only a null buffer together with size 0 asks for the size. Null with 10, one byte too few
    // and a negative size are all too small. The needed size is given back in every case, so a
    // caller can repeat the call with a fitting buffer.
    const Case cases[] = {
        {"size query", false, 0, QELERR_OK},       {"null buffer with a size", false, 10, QELERR_BUFFER_TOO_SMALL},
        {"exact", true, n, QELERR_OK},             {"one below", true, n - 1, QELERR_BUFFER_TOO_SMALL},
        {"one above", true, n + 1, QELERR_OK},     {"negative", true, -1, QELERR_BUFFER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bytes more than needed, all filled with 'x'. The byte right after the NUL must
        // still be 'x' after a success, even when the buffer was declared one longer, and the
        // first one after a failure: a text that does not fit is not written in part.
        std::vector<char> buffer(static_cast<size_t>(n) + 8, 'x');
        int len = -1;
        EXPECT_RESULT(c.result, QelErr_GetComponentErrorXml(c.with_buffer ? buffer.data() : nullptr, c.buff_len, &len));
        EXPECT_EQ(n, len);
        if (c.with_buffer && c.result == QELERR_OK) {
            EXPECT_EQ(text, std::string(buffer.data()));
            EXPECT_EQ('x', buffer[static_cast<size_t>(n)]);
        } else {
            EXPECT_EQ('x', buffer[0]);
        }
    }
    TakeLogRecords();
    int len = 0;
    EXPECT_RESULT(QELERR_BUFFER_TOO_SMALL, QelErr_GetComponentErrorXml(nullptr, 10, &len));
    // Without a place for the size not even a size query makes sense, so this is an invalid
    // argument and not a small buffer.
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_GetComponentErrorXml(nullptr, 0, nullptr));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(5, records[0].level);
    EXPECT_EQ("GetComponentErrorXml", records[0].function);
    EXPECT_EQ("the buffer small, bizid:" + id + ", buff:00000000, buff_len:10, len:" + std::to_string(n) + ".",
              records[0].message);
    EXPECT_EQ("the param (len) is null, bizid:" + id + ".", records[1].message);
}

// ---- Error stack -------------------------------------------------------------------------------------

_COMERRSTACK_ MakeStack(const std::string& id, int count) {
    _COMERRSTACK_ stack;
    // Clears the reserved fields and the rest behind each text as well. The byte-for-byte
    // comparison in the round trip depends on it, and the zeros also end the identifier that
    // strncpy cuts to 31 characters.
    std::memset(&stack, 0, sizeof stack);
    stack.count = static_cast<uint8_t>(count);
    for (int i = 0; i < count && i < 10; ++i) {
        _COMERRENTRY_& entry = stack.entries[i];
        std::strncpy(entry.business_id, id.c_str(), sizeof entry.business_id - 1);
        std::snprintf(entry.com_name, sizeof entry.com_name, "%scomp%d", kGbkZhong, i);
        entry.timestamp = 1600000000 + i * 3600;
        entry.error_code = -i * 100;
        std::snprintf(entry.error_msg, sizeof entry.error_msg, "message %d %s", i, kGbkZhong);
    }
    return stack;
}

TEST_F(Tracking, StackRoundTrip) {
    // Cut to what a record can hold; the full identifier would not match the one in the entries,
    // and the record would be refused.
    std::string id = CreateBusinessID().substr(0, 31);
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    _COMERRSTACK_ in = MakeStack(id, 3);
    // Stands for a time that cannot be written as a date. The document gets Time="", which reads
    // back as 0, so the expectation is changed to 0 before the comparison.
    in.entries[2].timestamp = -1;
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&in));
    _COMERRSTACK_ out;
    // With this fill the comparison also proves that the library writes every byte of the record,
    // the unused entries and reserved fields included.
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&out));
    in.entries[2].timestamp = 0;  // a time outside the calendar is stored empty
    in.entries[1].business_id[0] = in.entries[0].business_id[0];
    for (int i = 1; i < 3; ++i) std::memcpy(in.entries[i].business_id, in.entries[0].business_id, 32);
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in)) << "the record reads back byte for byte";
    EXPECT_NE(std::string::npos, ReportText().find("Time=\"\""));
}

// A time zone with summer time, for the time of the test.
class SummerTimeZone {
public:
    SummerTimeZone() { Set("TZ=CET-1CEST,M3.5.0,M10.5.0/3"); }
    ~SummerTimeZone() { Set("TZ="); }

private:
    static void Set(const char* setting) {
#if defined(_WIN32)
        _putenv(setting);  // the C runtime's own copy of the environment
        _tzset();
#else
        // The other branch takes the whole "NAME=value" string, this one only the value. An empty
        // value is passed as null.
        const char* value = std::strchr(setting, '=') + 1;
        target::SetEnvironment("TZ", *value != '\0' ? value : nullptr);
        tzset();
#endif
    }
};

// The first second of the hour that the end of summer time repeats in 2024 (the same
// local times follow an hour later), or -1 when the calendar repeats none.
int64_t RepeatedHour() {
    for (std::time_t t = 1727740800; t < 1733011200; t += 3600) {  // October and November 2024
        // Copied at once, because localtime may hand out the same storage for the next call and
        // both times would then be equal.
        std::tm first = *std::localtime(&t);
        std::time_t later = t + 3600;
        std::tm second = *std::localtime(&later);
        if (first.tm_isdst > 0 && second.tm_isdst == 0 && first.tm_hour == second.tm_hour) return t;
    }
    return -1;
}

// Entries the library made read back the time they were made from, also in the hour
// whose local times occur twice.
TEST_F(Tracking, StackTimesInTheRepeatedHourReadBackAsMade) {
    SummerTimeZone zone;
    int64_t repeated = RepeatedHour();
    if (repeated < 0) GTEST_SKIP() << "the platform's calendar shows no summer time for TZ=CET-1CEST";
    std::string id(31, 'S');
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    _COMERRSTACK_ in = MakeStack(id, 2);
    // Half an hour into the repeated hour, so both entries show 02:30:00. The local time alone
    // cannot tell them apart, yet each must come back as its own number of seconds.
    in.entries[0].timestamp = repeated + 1800;         // in summer time
    in.entries[1].timestamp = repeated + 3600 + 1800;  // the same local time an hour later
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&in));
    _COMERRSTACK_ out;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&out));
    ASSERT_EQ(2, out.count);
    EXPECT_EQ(in.entries[0].timestamp, out.entries[0].timestamp);
    EXPECT_EQ(in.entries[1].timestamp, out.entries[1].timestamp);
    const std::string text = ReportText();
    size_t first = text.find("Time=\"");
    ASSERT_NE(std::string::npos, first);
    // The attribute takes 26 characters: six up to the opening quote, 19 for date and time, and
    // the closing quote. Finding the same piece again further on shows that both entries print
    // alike.
    EXPECT_NE(std::string::npos, text.find(text.substr(first, 26), first + 1)) << "both show one local time";
}

TEST_F(Tracking, StackSetRules) {
    std::string id = CreateBusinessID();  // 32 characters: a record holds only 31
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Kept", 1, "kept"));
    const std::string kept = ReportText();

    // The count is looked at before the identifier: this record names another business and is
    // still accepted, as there is nothing to store. The kept error must survive it.
    _COMERRSTACK_ empty = MakeStack("another", 0);
    EXPECT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&empty));  // count 0: nothing at all
    // The entry holds the first 31 of 32 characters, which is not the bound identifier. Matching
    // by the beginning alone would let this through.
    _COMERRSTACK_ cut_id = MakeStack(id, 1);
    TakeLogRecords();
    EXPECT_RESULT(QELERR_BUSINESS_ID_MISMATCH, QelErr_SetComponentErrorStack(&cut_id));
    std::vector<LogRecord> mismatch = TakeLogRecords();
    ASSERT_EQ(2u, mismatch.size());
    EXPECT_EQ(5, mismatch[1].level);
    EXPECT_EQ("CQelComErr::SetComponentErrorStack", mismatch[1].function);
    EXPECT_EQ("the bizid does not match, local bizid:" + id + ".", mismatch[1].message);
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_SetComponentErrorStack(nullptr));
    EXPECT_RESULT(QELERR_INVALID_ARGUMENT, QelErr_GetComponentErrorStack(nullptr));
    EXPECT_EQ(kept, ReportText());

    // Binding the cut identifier makes the very same record acceptable.
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(cut_id.entries[0].business_id));
    TakeLogRecords();
    EXPECT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&cut_id));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ("CQelComErr::SetComponentErrorStack", records[0].function);
    // The record is logged as the caller gave it, in GBK and with the time as a number.
    EXPECT_EQ("the error stack is: \n\tbusiness_id:" + id.substr(0, 31) + ", com_name:" + kGbkZhong +
                  "comp0, timestamp:1600000000, error_code:0, error_msg:message 0 " + kGbkZhong + ".",
              records[0].message);

    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID("not-entered"));
    _COMERRSTACK_ unknown = MakeStack("not-entered", 1);
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentErrorStack(&unknown));
    records = TakeLogRecords();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(4, records[1].level);
    EXPECT_EQ("the business id is invalid.", records[1].message);
}

// Nothing in a record is relied on to be well formed: neither the count nor the NULs at the ends
// of the texts. The identifier has 31 characters, so that every entry matches the business and the
// odd fields alone are at work.
TEST_F(Tracking, StackRecordsOutsideTheFormatAreReadWithinTheRecord) {
    std::string id(31, 'Q');
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    _COMERRSTACK_ in = MakeStack(id, 10);
    in.count = 200;                                        // cut to the ten entries there are
    std::memset(in.entries[3].com_name, 'N', 32);          // no NUL: read to the field's end
    std::memset(in.entries[4].error_msg, 'M', 256);
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&in));
    _COMERRSTACK_ out;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&out));
    EXPECT_EQ(10, out.count);
    EXPECT_EQ(std::string(31, 'N'), out.entries[3].com_name);  // cut to 31 on the way out
    EXPECT_EQ(std::string(255, 'M'), out.entries[4].error_msg);
    // The document keeps all 32 letters, as XML has no such limit. Only the way back into a
    // record, which needs a byte for the NUL, costs the last one.
    EXPECT_NE(std::string::npos, ReportText().find("ComName=\"" + std::string(32, 'N') + "\""));
}

// Reading takes the first ten entries in document order, whatever their times, and drops the rest
// without an error. The given order c0 to c11 is kept, so c10 and c11 are missing.
TEST_F(Tracking, StackReadRules) {
    std::string id = StartBusiness();
    std::string list;
    for (int i = 0; i < 12; ++i) {
        list += "<ErrInfo ComName=\"c" + std::to_string(i) + "\" ErrCode=\"" + std::to_string(i) +
                "\" Time=\"2021-03-04 05:06:07\">t" + std::to_string(i) + "</ErrInfo>";
    }
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(Document(id, "FAILURE", "<ErrorList>" + list + "</ErrorList>").c_str()));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    ASSERT_EQ(10, stack.count);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ("c" + std::to_string(i), stack.entries[i].com_name);
        EXPECT_EQ(i, stack.entries[i].error_code);
        EXPECT_EQ(id.substr(0, 31), stack.entries[i].business_id);
    }
    // The record was not initialised, so zeros here must have been written by the library.
    EXPECT_EQ(0, stack.entries[0].reserved[0]);
    EXPECT_EQ(0, stack.reserved[0]);

    // Values that are not in the library's own form are read as far as they go: "12ab" gives 12,
    // "ab" gives 0 and an empty time gives 0. They neither fail the reading nor stop the document
    // from being accepted.
    const std::string odd =
        "<ErrorList><ErrInfo ComName=\"a\" ErrCode=\"12ab\" Time=\"\"/>"
        "<ErrInfo ComName=\"b\" ErrCode=\"ab\" Time=\"2021-03-04\">x</ErrInfo></ErrorList>";
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(Document(id, "FAILURE", odd).c_str()));
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    ASSERT_EQ(2, stack.count);
    EXPECT_EQ(12, stack.entries[0].error_code);
    EXPECT_EQ(0, stack.entries[0].timestamp);
    EXPECT_STREQ("", stack.entries[0].error_msg);
    EXPECT_EQ(0, stack.entries[1].error_code);
    EXPECT_NE(0, stack.entries[1].timestamp);  // local midnight of that day

    ASSERT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    // A business without errors is read successfully as an empty record, unlike an unknown one,
    // which clears the record as well but returns an error.
    EXPECT_EQ(0, stack.count);
}

// ---- Reset, remove, clear ---------------------------------------------------------------------------

TEST_F(Tracking, ResetEmptiesTheBusinessAndKeepsTheBinding) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "old"));
    EXPECT_RESULT(QELERR_OK, QelErr_ResetComponentError());
    EXPECT_EQ(id, QelErr_GetBusinessID());
    int len = 0;
    EXPECT_RESULT(QELERR_OK, QelErr_GetComponentErrorXml(nullptr, 0, &len));
    EXPECT_EQ(1, len);
    // Recording after a reset works without binding again, and the stack must then show this entry
    // alone; the old one for A may not come back.
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("B", 2, "new"));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    ASSERT_EQ(1, stack.count);
    EXPECT_STREQ("B", stack.entries[0].com_name);
}

TEST_F(Tracking, RemoveForgetsTheBusinessAndUnbindsOnlyTheCaller) {
    std::string id = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "x"));
    // A value that no call returns, so the check after the thread also fails if the assignment was
    // never reached.
    int other_result = -100;
    EXPECT_RESULT(QELERR_OK, QelErr_RemoveComponentError());
    EXPECT_STREQ("", QelErr_GetBusinessID());
    EXPECT_RESULT(QELERR_NO_BUSINESS_ID, QelErr_SetComponentError("A", 1, "x"));
    // The first call unbound the thread, so this one finds nothing to remove and still succeeds.
    EXPECT_RESULT(QELERR_OK, QelErr_RemoveComponentError());
    OnThread([&] {
        // Joining the removed business binds the identifier but does not bring the business back,
        // so recording fails. Only entering it makes an entry again, and then recording works.
        QelErr_SetAsynBusinessID(id.c_str());
        other_result = QelErr_SetComponentError("B", 1, "x");
        EXPECT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));  // an entry again
        EXPECT_RESULT(QELERR_OK, QelErr_SetComponentError("B", 1, "x"));
    });
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, other_result);
}

// Clearing drops the businesses of all threads but unbinds only the thread that calls it. A thread
// bound elsewhere keeps its identifier and learns of the loss from its next call, which gives
// QELERR_UNKNOWN_BUSINESS_ID and not QELERR_NO_BUSINESS_ID.
TEST_F(Tracking, ClearForgetsEveryBusinessFromAnyThread) {
    std::string first = StartBusiness();
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("A", 1, "x"));
    std::string second;
    OnThread([&] {
        second = CreateBusinessID();
        QelErr_SetBusinessID(second.c_str());
        QelErr_SetComponentError("B", 1, "y");
    });
    OnThread([] { EXPECT_RESULT(QELERR_OK, ClearComponentError()); });  // an unbound thread
    EXPECT_EQ(first, QelErr_GetBusinessID());               // others stay bound
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentError("A", 1, "x"));
    // The second business was entered on a thread that has since ended, so it is checked by
    // joining it from here. Entering it would create it anew and hide whether it had been cleared.
    ASSERT_RESULT(QELERR_OK, QelErr_SetAsynBusinessID(second.c_str()));
    EXPECT_RESULT(QELERR_UNKNOWN_BUSINESS_ID, QelErr_SetComponentError("B", 1, "x"));
    EXPECT_RESULT(QELERR_OK, QelErr_ClearComponentError());
    EXPECT_STREQ("", QelErr_GetBusinessID());
    EXPECT_TRUE(TakeLogRecordsOf("CQelComErr::ClearComponentError").empty());
}

}  // namespace
