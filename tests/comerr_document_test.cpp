// The component error document on its own: building, inserting, a caller's report
// parsed and checked, and the stack record to and from a document.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qelerror/comerr_document.h"
#include "support/document_steps.h"
#include "support/results.h"

namespace {

using qel::ErrorEntry;

// Checks the error document through its printed text, its counted sizes and the stack records read
// from it. The helpers below build the expected text, with one fixed time so that whole documents
// can be compared as strings. Early tests cover placing errors and accepting a caller's report;
// the middle ones compare counted sizes with real printer output and indexed placing with the
// plain walk. The last ones turn documents into fixed-size records and back, where the list order,
// newest first, becomes the order of the entries.
const char kTime[] = "2021-02-03 04:05:06";

// Stream printing leaves out indentation and line breaks, which lets the expected documents be
// written as one unbroken string.
std::string Print(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

// The text goes in as given, with no escaping, so a caller must pass it in the form the printer
// writes, such as &amp; for an ampersand.
std::string Entry(const char* name, int code, const char* text) {
    return "<ErrInfo ComName=\"" + std::string(name) + "\" ErrCode=\"" + std::to_string(code) + "\" Time=\"" +
           std::string(kTime) + "\">" + text + "</ErrInfo>";
}

// Entries are joined text in list order, newest first. The space before each closing slash matches
// how the printer ends an empty element.
std::string Document(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Business ID=\"B1\" Result=\"FAILURE\" />"
           "<ErrorList>" + entries + "</ErrorList></Message>";
}

TEST(ComErrDocument, TheNewestErrorComesFirstAndReplacesItsComponentsEarlierOnes) {
    std::unique_ptr<TiXmlDocument> document = test::NewDocument("B1", ErrorEntry{"A", 1, "a1", kTime});
    ASSERT_NE(nullptr, document);
    EXPECT_EQ(Document(Entry("A", 1, "a1")), Print(*document));
    EXPECT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", 2, "b2", kTime}));
    // A is placed a second time: its entry with code 1 goes away and the new one takes the front,
    // leaving A with 3 and then B with 2.
    EXPECT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"A", 3, "a3", kTime}));
    EXPECT_EQ(Document(Entry("A", 3, "a3") + Entry("B", 2, "b2")), Print(*document));
    EXPECT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", -4, "b & <4>", kTime}));
    EXPECT_EQ(Document(Entry("B", -4, "b &amp; &lt;4&gt;") + Entry("A", 3, "a3")), Print(*document));

    TiXmlDocument other;
    // This message has no ErrorList, so there is nowhere to place the error and the call must
    // refuse it.
    other.Parse("<Message><Business ID=\"B1\" Result=\"FAILURE\"/></Message>");
    EXPECT_RESULT(QELERR_BAD_DOCUMENT, test::PlaceError(other, ErrorEntry{"A", 1, "a", kTime}));
}

TEST(ComErrDocument, ReportTextsAreParsedWithTheDeclarationInFront) {
    struct Case {
        const char* text;
        int result;
        const char* printed;  // null when refused
    };
    // A text without a declaration gains the standard one, while a text with its own keeps it. The
    // refused ones are empty, unclosed, carry a double quote inside the declaration's version, or
    // hold a byte that is not valid UTF-8.
    const Case cases[] = {
        {"<Message><Business ID=\"B1\" Result=\"SUCCESS\"/></Message>", QELERR_OK,
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Business ID=\"B1\" Result=\"SUCCESS\" /></Message>"},
        {"<?xml version=\"1.1\"?><Message/>", QELERR_OK, "<?xml version=\"1.1\" ?><Message />"},
        {"", QELERR_INVALID_ARGUMENT, nullptr},
        {"<Message>", QELERR_INVALID_ARGUMENT, nullptr},
        {"<?xml version='1\"0'?><Message/>", QELERR_INVALID_ARGUMENT, nullptr},
        {"<Message a=\"\xff\"/>", QELERR_INVALID_ARGUMENT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<TiXmlDocument> document;
        qel::DocumentSize size;
        EXPECT_RESULT(c.result, qel::ParseReportText(c.text, document, size));
        if (c.printed == nullptr) {
            // A refusal must also leave the caller's pointer null, so that no half-parsed document
            // gets out.
            EXPECT_EQ(nullptr, document);
        } else {
            ASSERT_NE(nullptr, document);
            EXPECT_EQ(c.printed, Print(*document));
        }
    }
}

TEST(ComErrDocument, ReportsAreCheckedForTheirBusiness) {
    struct Case {
        const char* text;
        int result;
        bool success;
    };
    // The second and fourth rows both lack an ErrorList: that is accepted for a success and
    // refused for a failure. The last row's entry has no Time attribute, unlike the ones Entry
    // writes.
    const Case cases[] = {
        {"<Message><Business ID=\"B1\" Result=\"FAILURE\"/><ErrorList/></Message>", QELERR_OK, false},
        {"<Message><Business ID=\"B1\" Result=\"SUCCESS\"/></Message>", QELERR_OK, true},
        {"<Message><Business ID=\"B2\" Result=\"FAILURE\"/><ErrorList/></Message>", QELERR_BUSINESS_ID_MISMATCH, false},
        {"<Message><Business ID=\"B1\" Result=\"FAILURE\"/></Message>", QELERR_BAD_DOCUMENT, false},
        {"<Message><Business ID=\"B1\" Result=\"FAILURE\"/><ErrorList><ErrInfo ComName=\"A\" ErrCode=\"1\"/>"
         "</ErrorList></Message>", QELERR_BAD_DOCUMENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TiXmlDocument document;
        document.Parse(c.text);
        // Starting from the opposite of the expected value makes the test fail if CheckReport
        // leaves the flag unwritten, on its error returns as well.
        bool success = !c.success;
        EXPECT_RESULT(c.result, qel::CheckReport(document, "B1", success));
        EXPECT_EQ(c.success, success);
    }
}

// The size a document's report text takes is counted as TinyXML's printer writes it,
// for every kind of node and nesting; a copy prints the same.
TEST(ComErrDocument, PrintedSizesAreThePrintersAndCopiesPrintTheSame) {
    // Unlike Print, this keeps the printer's default line breaks and indentation, so the sizes
    // compared below depend on how deep each node lies.
    auto printed = [](const TiXmlDocument& document) {
        TiXmlPrinter printer;
        document.Accept(&printer);
        return std::string(printer.Str());
    };
    // Between them the texts hold entities, a control character reference, an attribute that needs
    // single quotes, CDATA, a comment, an unknown node, mixed content and deep nesting, since each
    // is printed by rules of its own.
    const char* const texts[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Business ID=\"B1\" Result=\"FAILURE\"/>"
        "<ErrorList><ErrInfo ComName=\"a&amp;b\" ErrCode=\"1\" Time=\"\">x &lt; y &quot;q&apos; &#x1;</ErrInfo>"
        "<ErrInfo ComName='say \"hi\"' ErrCode=\"2\" Time=\"\"/><ErrInfo ComName=\"c\" ErrCode=\"3\" Time=\"\">"
        "<![CDATA[  spaced  ]]></ErrInfo></ErrorList></Message>",
        "<?xml version=\"1.1\"?><!--note--><Message><ErrorList/>mixed<b>text<c/></b><!DOCTYPE x><x a=\"\"/></Message>",
        "<?xml encoding=\"UTF-8\" standalone=\"yes\"?><Message><ErrorList>only text</ErrorList><d><e><f>deep</f></e></d></Message>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TiXmlDocument document;
        document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(document.Error());
        EXPECT_EQ(printed(document).size(), qel::PrintedSize(document, 0));
        EXPECT_GT(qel::PrintedSize(document, 0, 10), 10u);  // counting stops past the cap
        std::unique_ptr<TiXmlDocument> copy = qel::CopyDocument(document);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(printed(document), printed(*copy));
    }
    // A recorded document and its errors, one by one.
    std::unique_ptr<TiXmlDocument> document = test::NewDocument("B1", ErrorEntry{"A", 1, " a  b ", kTime, 5});
    ASSERT_NE(nullptr, document);
    ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", 2, "b & <b>", kTime, 6}));
    qel::DocumentSize size;
    ASSERT_TRUE(qel::MeasureDocument(*document, size));
    EXPECT_EQ(printed(*document).size(), size.printed);
    size_t errors = 0;
    for (const TiXmlElement* info = document->FirstChildElement("Message")->FirstChildElement("ErrorList")
                                        ->FirstChildElement("ErrInfo");
         info != nullptr; info = info->NextSiblingElement("ErrInfo")) {
        // The entries' own sizes are summed to check the errors total, which therefore leaves out
        // the declaration, the Business element and the list's own tags.
        errors += qel::ErrInfoSize(*info);
    }
    EXPECT_EQ(errors, size.errors);
    std::unique_ptr<TiXmlDocument> copy = qel::CopyDocument(*document);
    _COMERRSTACK_ stack;
    // Both entries carry the same time text, so the differing values 6 and 5 can come only from
    // what was stored with the elements, not from parsing the text.
    ASSERT_RESULT(QELERR_OK, qel::XmlToStack(*copy, stack));
    EXPECT_EQ(6, stack.entries[0].timestamp);  // the time each was made from, copied too
    EXPECT_EQ(5, stack.entries[1].timestamp);
}

// A new entry knows how long it prints from its fields' lengths: as the printer's
// count of it at an error's nesting, after a change of its time and in a copy too.
TEST(ComErrDocument, EntriesKnowTheirPrintedSize) {
    struct Case {
        const char* name;
        const char* text;
        const char* time;
    };
    // The cases keep bare pointers, so this string has to be declared before them and outlive the
    // loop.
    const std::string long_text(3000, 'z');
    const Case cases[] = {
        {"A", "plain", kTime},
        {"A", "", kTime},                                   // an empty text
        {"A", "  spaced  out ", kTime},                     // kept as CDATA
        {"A", " ]]> in a CDATA end ", kTime},               // not CDATA: escaped
        {"a&b", "x < y \"q\" 'a' \x01 \x1f", ""},          // escapes, references, no time
        {"say \"hi\"", "\xe4\xb8\xad", kTime},           // quotes in a name, UTF-8
        {"", long_text.c_str(), kTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.text + "|" + c.time);
        std::unique_ptr<TiXmlElement> info = qel::PrepareErrInfo(ErrorEntry{c.name, -12, c.text, c.time, 1});
        ASSERT_NE(nullptr, info);
        // The depth is 2 because an error sits inside ErrorList, which sits inside Message; the
        // indentation at that depth is part of the size.
        EXPECT_EQ(qel::PrintedSize(*info, 2), qel::ErrInfoSize(*info));
        // A filled time is emptied and an empty one filled, so the remembered size has to shrink
        // in some cases and grow in another.
        ASSERT_TRUE(qel::RetimeErrInfo(*info, c.time[0] != '\0' ? "" : kTime, 2));
        EXPECT_EQ(qel::PrintedSize(*info, 2), qel::ErrInfoSize(*info));
        std::unique_ptr<TiXmlDocument> document = qel::MakeComErrXml("B1", info);
        ASSERT_NE(nullptr, document);
        // The copy is checked as well because a copied entry must still answer with the right size
        // after the original was retimed and put into a document.
        std::unique_ptr<TiXmlDocument> copy = qel::CopyDocument(*document);
        ASSERT_NE(nullptr, copy);
        const TiXmlElement& copied = *copy->FirstChildElement("Message")->FirstChildElement("ErrorList")
                                          ->FirstChildElement("ErrInfo");
        EXPECT_EQ(qel::PrintedSize(copied, 2), qel::ErrInfoSize(copied));
    }
}

// Placing through the index gives what the walk gives, document for document and size
// for size: on a recorded document, on a copy of one (indexed anew), on a caller's
// empty list, and on a stack's document with two entries of one component (which the
// index leaves to the walk).
TEST(ComErrDocument, PlacingThroughTheIndexIsPlacingByTheWalk) {
    // Takes any node, not just a document, because the removed elements are printed with it too.
    auto printed = [](const TiXmlNode& document) {
        TiXmlPrinter printer;
        document.Accept(&printer);
        return std::string(printer.Str());
    };
    _COMERRSTACK_ stack{};
    stack.count = 3;
    for (int i = 0; i < 3; ++i) {
        std::strcpy(stack.entries[i].business_id, "B1");
        // Gives the names c0, c1 and c0, the repeated component that the index must decline. The
        // temporary string lives until strcpy has returned.
        std::strcpy(stack.entries[i].com_name, i == 2 ? "c0" : ("c" + std::to_string(i)).c_str());
        std::strcpy(stack.entries[i].error_msg, "from the stack");
    }
    // The maker is called twice for each start, giving two equal but separate documents, one for
    // each way of placing. The flag is the answer expected from the index's Build.
    struct Start {
        const char* what;
        std::function<std::unique_ptr<TiXmlDocument>()> make;
        bool indexed;
    };
    const Start starts[] = {
        {"recorded", [] { return test::NewDocument("B1", ErrorEntry{"c3", 1, "first", kTime, 1}); }, true},
        {"caller's empty list",
         [] {
             // The parse result is not looked at here; a failure would leave the pointer null,
             // which the checks in the loop catch.
             std::unique_ptr<TiXmlDocument> document;
             qel::DocumentSize size;
             qel::ParseReportText(Document("").c_str(), document, size);
             return document;
         },
         true},
        {"stack with a component twice",
         [&] {
             // The lambda holds the stack by reference, so the stack must outlive the list of
             // starts.
             auto document = std::make_unique<TiXmlDocument>();
             return qel::StackToXml(stack, *document) == QELERR_OK ? std::move(document) : nullptr;
         },
         false},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        std::unique_ptr<TiXmlDocument> walked = start.make();
        std::unique_ptr<TiXmlDocument> indexed = start.make();
        ASSERT_NE(nullptr, walked);
        ASSERT_NE(nullptr, indexed);
        qel::DocumentSize walked_size;
        qel::DocumentSize indexed_size;
        ASSERT_TRUE(qel::MeasureDocument(*walked, walked_size));
        ASSERT_TRUE(qel::MeasureDocument(*indexed, indexed_size));
        qel::ErrorIndex index;
        // When Build declines, the same index is still passed to the placing calls below, which
        // must then give the walk's results all the same.
        EXPECT_EQ(start.indexed, index.Build(*indexed));
        unsigned state = 7;
        for (int step = 0; step < 300; ++step) {
            // A fixed seed and wrapping unsigned arithmetic give the same names on each run, so a
            // failing step can be repeated. The first step gives 3429651764, and so the name c13.
            state = state * 1103515245u + 12345u;
            // With 24 names over 300 steps, at least 276 steps meet a name used before, so
            // replacing is tested far more than adding. The shift drops the lowest bits, which
            // repeat after a few steps in such a generator.
            std::string name = "c" + std::to_string((state >> 8) % 24);
            std::string text = step % 7 == 0 ? " spaced  text " : "text & <" + std::to_string(step) + ">";
            ErrorEntry error{name.c_str(), step, text.c_str(), kTime, step};
            // Each document needs an element of its own, so the same error is prepared twice.
            std::unique_ptr<TiXmlElement> by_walk = qel::PrepareErrInfo(error);
            std::unique_ptr<TiXmlElement> by_index = qel::PrepareErrInfo(error);
            ASSERT_NE(nullptr, by_walk);
            ASSERT_NE(nullptr, by_index);
            // Made anew in each step, so whatever a placing puts out is compared without leftovers
            // from the step before.
            TiXmlElement walked_out("removed");
            TiXmlElement indexed_out("removed");
            ASSERT_RESULT(QELERR_OK, qel::PlaceErrInfoWithin(*walked, walked_size, by_walk,
                                                             qel::ErrInfoSize(*by_walk), walked_out));
            ASSERT_RESULT(QELERR_OK, qel::PlaceErrInfoWithin(*indexed, indexed_size, index, by_index,
                                                             qel::ErrInfoSize(*by_index), indexed_out));
            ASSERT_EQ(printed(*walked), printed(*indexed)) << "step " << step;
            ASSERT_EQ(printed(walked_out), printed(indexed_out)) << "step " << step;
            ASSERT_EQ(walked_size.printed, indexed_size.printed);
            ASSERT_EQ(walked_size.errors, indexed_size.errors);
            // The two running sizes could agree and both be wrong, so one is also held against the
            // length of a fresh print.
            ASSERT_EQ(printed(*indexed).size(), indexed_size.printed);
            if (step == 150) {  // carried on in a copy, indexed anew
                // The assignment destroys the document the index was built on, so the index has to
                // be built again before the next placing.
                indexed = qel::CopyDocument(*indexed);
                ASSERT_NE(nullptr, indexed);
                bool built = index.Build(*indexed);  // the stack's twice-held component may be gone by now
                // For the start with a repeated component either answer is allowed here, since it
                // depends on whether an error for c0 has been placed by this step.
                if (start.indexed) {
                    EXPECT_TRUE(built);
                }
            }
        }
    }
}

// The stack read takes a recorded entry's fields in place, with their lengths, and a
// parsed one's by name: both give the same record, byte for byte, for fields around
// the word size, cut at the field's end, and converted to the caller's encoding; in a
// copy of the recorded document too.
TEST(ComErrDocument, StackReadsOfRecordedAndParsedEntriesAgree) {
    const std::string long_text(300, 'y');
    const std::string long_name(40, 'n');
    const std::string cut_inside(254, 'u');  // its last character cannot fit whole
    const std::string mixed = cut_inside + "\xe4\xb8\xad";
    // Lengths of 7, 8, 9 and 17 lie on both sides of an eight-byte word, where a copy made in
    // whole words would go wrong at its ends.
    const char* const texts[] = {"", "1234567", "12345678", "123456789", "1234567890abcdef1",
                                 long_text.c_str(), "\xe4\xb8\xad\xe6\x96\x87", mixed.c_str()};
    const char* const names[] = {"c", "comp1234", "component", long_name.c_str(), "\xe4\xb8\xad"};
    std::unique_ptr<TiXmlDocument> recorded = test::NewDocument("B1", ErrorEntry{"first", 1, "x", kTime, 1});
    ASSERT_NE(nullptr, recorded);
    int code = 0;
    std::vector<std::pair<std::string, std::string>> newest_first;  // name and text
    for (const char* text : texts) {
        for (const char* name : names) {
            // The number keeps the names apart; without it a repeated name would replace its
            // earlier entry and the list would not grow to 40 beside the first one.
            std::string unique = std::string(name) + std::to_string(code);
            ASSERT_RESULT(QELERR_OK, test::PlaceError(*recorded, ErrorEntry{unique.c_str(), code++, text, kTime, 1}));
            // Inserting at the front mirrors the document's order: the entry with code 39 ends at
            // index 0 and the one with code 0 at index 39.
            newest_first.insert(newest_first.begin(), {unique, text});
        }
    }
    // An ASCII field as the caller reads it: the text's first bytes, as many as fit.
    auto ascii_field = [](const std::string& text, size_t size) {
        // An empty result means there is nothing to compare directly, either because the text is
        // empty or because it is not ASCII and is converted on the way. Such fields are still
        // covered by the byte comparison of the records.
        bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        return ascii ? text.substr(0, size - 1) : std::string();
    };
    TiXmlDocument parsed;
    parsed.Parse(Print(*recorded).c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(parsed.Error());
    std::unique_ptr<TiXmlDocument> copy = qel::CopyDocument(*recorded);
    ASSERT_NE(nullptr, copy);
    // Ten entries a record: the read is repeated on lists cut to each ten.
    for (size_t first = 0; first < static_cast<size_t>(code); first += QELERR_STACK_MAX_ENTRIES) {
        SCOPED_TRACE(first);
        auto read = [&](const TiXmlDocument& document, _COMERRSTACK_& stack) {
            // Entries are removed from a copy, so the source document keeps its full list for the
            // next round.
            std::unique_ptr<TiXmlDocument> cut = qel::CopyDocument(document);
            TiXmlElement* list = cut->FirstChildElement("Message")->FirstChildElement("ErrorList");
            // Dropping the newest entries brings the next ten to the front. In the last round 30
            // are dropped and 11 remain; the record takes ten, so the very first error, which
            // newest_first does not hold, is never looked up.
            for (size_t i = 0; i < first; ++i) list->RemoveChild(list->FirstChild());
            // All three records start from the same non-zero pattern, so a byte that one read
            // writes and another skips shows up in the comparison.
            std::memset(&stack, 0xA5, sizeof stack);
            EXPECT_RESULT(QELERR_OK, qel::XmlToStack(*cut, stack));
        };
        _COMERRSTACK_ from_recorded, from_parsed, from_copy;
        read(*recorded, from_recorded);
        read(parsed, from_parsed);
        read(*copy, from_copy);
        // The parsed entries' times come from their texts, the recorded ones' from their values.
        for (int i = 0; i < from_parsed.count; ++i) {
            EXPECT_NE(0, from_parsed.entries[i].timestamp);
            // The recorded entries hold the time value 1, while the parsed ones get theirs from
            // the text. This known difference is levelled out so that the rest can be compared as
            // raw bytes.
            from_parsed.entries[i].timestamp = from_recorded.entries[i].timestamp;
        }
        for (int i = 0; i < from_recorded.count; ++i) {
            const _COMERRENTRY_& entry = from_recorded.entries[i];
            const auto& [name, text] = newest_first[first + i];
            EXPECT_STREQ("B1", entry.business_id);
            if (!ascii_field(name, sizeof entry.com_name).empty()) {
                EXPECT_EQ(ascii_field(name, sizeof entry.com_name), entry.com_name);
            }
            if (!ascii_field(text, sizeof entry.error_msg).empty()) {
                EXPECT_EQ(ascii_field(text, sizeof entry.error_msg), entry.error_msg);
            }
        }
        // The whole record is compared, including the bytes behind each string's end, so both ways
        // of reading must also treat the unused part of a field alike.
        EXPECT_EQ(0, std::memcmp(&from_recorded, &from_parsed, sizeof from_recorded));
        EXPECT_EQ(0, std::memcmp(&from_recorded, &from_copy, sizeof from_recorded));
    }
}

TEST(ComErrDocument, StacksGoToDocumentsAndBack) {
    _COMERRSTACK_ stack;
    // Zeroing ends each string field and leaves the fields not set below, such as the second
    // message and its time, empty or zero.
    std::memset(&stack, 0, sizeof stack);
    stack.count = 2;
    std::strcpy(stack.entries[0].business_id, "B1");
    std::strcpy(stack.entries[1].business_id, "B1");
    std::strcpy(stack.entries[0].com_name, "\xd6\xd0\xce\xc4");  // GBK
    std::strcpy(stack.entries[1].com_name, "Net");
    std::strcpy(stack.entries[0].error_msg, "first");
    stack.entries[0].error_code = 7;
    stack.entries[1].error_code = -1;
    stack.entries[0].timestamp = 1600000000;

    TiXmlDocument document;
    ASSERT_RESULT(QELERR_OK, qel::StackToXml(stack, document));
    // The record's name is in GBK but the document is in UTF-8: the bytes D6 D0 CE C4 must appear
    // as E4 B8 AD E6 96 87.
    EXPECT_NE(std::string::npos, Print(document).find("ComName=\"\xe4\xb8\xad\xe6\x96\x87\" ErrCode=\"7\""));

    _COMERRSTACK_ back;
    ASSERT_RESULT(QELERR_OK, qel::XmlToStack(document, back));
    ASSERT_EQ(2, back.count);
    // The entries come back in their old places, so neither direction reverses the list, and the
    // name is in GBK again.
    EXPECT_STREQ("\xd6\xd0\xce\xc4", back.entries[0].com_name);
    EXPECT_STREQ("first", back.entries[0].error_msg);
    EXPECT_EQ(1600000000, back.entries[0].timestamp);
    EXPECT_EQ(-1, back.entries[1].error_code);
    EXPECT_STREQ("B1", back.entries[1].business_id);

    stack.count = 11;  // cut to the record's ten entries
    EXPECT_EQ(QELERR_STACK_MAX_ENTRIES, qel::StackEntryCount(stack));
    TiXmlDocument broken;
    // This entry has neither a ComName nor a Time, so the read must fail and not return a record
    // with gaps.
    broken.Parse("<Message><Business ID=\"B1\" Result=\"FAILURE\"/><ErrorList><ErrInfo ErrCode=\"1\"/></ErrorList></Message>");
    EXPECT_RESULT(QELERR_BAD_DOCUMENT, qel::XmlToStack(broken, back));
}

}  // namespace
