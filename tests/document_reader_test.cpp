// The library's reader of report texts against TinyXML's parser, from the outside:
// on every text the XML guard lets through, the same verdict, and where both accept,
// the same nodes and values but for the white space the reader keeps.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qelerror/document_reader.h"
#include "support/tinyxml_mirror.h"
#include "support/xml_guard.h"

namespace {

// Empty when the reader and TinyXML's parser agree on `text` (or the guard refuses it).
std::string Disagreement(const std::string& text) {
    if (qel::CheckXmlText(text.c_str(), text.size(), qel::XmlEncoding::kUtf8).refusal != qel::XmlRefusal::kNone) {
        return std::string();
    }
    TiXmlDocument theirs;
    theirs.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    qel::Document ours;
    qel::ReadResult result = qel::ReadDocument(text.c_str(), ours);
    if (result == qel::ReadResult::kNotUtf8) return std::string();  // refused after the read: a reference past UTF-8
    const bool accepted = result == qel::ReadResult::kRead;
    if (accepted == theirs.Error()) {
        return std::string("verdicts differ: TinyXML ") + (theirs.Error() ? "refuses" : "accepts") +
               (theirs.Error() ? std::string(" (") + theirs.ErrorDesc() + ")" : std::string());
    }
    return accepted ? test::TreeDifference(ours.root(), theirs) : std::string();
}

const char kReport[] =
    "<Message><Business ID=\"B\" Result=\"FAILURE\"/><ErrorList><ErrInfo ComName=\"a\" ErrCode=\"1\" Time=\"\">"
    " spaced  text </ErrInfo></ErrorList></Message>";

TEST(DocumentReader, AcceptsAndRefusesAsTinyXmlsParser) {
    const char* const kTexts[] = {
        "", "   ", "x", "<", "<a", "<a>", "<a/>", "<a/>trailing junk", "<a></a><b/>", "<a></b>", "<a></a >", "<a></a x>",
        "<a></ab>", "< a/>", "<1/>", "</a>", "<a b='1' b='2'/>", "<a b=1 c=\"2\"/>", "<a b=1\"/>", "<a b/>", "<a b=/>",
        "<a b='x", "<a b='x'", "<a/ >", "<a>text", "<a>text<", "<a>text</a>", "<a>&#x;&#;&foo;&#12</a>", "<a>&#xZ;</a>",
        "<a>&#12;&#x41;&amp;&lt;&gt;&quot;&apos;</a>", "<a x='&#xZ;'/>", "<a>&#12 <b>;</b></a>", "<a>&#x1F600;&#0;</a>",
        "<?xml version='1.0'?>", "<?xml version='1.0'", "<?xml version='1.0", "<?xml v", "<?XML version=\"1\" ?><a/>",
        "<a><?xml version='1'?></a>", "<a><?xml version='1'</a>", "<!-- c -->", "<!-- c", "<a><!-- c</a>",
        "<!DOCTYPE a [ <!ENTITY e 'x'> ]><a/>", "<!DOCTYPE a", "<a><!x></a>", "<a><!x</a>", "<?pi x?><a/>",
        "<![CDATA[x]]>", "<![CDATA[x]]", "<a><![CDATA[ x ]]></a>", "<a><![CDATA[x]]>", "<a><![CDATA[x]]></a>tail",
        "\xEF\xBB\xBF<a/>", "<a>\xEF\xBB\xBF</a>", "<a>\xEF\xBB\xBFx</a>", "<a>  \xEF\xBF\xBE x</a>",
        "<a> x  y </a>", "<a>   </a>", "<a>\n  <b/>\n</a>", "<a>&#x20;</a>", "<a>&#x20;<b/></a>", "<a>x<b/> y </a>",
        "<a:b c-d.e='1'/>", "<_a/>", "<a>\xe4\xb8\xad\xe6\x96\x87</a>", "<\xe4\xb8\xad/>",
        kReport,
    };
    for (const char* text : kTexts) {
        EXPECT_EQ("", Disagreement(text)) << text;
    }
}

// Texts made of the pieces that matter to the parser, seeded: the same run on every
// target.
TEST(DocumentReader, AgreesWithTinyXmlsParserOnGeneratedTexts) {
    static const std::vector<std::string> kPieces = {
        "<a>", "</a>", "<b>", "</b>", "<a/>", "<b x='1'/>", "<c y=\"&amp;\" z=v>", "</c>", " ", "  ", "\t", "\n",
        "text", "&#x41;", "&#x20;", "&#32;", "&#", "&x;", "&lt;", ";", "<!--", "-->", "<![CDATA[", "]]>", "<!DOCTYPE",
        ">", "<?xml", "?>", " version='1.0'", " encoding=\"utf-8\"", "<", "/", "=", "'", "\"", "\xe4\xb8\xad", "\xEF\xBB\xBF",
        "<Message>", "</Message>", "<ErrorList>", "</ErrorList>", "<ErrInfo ComName='a' ErrCode='1' Time=''>", "</ErrInfo>",
    };
    std::mt19937 random(12345);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int pieces = 1 + static_cast<int>(random() % 14);
        for (int j = 0; j < pieces; ++j) text += kPieces[random() % kPieces.size()];
        const std::string why = Disagreement(text);
        ASSERT_EQ("", why) << "text: " << text;
        TiXmlDocument theirs;
        theirs.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        accepted += theirs.Error() ? 0 : 1;
    }
    EXPECT_GT(accepted, 1000);  // the comparison reached well-formed texts too
}

// What the reader keeps that the parser folds: a text's spaces as they stand, and
// white space alone where it is an element's whole content without a line break;
// white space that indents between elements stays out.
TEST(DocumentReader, TextsKeepTheirWhiteSpace) {
    struct Case {
        const char* text;
        std::vector<std::string> texts;  // the texts read, in document order
    };
    const Case cases[] = {
        {"<a>  disk  full </a>", {"  disk  full "}},
        {"<a>   </a>", {"   "}},
        {"<a>\t</a>", {"\t"}},
        {"<a>&#x20;x&#x20;&#x20;</a>", {" x  "}},
        {"<a>&#x0A;</a>", {"\n"}},
        {"<a>\n    </a>", {}},
        {"<a>\n  <b> x </b>\n  <c/>\n</a>", {" x "}},
        {"<a> <b/> </a>", {}},
        {"<a>x <b/> y</a>", {"x ", " y"}},
        {"<a></a>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qel::Document document;
        ASSERT_EQ(qel::ReadResult::kRead, qel::ReadDocument(c.text, document));
        std::vector<std::string> texts;
        std::vector<const qel::Node*> stack = {&document.root()};
        while (!stack.empty()) {
            const qel::Node* node = stack.back();
            stack.pop_back();
            if (node->kind == qel::NodeKind::kText) texts.push_back(test::Bytes(node->value));
            for (const qel::Node* child = node->last; child != nullptr; child = child->prev) stack.push_back(child);
        }
        EXPECT_EQ(c.texts, texts);
    }
}

}  // namespace
