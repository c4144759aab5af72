// The report-text printer against TinyXML's own printer: every document shape the
// library can hold, built node by node or parsed, must print to the same bytes.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qelerror.h"
#include "qelerror/comerr_document.h"
#include "qelerror/document_printer.h"
#include "support/library_events.h"
#include "support/results.h"
#include "support/document_steps.h"
#include "support/linked_library.h"

namespace {

// Holds qel::PrintDocument to the bytes of TinyXML's printer, which serves as the reference
// throughout. Trees come from three sources: a seeded generator, parsed literal texts, and
// documents made or parsed by the library. Each goes through ExpectSamePrint, which prints it once
// with TinyXML and three times with the library's printer. The fixture at the end makes the same
// comparison on text read back through the exports, with a separately parsed copy of the report as
// the reference.
std::string TinyXmlText(const TiXmlNode& node) {
    TiXmlPrinter printer;
    node.Accept(&printer);
    return std::string(printer.CStr(), printer.Size());
}

std::string OurText(const TiXmlNode& node, size_t expected = 0) {
    std::string text;
    qel::PrintDocument(node, text, expected);
    return text;
}

// The checks are EXPECTs, so one call can report a mismatch for each of the size estimates: 0, 1
// and three times the real size.
void ExpectSamePrint(const TiXmlNode& node, const std::string& what) {
    std::string theirs = TinyXmlText(node);
    EXPECT_EQ(theirs, OurText(node)) << what;
    // A wrong estimate changes nothing but the buffer's first size.
    EXPECT_EQ(theirs, OurText(node, 1)) << what;
    EXPECT_EQ(theirs, OurText(node, theirs.size() * 3)) << what;
}

// Builds random documents of every node kind, with values drawn from the bytes that
// printing treats specially.
class DocumentMaker {
public:
    // The seed alone decides the document within one build, so the seed in a failure message is
    // enough to make the failing tree again.
    explicit DocumentMaker(uint32_t seed) : random_(seed) {}

    // Makes an optional declaration, 0 to 3 leaves, one root element and, one time in three, a
    // leaf after it. The tree owns each node linked into it, so the nodes made with new need no
    // delete.
    std::unique_ptr<TiXmlDocument> Make() {
        auto document = std::make_unique<TiXmlDocument>();
        if (Chance(2)) {
            // The standalone value is empty half of the time, and yes or no a quarter each.
            document->LinkEndChild(new TiXmlDeclaration(Chance(4) ? "" : "1.0", Chance(3) ? "" : "utf-8",
                                                        Chance(2) ? "" : (Chance(2) ? "yes" : "no")));
        }
        int top = Below(4);
        for (int i = 0; i < top; ++i) Leaf(*document);
        Element(*document, 0);
        if (Chance(3)) Leaf(*document);
        return document;
    }

private:
    bool Chance(int one_in) { return Below(one_in) == 0; }
    // Gives 0 to bound - 1, so the bound must be above zero.
    int Below(int bound) { return static_cast<int>(random_() % static_cast<uint32_t>(bound)); }

    // Joins 0 to 7 pieces, so an empty value is possible. Neighbours can form sequences that no
    // single piece holds: "&#x", "a" and ";" in a row give "&#xa;", which looks like a character
    // reference to the printer.
    std::string Value() {
        static const std::vector<std::string> kPieces = {
            "a",      "Abc",  " ",    "&",    "<",      ">",    "\"",        "'",    "&amp;", "&#x41;",
            "&#x",    "&#",   "\t",   "\n",   "\r",     "\x01", "\x1f",      "\x7f", "\xc3\xa9", "\xe4\xb8\xad",
            "]]>",    "--",   ";",    "x=1",  "0123456789"};
        std::string value;
        int pieces = Below(8);
        for (int i = 0; i < pieces; ++i) value += kPieces[static_cast<size_t>(Below(static_cast<int>(kPieces.size())))];
        return value;
    }

    std::string Name() {
        static const char* const kNames[] = {"Message", "ErrInfo", "a", "x:y", "Long_Element-Name.1"};
        // The bound must equal the number of names: a smaller one leaves names unused, a larger
        // one reads past the array.
        return kNames[Below(5)];
    }

    // A comment, an unknown node, a CDATA text or a plain text.
    void Leaf(TiXmlNode& parent) {
        switch (Below(4)) {
            case 0: {
                TiXmlComment* comment = new TiXmlComment();
                comment->SetValue(Value());
                parent.LinkEndChild(comment);
                break;
            }
            case 1: {
                TiXmlUnknown* unknown = new TiXmlUnknown();
                unknown->SetValue("!DOCTYPE " + Value());
                parent.LinkEndChild(unknown);
                break;
            }
            case 2: {
                TiXmlText* text = new TiXmlText(Value());
                // TinyXML writes CDATA as it is, between its markers, but escapes plain text, so
                // the flag sends the same kind of value down another path.
                text->SetCDATA(true);
                parent.LinkEndChild(text);
                break;
            }
            default:
                parent.LinkEndChild(new TiXmlText(Value()));
        }
    }

    // Links the new element first, then fills it, calling itself for child elements with depth one
    // higher. The root has depth 0.
    void Element(TiXmlNode& parent, int depth) {
        TiXmlElement* element = new TiXmlElement(Name());
        parent.LinkEndChild(element);
        int attributes = Below(4);
        for (int i = 0; i < attributes; ++i) {
            // The index keeps the names apart, since setting a name twice would only replace its
            // value. One name in four gets a suffix such as in n2&', so that names need escaping
            // too.
            element->SetAttribute("n" + std::to_string(i) + (Chance(4) ? "&'" : ""), Value());
        }
        // At depth 5 the element is always left empty, which ends the recursion. Above that, the
        // three single cases get one chance in five each and the default two in five.
        switch (depth >= 5 ? 0 : Below(5)) {
            case 0:  // empty
                break;
            case 1:  // one text, printed on the element's line
                element->LinkEndChild(new TiXmlText(Value()));
                break;
            case 2:  // one leaf of any kind
                // A lone plain text stays on the element's line, but a lone CDATA text, comment or
                // unknown node goes on a line of its own.
                Leaf(*element);
                break;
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

    // Each draw advances this one generator, so adding or moving a draw changes the documents that
    // the seeds stand for.
    std::mt19937 random_;
};

TEST(DocumentPrinter, GeneratedDocumentsOfEveryShapePrintAsTinyXmlPrintsThem) {
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::unique_ptr<TiXmlDocument> document = DocumentMaker(seed).Make();
        ExpectSamePrint(*document, "seed " + std::to_string(seed));
        // A node inside a document prints from nesting 0, as TinyXML's printer does.
        if (const TiXmlElement* root = document->RootElement()) ExpectSamePrint(*root, "root, seed " + std::to_string(seed));
        // Stops at the first seed that fails, instead of repeating a like failure for up to 3000
        // documents.
        if (HasFailure()) break;
    }
}

TEST(DocumentPrinter, ParsedCallerTextsPrintAsTinyXmlPrintsThem) {
    // In the third text "&amp;#x41;" parses to the characters "&#x41;", which TinyXML's printer
    // copies as a reference instead of escaping its ampersand.
    const char* const kTexts[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><Message><Business ID=\"B\" Result=\"SUCCESS\" /><ErrorList /></Message>",
        "<?xml version='1.0' standalone='yes'?><!-- a comment --><!DOCTYPE Message><Message a='say \"hi\"' b=\"it's\"/>",
        "<a>&amp;#x41; &#x41; &lt;&gt; &quot;&apos;</a>",
        "<a>one<b/>two<![CDATA[ <raw> & ]]></a>",
        "<a><![CDATA[only cdata]]></a>",
        "<a><b><c><d>deep</d></c></b><e x=\"&#x9;&#xA;tab\"/></a>",
        "<a>\xc3\xa9\xe4\xb8\xad &#x1F600;</a>",
        "<a>  spaces   condensed  </a>",
        "<a><!--c--></a>",
    };
    for (const char* text : kTexts) {
        TiXmlDocument document;
        document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
        // A text that failed partway would leave a partial tree, and comparing its prints would
        // prove little.
        ASSERT_FALSE(document.Error()) << text;
        ExpectSamePrint(document, text);
    }
}

TEST(DocumentPrinter, TheLibrarysDocumentsPrintAsTinyXmlPrintsThem) {
    const char kTime[] = "2021-02-03 04:05:06";
    std::unique_ptr<TiXmlDocument> document =
        test::NewDocument("B&1", qel::ErrorEntry{"A<", 1, "text with \"quotes\" & \x01 bytes", kTime});
    ASSERT_NE(nullptr, document);
    ExpectSamePrint(*document, "one entry");
    for (int i = 0; i < 10; ++i) {
        std::string name = "Com" + std::to_string(i);
        // The codes run from 0 down to -9, which covers zero and negative numbers.
        ASSERT_RESULT(QELERR_OK, test::PlaceError(*document, qel::ErrorEntry{name.c_str(), -i, "", kTime}));
    }
    ExpectSamePrint(*document, "eleven entries, one empty text");

    // A caller's report as the library stores it, and read back through the export.
    const std::string report =
        "<!-- before --><Message><Business ID=\"P\" Result=\"FAILURE\" /><ErrorList>"
        "<ErrInfo ComName=\"c'1\" ErrCode=\"7\" Time=\"2021-02-03 04:05:06\">a &amp; b<![CDATA[x]]></ErrInfo>"
        "</ErrorList></Message>";
    std::unique_ptr<TiXmlDocument> parsed;
    qel::DocumentSize size;
    ASSERT_RESULT(QELERR_OK, qel::ParseReportText(report.c_str(), parsed, size));
    ExpectSamePrint(*parsed, "a caller's report");
    // The size reported by the parse must be the exact byte count of the print, not an estimate.
    EXPECT_EQ(TinyXmlText(*parsed).size(), size.printed);
}

// Attaches the linked library once, before the first test calls an export, and clears the recorded
// errors after each test, even one that an ASSERT ended early.
class DocumentPrinterExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::AttachLinkedLibrary();
    }
    void TearDown() override { QelErr_ClearComponentError(); }
};

TEST_F(DocumentPrinterExport, AReportReadBackIsTinyXmlsPrintOfWhatWasStored) {
    const std::string report =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- before --><Message><Business ID=\"P\" Result=\"FAILURE\" />"
        "<ErrorList><ErrInfo ComName=\"c'1\" ErrCode=\"7\" Time=\"2021-02-03 04:05:06\">a &amp; b</ErrInfo>"
        "<Other x='\"'><![CDATA[x]]></Other></ErrorList></Message>";
    // Parsed apart from the export's own copy, so it shows what the stored document should print
    // as.
    std::unique_ptr<TiXmlDocument> parsed;
    qel::DocumentSize size;
    ASSERT_RESULT(QELERR_OK, qel::ParseReportText(report.c_str(), parsed, size));
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("P"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorXml(report.c_str()));
    EXPECT_EQ(TinyXmlText(*parsed), GetComponentErrorXml());

    // And after the library put its own entry in front.
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("Mine", 3, "%s", "<new> & \"quoted\""));
    std::string read = GetComponentErrorXml();
    TiXmlDocument reparsed;
    reparsed.Parse(read.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(reparsed.Error()) << read;
    // Parsing the text and printing it again must give the same bytes, so the markup characters in
    // the new entry have to come back escaped.
    EXPECT_EQ(TinyXmlText(reparsed), read);
}

}  // namespace
