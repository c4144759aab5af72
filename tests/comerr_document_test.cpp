// The component error document on its own: building, inserting, a caller's report
// read and checked, and the stack record to and from a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "qelerror/comerr_document.h"
#include "support/document_steps.h"
#include "support/results.h"
#include "support/tinyxml_mirror.h"

namespace {

using qel::ErrorEntry;

// Checks the error document through its printed text, its counted sizes and the stack records read
// from it. The helpers below build the expected text, with one fixed time so that whole documents
// can be compared as strings. Early tests cover placing errors and accepting a caller's report;
// the middle ones compare counted sizes with real printer output and indexed placing with the
// plain walk. The last ones turn documents into fixed-size records and back, where the list order,
// newest first, becomes the order of the entries.
const char kTime[] = "2021-02-03 04:05:06";

// The document on one line, as TinyXML's printer streams the same nodes.
std::string Print(const qel::Document& document) { return test::TinyXmlPrint(document.root(), true); }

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
    std::unique_ptr<qel::Document> document = test::NewDocument("B1", ErrorEntry{"A", 1, "a1", kTime});
    ASSERT_NE(nullptr, document);
    EXPECT_EQ(Document(Entry("A", 1, "a1")), Print(*document));
    EXPECT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", 2, "b2", kTime}));
    EXPECT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"A", 3, "a3", kTime}));
    EXPECT_EQ(Document(Entry("A", 3, "a3") + Entry("B", 2, "b2")), Print(*document));
    EXPECT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", -4, "b & <4>", kTime}));
    EXPECT_EQ(Document(Entry("B", -4, "b &amp; &lt;4&gt;") + Entry("A", 3, "a3")), Print(*document));

    std::unique_ptr<qel::Document> other = test::Read("<Message><Business ID=\"B1\" Result=\"FAILURE\"/></Message>");
    ASSERT_NE(nullptr, other);
    EXPECT_RESULT(QELERR_BAD_DOCUMENT, test::PlaceError(*other, ErrorEntry{"A", 1, "a", kTime}));
}

TEST(ComErrDocument, ReportTextsAreParsedWithTheDeclarationInFront) {
    struct Case {
        const char* text;
        int result;
        const char* printed;  // null when refused
    };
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
        std::unique_ptr<qel::Document> document;
        EXPECT_RESULT(c.result, qel::ParseReportText(c.text, document));
        if (c.printed == nullptr) {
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
        std::unique_ptr<qel::Document> document = test::Read(c.text);
        ASSERT_NE(nullptr, document);
        bool success = !c.success;
        EXPECT_RESULT(c.result, qel::CheckReport(*document, "B1", success));
        EXPECT_EQ(c.success, success);
    }
}

// The size a document's report text takes is counted as the printer writes it, for
// every kind of node and nesting, and kept so by every recording; a copy prints the
// same and keeps the times its entries were made from.
TEST(ComErrDocument, PrintedSizesAreKeptAndCopiesPrintTheSame) {
    const char* const texts[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Business ID=\"B1\" Result=\"FAILURE\"/>"
        "<ErrorList><ErrInfo ComName=\"a&amp;b\" ErrCode=\"1\" Time=\"\">x &lt; y &quot;q&apos; &#x1;</ErrInfo>"
        "<ErrInfo ComName='say \"hi\"' ErrCode=\"2\" Time=\"\"/><ErrInfo ComName=\"c\" ErrCode=\"3\" Time=\"\">"
        "<![CDATA[  spaced  ]]></ErrInfo></ErrorList></Message>",
        "<?xml version=\"1.1\"?><!--note--><Message><ErrorList/>mixed<b>text<c/></b><!DOCTYPE x><x a=\"\"/></Message>",
        "<?xml encoding=\"UTF-8\" standalone=\"yes\"?><Message><ErrorList>only text</ErrorList><d><e><f>deep</f></e></d></Message>",
        "<Message><ErrorList>  </ErrorList></Message>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::unique_ptr<qel::Document> document = test::Read(text);
        ASSERT_NE(nullptr, document);
        EXPECT_EQ(test::Printed(document->root()).size(), document->printed);
        std::unique_ptr<qel::Document> copy = qel::CopyDocument(*document);
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(test::Printed(document->root()), test::Printed(copy->root()));
        if (document->list() == nullptr) continue;
        // Into a list printed on one line, on lines of its own, and beside a caller's entries.
        for (int i = 0; i < 3; ++i) {
            ASSERT_RESULT(QELERR_OK, test::PlaceError(*copy, ErrorEntry{i == 2 ? "a&b" : "new", i, " t ", kTime, 5}));
            EXPECT_EQ(test::Printed(copy->root()).size(), copy->printed);
            size_t printed = copy->printed;
            size_t errors = copy->errors;
            ASSERT_TRUE(qel::Measure(*copy));
            EXPECT_EQ(printed, copy->printed);
            EXPECT_EQ(errors, copy->errors);
        }
    }
    // A recorded document and a copy of it.
    std::unique_ptr<qel::Document> document = test::NewDocument("B1", ErrorEntry{"A", 1, " a  b ", kTime, 5});
    ASSERT_NE(nullptr, document);
    ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", 2, "b & <b>", kTime, 6}));
    EXPECT_EQ(test::Printed(document->root()).size(), document->printed);
    std::unique_ptr<qel::Document> copy = qel::CopyDocument(*document);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(test::Printed(document->root()), test::Printed(copy->root()));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, qel::XmlToStack(*copy, stack));
    EXPECT_EQ(6, stack.entries[0].timestamp);  // the time each was made from, copied too
    EXPECT_EQ(5, stack.entries[1].timestamp);
}

// A new entry knows how long it prints from its fields' lengths: as the printer prints
// it at an error's nesting, after a change of its time too.
TEST(ComErrDocument, EntriesKnowTheirPrintedSize) {
    struct Case {
        const char* name;
        const char* text;
        const char* time;
        int code;
    };
    const std::string long_text(3000, 'z');
    const Case cases[] = {
        {"A", "plain", kTime, -12},
        {"A", "", kTime, -12},                                   // an empty text
        {"A", "  spaced  out ", kTime, -12},                     // spaces as they are
        {"A", " ]]> in a CDATA end ", kTime, -12},
        {"a&b", "x < y \"q\" 'a' \x01 \x1f", "", -12},          // escapes, references, no time
        {"say \"hi\"", "\xe4\xb8\xad", kTime, -12},           // quotes in a name, UTF-8
        {"", long_text.c_str(), kTime, -12},
        // codes of every count of digits where the count changes
        {"A", "c", kTime, 0}, {"A", "c", kTime, 9}, {"A", "c", kTime, 10}, {"A", "c", kTime, -1},
        {"A", "c", kTime, -10}, {"A", "c", kTime, 999999999}, {"A", "c", kTime, 1000000000},
        {"A", "c", kTime, -1000000000}, {"A", "c", kTime, INT_MAX}, {"A", "c", kTime, INT_MIN},
    };
    auto line = [](const std::string& printed) {  // the entry's line of a document
        size_t start = printed.find("        <ErrInfo");
        return printed.substr(start, printed.find("\n", start) + 1 - start);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.text + "|" + c.time + "|" + std::to_string(c.code));
        qel::Record* record = qel::NewRecord(ErrorEntry{c.name, c.code, c.text, c.time, 1});
        ASSERT_NE(nullptr, record);
        record = qel::RetimeRecord(record, c.time[0] != '\0' ? "" : kTime, 2);
        ASSERT_NE(nullptr, record);
        std::unique_ptr<qel::Document> document;
        ASSERT_RESULT(QELERR_OK, qel::MakeComErrXml("B1", record, document));
        const std::string printed = test::Printed(document->root());
        EXPECT_EQ(line(printed).size(), document->list()->first->printed);
        EXPECT_EQ(line(printed), line(test::TinyXmlPrint(document->root())));
    }
}

// Recording after recording, on a recorded document, on a caller's empty list and on
// a stack's document with two entries of one component: the list is what removing
// the component's entries and putting the new one before the first remaining ErrInfo
// gives, and the kept sizes are the printed ones; carried on in a copy midway.
TEST(ComErrDocument, RecordingsPlaceAsRemovingAndInsertingWould) {
    _COMERRSTACK_ stack{};
    stack.count = 3;
    for (int i = 0; i < 3; ++i) {
        std::strcpy(stack.entries[i].business_id, "B1");
        std::strcpy(stack.entries[i].com_name, i == 2 ? "c0" : ("c" + std::to_string(i)).c_str());
        std::strcpy(stack.entries[i].error_msg, "from the stack");
    }
    struct Start {
        const char* what;
        std::function<std::unique_ptr<qel::Document>()> make;
    };
    const Start starts[] = {
        {"recorded", [] { return test::NewDocument("B1", ErrorEntry{"c3", 1, "first", kTime, 1}); }},
        {"caller's empty list", [] { return test::Read(Document("")); }},
        {"caller's entries among other nodes",
         [] { return test::Read(Document("<!--a-->" + Entry("c1", 1, "x") + "text" + Entry("c1", 2, "y") + "<b/>")); }},
        {"stack with a component twice",
         [&] {
             std::unique_ptr<qel::Document> document;
             qel::StackToXml(stack, document);
             return document;
         }},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        std::unique_ptr<qel::Document> document = start.make();
        ASSERT_NE(nullptr, document);
        // The expected list: each node's stream print, ErrInfo or not, in order.
        std::vector<std::pair<std::string, std::string>> expected;  // component ("" for none), print
        for (const qel::Node* node = document->list()->first; node != nullptr; node = node->next) {
            std::string name;
            if (node->kind == qel::NodeKind::kRecord) name = static_cast<const qel::Record*>(node)->name();
            if (node->IsElement("ErrInfo")) name = node->FindAttribute("ComName")->value.c_str();
            expected.emplace_back(node->IsErrInfo() ? name : std::string("\x01"), test::TinyXmlPrint(*node, true));
        }
        unsigned state = 7;
        for (int step = 0; step < 300; ++step) {
            state = state * 1103515245u + 12345u;
            std::string name = "c" + std::to_string((state >> 8) % 24);
            std::string text = step % 7 == 0 ? " spaced  text " : "text & <" + std::to_string(step) + ">";
            ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{name.c_str(), step, text.c_str(), kTime, step}));
            auto same = [&](const std::pair<std::string, std::string>& item) { return item.first == name; };
            expected.erase(std::remove_if(expected.begin(), expected.end(), same), expected.end());
            auto first_info = std::find_if(expected.begin(), expected.end(),
                                           [](const std::pair<std::string, std::string>& item) { return item.first != "\x01"; });
            const qel::Node* placed = document->list()->first;
            while (placed != nullptr && !(placed->kind == qel::NodeKind::kRecord &&
                                          static_cast<const qel::Record*>(placed)->name_view() == name)) {
                placed = placed->next;
            }
            ASSERT_NE(nullptr, placed);
            expected.insert(first_info, {name, test::TinyXmlPrint(*placed, true)});
            std::string list;
            for (const qel::Node* node = document->list()->first; node != nullptr; node = node->next) {
                list += test::TinyXmlPrint(*node, true);
            }
            std::string wanted;
            for (const auto& item : expected) wanted += item.second;
            ASSERT_EQ(wanted, list) << "step " << step;
            ASSERT_EQ(test::Printed(document->root()).size(), document->printed) << "step " << step;
            if (step == 150) {  // carried on in a copy
                document = qel::CopyDocument(*document);
                ASSERT_NE(nullptr, document);
            }
        }
    }
}

// An entry to make is made in the block of its component's earlier entry that has
// room, in the new entry's place; where there is none the document is left as it was,
// for the entry to take a block of its own.
TEST(ComErrDocument, AnEntryIsMadeInItsComponentsBlock) {
    std::unique_ptr<qel::Document> document = test::NewDocument("B1", ErrorEntry{"A", 1, "a", kTime, 1});
    ASSERT_NE(nullptr, document);
    ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, ErrorEntry{"B", 2, "b", kTime, 1}));
    const std::string before = Print(*document);
    const qel::Node* block_of_a = document->list()->last;
    auto place = [&](const ErrorEntry& entry, qel::Removed& removed) {
        return qel::PlaceEntry(*document, entry, qel::MeasureEntry(entry), removed);
    };

    qel::Removed removed;
    EXPECT_EQ(qel::kRecordNeedsBlock, place(ErrorEntry{"C", 3, "c", kTime, 1}, removed));  // no earlier entry
    EXPECT_EQ(before, Print(*document));
    const std::string long_text(100, 'l');
    EXPECT_EQ(qel::kRecordNeedsBlock, place(ErrorEntry{"A", 4, long_text.c_str(), kTime, 1}, removed));  // no room
    EXPECT_EQ(before, Print(*document));

    ASSERT_RESULT(QELERR_OK, place(ErrorEntry{"A", 5, "a&5", kTime, 1}, removed));
    EXPECT_EQ(block_of_a, document->list()->first);  // in its own block, now first
    EXPECT_EQ(nullptr, removed.chain);
    EXPECT_EQ(Document(Entry("A", 5, "a&amp;5") + Entry("B", 2, "b")), Print(*document));
    EXPECT_EQ(test::Printed(document->root()).size(), document->printed);
}

// The stack read takes a recorded entry's fields in place, with their lengths, and a
// caller's one's by name: both give the same record, byte for byte, for fields around
// the word size, cut at the field's end, and converted to the caller's encoding; in a
// copy of the recorded document too.
TEST(ComErrDocument, StackReadsOfRecordedAndParsedEntriesAgree) {
    const std::string long_text(300, 'y');
    const std::string long_name(40, 'n');
    const std::string cut_inside(254, 'u');  // its last character cannot fit whole
    const std::string mixed = cut_inside + "\xe4\xb8\xad";
    const char* const texts[] = {"", "1234567", "12345678", "123456789", "1234567890abcdef1",
                                 long_text.c_str(), "\xe4\xb8\xad\xe6\x96\x87", mixed.c_str()};
    const char* const names[] = {"c", "comp1234", "component", long_name.c_str(), "\xe4\xb8\xad"};
    std::unique_ptr<qel::Document> recorded = test::NewDocument("B1", ErrorEntry{"first", 1, "x", kTime, 1});
    ASSERT_NE(nullptr, recorded);
    int code = 0;
    std::vector<std::pair<std::string, std::string>> newest_first;  // name and text
    for (const char* text : texts) {
        for (const char* name : names) {
            std::string unique = std::string(name) + std::to_string(code);
            ASSERT_RESULT(QELERR_OK, test::PlaceError(*recorded, ErrorEntry{unique.c_str(), code++, text, kTime, 1}));
            newest_first.insert(newest_first.begin(), {unique, text});
        }
    }
    // An ASCII field as the caller reads it: the text's first bytes, as many as fit.
    auto ascii_field = [](const std::string& text, size_t size) {
        bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        return ascii ? text.substr(0, size - 1) : std::string();
    };
    std::unique_ptr<qel::Document> parsed = test::Read(test::Printed(recorded->root()));
    ASSERT_NE(nullptr, parsed);
    std::unique_ptr<qel::Document> copy = qel::CopyDocument(*recorded);
    ASSERT_NE(nullptr, copy);
    // Ten entries a record: the read is repeated on lists cut to each ten.
    for (size_t first = 0; first < static_cast<size_t>(code); first += QELERR_STACK_MAX_ENTRIES) {
        SCOPED_TRACE(first);
        auto read = [&](const qel::Document& document, _COMERRSTACK_& stack) {
            std::unique_ptr<qel::Document> cut = qel::CopyDocument(document);
            qel::Node* list = cut->list();
            for (size_t i = 0; i < first; ++i) {
                qel::Node* gone = list->first;
                qel::Unlink(*gone);
                qel::FreeRecords(gone);
            }
            std::memset(&stack, 0xA5, sizeof stack);
            EXPECT_RESULT(QELERR_OK, qel::XmlToStack(*cut, stack));
        };
        _COMERRSTACK_ from_recorded, from_parsed, from_copy;
        read(*recorded, from_recorded);
        read(*parsed, from_parsed);
        read(*copy, from_copy);
        // The parsed entries' times come from their texts, the recorded ones' from their values.
        for (int i = 0; i < from_parsed.count; ++i) {
            EXPECT_NE(0, from_parsed.entries[i].timestamp);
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
        EXPECT_EQ(0, std::memcmp(&from_recorded, &from_parsed, sizeof from_recorded));
        EXPECT_EQ(0, std::memcmp(&from_recorded, &from_copy, sizeof from_recorded));
    }
}

TEST(ComErrDocument, StacksGoToDocumentsAndBack) {
    _COMERRSTACK_ stack;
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

    std::unique_ptr<qel::Document> document;
    ASSERT_RESULT(QELERR_OK, qel::StackToXml(stack, document));
    EXPECT_NE(std::string::npos, Print(*document).find("ComName=\"\xe4\xb8\xad\xe6\x96\x87\" ErrCode=\"7\""));

    _COMERRSTACK_ back;
    ASSERT_RESULT(QELERR_OK, qel::XmlToStack(*document, back));
    ASSERT_EQ(2, back.count);
    EXPECT_STREQ("\xd6\xd0\xce\xc4", back.entries[0].com_name);
    EXPECT_STREQ("first", back.entries[0].error_msg);
    EXPECT_EQ(1600000000, back.entries[0].timestamp);
    EXPECT_EQ(-1, back.entries[1].error_code);
    EXPECT_STREQ("B1", back.entries[1].business_id);

    stack.count = 11;  // cut to the record's ten entries
    EXPECT_EQ(QELERR_STACK_MAX_ENTRIES, qel::StackEntryCount(stack));
    std::unique_ptr<qel::Document> broken =
        test::Read("<Message><Business ID=\"B1\" Result=\"FAILURE\"/><ErrorList><ErrInfo ErrCode=\"1\"/></ErrorList></Message>");
    ASSERT_NE(nullptr, broken);
    EXPECT_RESULT(QELERR_BAD_DOCUMENT, qel::XmlToStack(*broken, back));
}

}  // namespace
