// The report-text printer against TinyXML's own printer, from the outside: every
// document shape the library can hold, built node by node, read from a caller's text
// or recorded, is built again as a TinyXML document of the same nodes, and both
// printers must write the same bytes; every node's measured size is what it prints.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qelerror.h"
#include "qelerror/comerr_document.h"
#include "qelerror/document_printer.h"
#include "support/document_steps.h"
#include "support/library_events.h"
#include "support/linked_library.h"
#include "support/results.h"
#include "support/tinyxml_mirror.h"

namespace {

// Prints into an empty string, with `expected` handed on as the printer's size estimate.
std::string OurText(const qel::Node& node, size_t expected = 0) {
    std::string text;
    qel::PrintDocument(node, text, expected);
    return text;
}

// Prints the node three times, with an estimate of 0, of 1 and of three times the true length, so
// both a buffer that must grow and one that is too large are compared with TinyXML's bytes.
void ExpectSamePrint(const qel::Node& node, const std::string& what) {
    std::string theirs = test::TinyXmlPrint(node);
    EXPECT_EQ(theirs, OurText(node)) << what;
    // A wrong estimate changes nothing but the buffer's first size.
    EXPECT_EQ(theirs, OurText(node, 1)) << what;
    EXPECT_EQ(theirs, OurText(node, theirs.size() * 3)) << what;
}

// Takes the document non-const because Measure works on the document itself. A failed ASSERT_TRUE
// leaves only this helper: the caller goes on with its next check.
void ExpectSameDocumentPrint(qel::Document& document, const std::string& what) {
    ExpectSamePrint(document.root(), what);
    ASSERT_TRUE(qel::Measure(document));
    EXPECT_EQ(test::TinyXmlPrint(document.root()).size(), document.printed) << what;
    // document.errors must be the sum over the list's direct children that are ErrInfo entries;
    // other children don't count, and without a list the sum is 0.
    size_t errors = 0;
    if (const qel::Node* list = document.list()) {
        for (const qel::Node* node = list->first; node != nullptr; node = node->next) {
            if (node->IsErrInfo()) errors += node->printed;
        }
    }
    EXPECT_EQ(errors, document.errors) << what;
}

// Builds random documents of every node kind, with values drawn from the bytes that
// printing treats specially.
class DocumentMaker {
public:
    // The seed alone fixes the document: std::mt19937 yields the same numbers on every platform.
    // Adding, dropping or reordering a draw changes what a seed builds.
    explicit DocumentMaker(uint32_t seed) : random_(seed) {}

    std::unique_ptr<qel::Document> Make() {
        auto document = std::make_unique<qel::Document>();
        // Set before anything else, since Arena(), and through it Keep and NewNode, go through
        // document_.
        document_ = document.get();
        if (Chance(2)) {
            qel::Declaration* declaration = Arena().New<qel::Declaration>();
            // An empty value comes up one time in four here and one in three for the encoding;
            // standalone is empty half the time, else "yes" or "no" equally often.
            declaration->value = Keep(Chance(4) ? "" : "1.0");
            declaration->encoding = Keep(Chance(3) ? "" : "utf-8");
            declaration->standalone = Keep(Chance(2) ? "" : (Chance(2) ? "yes" : "no"));
            qel::Append(document->root(), *declaration);
        }
        int top = Below(4);
        for (int i = 0; i < top; ++i) Leaf(document->root());
        Element(document->root(), 0);
        if (Chance(3)) Leaf(document->root());
        // Runs after the last node is in place, so the list is looked for in the finished tree.
        document->FindList();
        return document;
    }

private:
    qel::Arena& Arena() { return document_->arena(); }
    qel::Text Keep(const std::string& bytes) { return Arena().Keep(bytes); }
    bool Chance(int one_in) { return Below(one_in) == 0; }
    // The remainder is taken unsigned, before the cast, so a draw past INT_MAX can't turn
    // negative: Below(4) gives 0 to 3. The bound must be positive, as 0 would divide by zero.
    int Below(int bound) { return static_cast<int>(random_() % static_cast<uint32_t>(bound)); }

    // Joins up to seven pieces; none gives an empty value. Neighbours can form sequences that no
    // piece holds, such as "&#x" + "0123456789" + ";".
    std::string Value() {
        // TinyXML copies "&#x" up to the next ';' unescaped but prints any other '&' as "&amp;",
        // hence the whole, cut and decimal forms. The NUL is built with a count because the
        // literal "\0" would give an empty string.
        static const std::vector<std::string> kPieces = {
            "a",      "Abc",  " ",    "&",    "<",      ">",    "\"",        "'",    "&amp;", "&#x41;",
            "&#x",    "&#",   "\t",   "\n",   "\r",     "\x01", "\x1f",      "\x7f", "\xc3\xa9", "\xe4\xb8\xad",
            "]]>",    "--",   ";",    "x=1",  "0123456789", std::string(1, '\0')};
        std::string value;
        int pieces = Below(8);
        for (int i = 0; i < pieces; ++i) value += kPieces[static_cast<size_t>(Below(static_cast<int>(kPieces.size())))];
        return value;
    }
    // Comments, unknown nodes and CDATA sections hold no NUL.
    std::string Plain() {
        std::string value = Value();
        value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
        return value;
    }

    // Message, ErrInfo and ErrorList can turn up at any depth, so the names also occur where a
    // report wouldn't have them. The bound passed to Below must match the array's six names.
    std::string Name() {
        static const char* const kNames[] = {"Message", "ErrInfo", "a", "x:y", "Long_Element-Name.1", "ErrorList"};
        return kNames[Below(6)];
    }

    // The node comes back unlinked; the caller appends it.
    qel::Node* NewNode(qel::NodeKind kind, const std::string& value) {
        qel::Node* node = Arena().New<qel::Node>();
        node->kind = kind;
        node->value = Keep(value);
        return node;
    }

    // A comment, an unknown node, a CDATA section or a plain text.
    void Leaf(qel::Node& parent) {
        // Only the text case draws from Value() and so may hold a NUL; the others go through
        // Plain().
        switch (Below(4)) {
            case 0: qel::Append(parent, *NewNode(qel::NodeKind::kComment, Plain())); break;
            case 1: qel::Append(parent, *NewNode(qel::NodeKind::kUnknown, "!DOCTYPE " + Plain())); break;
            case 2: qel::Append(parent, *NewNode(qel::NodeKind::kCData, Plain())); break;
            default: qel::Append(parent, *NewNode(qel::NodeKind::kText, Value()));
        }
    }

    // Recurses with depth + 1 from the last case only. The root element has depth 0 and elements
    // at depth 5 stay empty, so at most six elements nest.
    void Element(qel::Node& parent, int depth) {
        qel::Node* element = NewNode(qel::NodeKind::kElement, Name());
        qel::Append(parent, *element);
        int attributes = Below(4);
        // Points at the link to fill next, first the element's own and then each attribute's, so
        // attributes keep their order and the first needs no special case.
        qel::Attribute** tail = &element->attributes;
        for (int i = 0; i < attributes; ++i) {
            qel::Attribute* attribute = Arena().New<qel::Attribute>();
            // The number keeps names distinct within an element; one in four also carries
            // characters that need escaping in a name.
            attribute->name = Keep("n" + std::to_string(i) + (Chance(4) ? "&'" : ""));
            attribute->value = Keep(Value());
            *tail = attribute;
            tail = &attribute->next;
        }
        // At depth 5 nothing is drawn and the element stays empty. Above it, cases 0 to 3 come up
        // one time in six each, and the default takes the remaining two values.
        switch (depth >= 5 ? 0 : Below(6)) {
            case 0:  // empty
                break;
            case 1:  // one text, printed on the element's line
                qel::Append(*element, *NewNode(qel::NodeKind::kText, Value()));
                break;
            case 2:  // one leaf of any kind
                Leaf(*element);
                break;
            case 3: {  // the library's own entries among others
                // The bound is drawn again at each test: the first pass always runs, a second
                // follows two times in three and a third after that one time in three, so there
                // are one to three records.
                for (int i = 0; i < 1 + Below(3); ++i) {
                    std::string name = Value();
                    // The entry takes C strings, which a NUL would cut short.
                    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
                    std::string text = Plain();
                    // Codes run from -1000 to 999, so negative ones are printed too.
                    qel::Record* record = qel::NewRecord(qel::ErrorEntry{name.c_str(), Below(2000) - 1000, text.c_str(),
                                                                         Chance(3) ? "" : "2021-02-03 04:05:06", 1});
                    // ASSERT_NE returns from the function it stands in, which works only where
                    // that returns void.
                    ASSERT_NE(nullptr, record);
                    qel::Append(*element, *record);
                    if (Chance(2)) Leaf(*element);
                }
                break;
            }
            default: {  // several children, elements among them
                int children = 1 + Below(4);
                for (int i = 0; i < children; ++i) {
                    if (Chance(2)) {
                        Element(*element, depth + 1);
                    } else {
                        Leaf(*element);
                    }
                }
            }
        }
    }

    std::mt19937 random_;
    qel::Document* document_ = nullptr;
};

// Records stand only in a document's ErrorList (which frees them): the others go.
void KeepRecordsInTheList(qel::Document& document);

TEST(DocumentPrinter, GeneratedDocumentsOfEveryShapePrintAsTinyXmlPrintsThem) {
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::unique_ptr<qel::Document> document = DocumentMaker(seed).Make();
        // This comes before KeepRecordsInTheList, while records still stand under elements of any
        // name.
        ExpectSamePrint(document->root(), "seed " + std::to_string(seed));
        // A node inside a document prints from nesting 0, as TinyXML's printer does.
        if (const qel::Node* root = document->root().FirstChildElement("Message")) {
            ExpectSamePrint(*root, "root, seed " + std::to_string(seed));
        }
        // Sizes are measured as printed where records stand where they can: at an
        // error's nesting.
        KeepRecordsInTheList(*document);
        ExpectSameDocumentPrint(*document, "measured, seed " + std::to_string(seed));
        // Stops at the first seed that fails, as its name in the message is enough to build that
        // document again.
        if (HasFailure()) break;
    }
}

// Walks the tree with its own stack instead of recursion. Only children of the list node keep
// their records.
void KeepRecordsInTheList(qel::Document& document) {
    // Records elsewhere than the list are freed here, unlinked first.
    std::vector<qel::Node*> stack = {&document.root()};
    while (!stack.empty()) {
        qel::Node* node = stack.back();
        stack.pop_back();
        for (qel::Node* child = node->first; child != nullptr;) {
            // Read before the child may be unlinked and freed, after which its links can't be
            // used.
            qel::Node* next = child->next;
            // In a document without a list, list() is null and equals no node, so every record
            // goes.
            if (child->kind == qel::NodeKind::kRecord && node != document.list()) {
                qel::Unlink(*child);
                qel::FreeRecords(child);
            } else {
                stack.push_back(child);
            }
            child = next;
        }
    }
}

TEST(DocumentPrinter, CallerTextsPrintAsTinyXmlPrintsWhatWasRead) {
    // What is compared is the two prints, not print and input: "&amp;#x41;" is read as the
    // characters "&#x41;", which TinyXML then prints unescaped.
    const char* const kTexts[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Business ID=\"B\" Result=\"SUCCESS\" /><ErrorList /></Message>",
        "<?xml version='1.0' standalone='yes'?><!-- a comment --><!DOCTYPE Message><Message a='say \"hi\"' b=\"it's\"/>",
        "<a>&amp;#x41; &#x41; &lt;&gt; &quot;&apos;</a>",
        "<a>one<b/>two<![CDATA[ <raw> & ]]></a>",
        "<a><![CDATA[only cdata]]></a>",
        "<a><b><c><d>deep</d></c></b><e x=\"&#x9;&#xA;tab\"/></a>",
        "<a>\xc3\xa9\xe4\xb8\xad &#x1F600;</a>",
        "<a>  spaces   kept  </a>",
        "<a>   </a>",
        "<a><!--c--></a>",
        "<a>&#0;nul</a>",
    };
    for (const char* text : kTexts) {
        std::unique_ptr<qel::Document> document = test::Read(text);
        ASSERT_NE(nullptr, document) << text;
        ExpectSameDocumentPrint(*document, text);
    }
}

TEST(DocumentPrinter, TheLibrarysDocumentsPrintAsTinyXmlPrintsThem) {
    const char kTime[] = "2021-02-03 04:05:06";
    std::unique_ptr<qel::Document> document =
        test::NewDocument("B&1", qel::ErrorEntry{"A<", 1, "text with \"quotes\" & \x01 bytes", kTime});
    ASSERT_NE(nullptr, document);
    ExpectSameDocumentPrint(*document, "one entry");
    // Codes run from 0 down to -9; odd rounds place an empty text, even ones a text with outer
    // spaces.
    for (int i = 0; i < 10; ++i) {
        std::string name = "Com" + std::to_string(i);
        ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, qel::ErrorEntry{name.c_str(), -i, i % 2 ? "" : "  spaced  ", kTime}));
    }
    ExpectSameDocumentPrint(*document, "eleven entries, empty and spaced texts");

    // A caller's report as the library stores it, then with the library's entries in it.
    const std::string report =
        "<!-- before --><Message><Business ID=\"P\" Result=\"FAILURE\" /><ErrorList>"
        "<ErrInfo ComName=\"c'1\" ErrCode=\"7\" Time=\"2021-02-03 04:05:06\">a &amp; b<![CDATA[x]]></ErrInfo>"
        "</ErrorList></Message>";
    std::unique_ptr<qel::Document> read = test::Read(report);
    ASSERT_NE(nullptr, read);
    ExpectSameDocumentPrint(*read, "a caller's report");
    ASSERT_RESULT(QELERR_OK, test::PlaceError(*read, qel::ErrorEntry{"Mine", 3, "<new>", kTime}));
    // Checked before ExpectSameDocumentPrint measures again: PlaceError itself must have kept the
    // size current, which a new Measure would hide.
    EXPECT_EQ(test::TinyXmlPrint(read->root()).size(), read->printed);
    ExpectSameDocumentPrint(*read, "a caller's report with an entry of the library's");
}

class DocumentPrinterExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::AttachLinkedLibrary(); }
    // The recorded error outlives a test, so it is cleared for the next one.
    void TearDown() override { QelErr_ClearComponentError(); }
};

TEST_F(DocumentPrinterExport, AReportReadBackIsTinyXmlsPrintOfWhatWasStored) {
    const std::string report =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- before --><Message><Business ID=\"P\" Result=\"FAILURE\" />"
        "<ErrorList><ErrInfo ComName=\"c'1\" ErrCode=\"7\" Time=\"2021-02-03 04:05:06\">a &amp; b</ErrInfo>"
        "<Other x='\"'><![CDATA[x]]></Other></ErrorList></Message>";
    // A separate copy, read straight from the same text, gives the expected print; the library's
    // stored document is reached only through its exported calls.
    std::unique_ptr<qel::Document> read = test::Read(report);
    ASSERT_NE(nullptr, read);
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("P"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(test::TinyXmlPrint(read->root()), GetComponentErrorXml());

    // And after the library put its own entry in front: TinyXML reads the text back
    // and prints it again as it is.
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Mine", 3, "%s", "<new> & \"quoted\""));
    std::string text = GetComponentErrorXml();
    TiXmlDocument reparsed;
    // The encoding is given outright, so it doesn't hang on the declaration in the text.
    reparsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(reparsed.Error()) << text;
    TiXmlPrinter printer;
    reparsed.Accept(&printer);
    // Holds only for texts without runs of white space, which TinyXML's parser folds by default;
    // the entries here have single spaces.
    EXPECT_EQ(printer.Str(), text);
}

}  // namespace
