// The check in front of TinyXML, against TinyXML itself: wherever the parser builds a
// document, the check met exactly the nesting and attributes that document has, and
// it refuses what lies beyond the limits however the text hides it.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "support/xml_guard.h"

namespace {

using qel::CheckXmlText;
using qel::XmlCheck;
using qel::XmlEncoding;
using qel::XmlRefusal;

struct Shape {
    int depth = 0;
    int attributes = 0;
};

void Measure(const TiXmlNode& node, int depth, Shape& shape) {
    for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlElement* element = child->ToElement()) {
            shape.depth = std::max(shape.depth, depth + 1);
            int attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) ++attributes;
            shape.attributes = std::max(shape.attributes, attributes);
            Measure(*child, depth + 1, shape);
        }
    }
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string Nested(int levels, const std::string& inner = "") {
    return Repeat("<n>", levels) + inner + Repeat("</n>", levels);
}

std::string WithAttributes(int count) {
    std::string element = "<e";
    for (int i = 0; i < count; ++i) element += " a" + std::to_string(i) + "=\"v\"";
    return element + "/>";
}

TiXmlEncoding ParserEncoding(XmlEncoding encoding) {
    return encoding == XmlEncoding::kUtf8 ? TIXML_ENCODING_UTF8 : TIXML_DEFAULT_ENCODING;
}

// Texts that end nodes where a naive scanner would not, or the other way round.
TEST(XmlGuard, MeetsWhatTheParserBuilds) {
    struct Case {
        const char* name;
        std::string text;
        int depth;
    };
    const Case cases[] = {
        {"plain", "<a><b><c/></b><b/></a>", 3},
        {"processing instruction ends at the first '>'", "<?x>" + Nested(5), 5},
        {"declaration ends at the first '>', and the parser stops at the quote after it",
         "<?xml version='1.0' x='>'?>" + Nested(2), 0},
        {"DOCTYPE ends at the first '>'", "<a><!DOCTYPE d [<!ENTITY e 'x'>]>" + Nested(3) + "</a>", 4},
        {"comment hides tags", "<a><!-- <b><b><b> -->" + Nested(1) + "</a>", 2},
        {"CDATA hides tags", "<a><![CDATA[<b><b>]]><c/></a>", 2},
        {"quoted '>' in an attribute", "<a x='>' y=\"<b>\">" + Nested(2) + "</a>", 3},
        {"numeric entity runs past the quote", "<a x=\"&#x\" y=\"1x1;\"><b/></a>", 2},
        {"unknown node inside an element", "<a><?x <b> ?>" + Nested(2) + "</a>", 3},
        {"byte-order mark", "\xEF\xBB\xBF" + Nested(4), 4},
        {"end tag with space", "<a><b></b ></a >", 2},
        {"unquoted attribute value", "<a x=1><b y=2/></a>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (XmlEncoding encoding : {XmlEncoding::kUtf8, XmlEncoding::kDetected}) {
            TiXmlDocument document;
            document.Parse(c.text.c_str(), nullptr, ParserEncoding(encoding));
            ASSERT_FALSE(document.Error()) << document.ErrorDesc();
            Shape shape;
            Measure(document, 0, shape);
            EXPECT_EQ(c.depth, shape.depth);
            XmlCheck check = CheckXmlText(c.text.c_str(), c.text.size(), encoding);
            EXPECT_EQ(XmlRefusal::kNone, check.refusal);
            EXPECT_EQ(shape.depth, check.depth);
            EXPECT_EQ(shape.attributes, check.attributes);
        }
    }
}

TEST(XmlGuard, RefusesWhatLiesBeyondTheLimits) {
    const int limit = qel::kMaxXmlNesting;
    struct Case {
        const char* name;
        std::string text;
        XmlRefusal refusal;
    };
    const Case cases[] = {
        {"at the nesting limit", Nested(limit), XmlRefusal::kNone},
        {"one level deeper", Nested(limit + 1), XmlRefusal::kTooDeep},
        {"deep behind a processing instruction", "<?x>" + Repeat("<b>", 200000), XmlRefusal::kTooDeep},
        {"deep behind an unclosed comment-like node", "<!x>" + Nested(limit + 1), XmlRefusal::kTooDeep},
        {"deep after a quoted '>'", "<a x='>'>" + Nested(limit) + "</a>", XmlRefusal::kTooDeep},
        {"at the attribute limit", WithAttributes(qel::kMaxXmlAttributes), XmlRefusal::kNone},
        {"one attribute more", WithAttributes(qel::kMaxXmlAttributes + 1), XmlRefusal::kTooManyAttributes},
        {"forty thousand attributes", WithAttributes(40000), XmlRefusal::kTooManyAttributes},
        {"a lone lead byte at the end", "<a>x\xF0", XmlRefusal::kNotUtf8},
        {"a lead byte before a quote", "<a x=\"\xE4\"/>", XmlRefusal::kNotUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.refusal, CheckXmlText(c.text.c_str(), c.text.size(), XmlEncoding::kUtf8).refusal);
    }
}

// Description files are read as the parser decides: bytes until a declaration names
// UTF-8 (or none at all), UTF-8 from there on, or from the start after a byte-order mark.
TEST(XmlGuard, DescriptionFilesAreCheckedInTheEncodingTheParserUses) {
    struct Case {
        const char* name;
        std::string text;
        bool refused;
    };
    const std::string gbk = "<QelError><Item Code=\"1\" Description=\"\xD6\xD0\xCE\xC4\"/></QelError>";
    const Case cases[] = {
        {"no declaration: bytes", gbk, false},
        {"declared gb2312: bytes", "<?xml version=\"1.0\" encoding=\"gb2312\"?>" + gbk, false},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + gbk, true},
        {"declared utf8, other case", "<?XML encoding='Utf8'?>" + gbk, true},
        {"declaration without encoding", "<?xml version=\"1.0\"?>" + gbk, true},
        {"encoding named through an entity", "<?xml encoding=\"UTF&#45;8\"?>" + gbk, true},
        {"long encoding beginning UTF-8", "<?xml encoding=\"UTF-8-and-then-some-more\"?>" + gbk, true},
        {"byte-order mark", "\xEF\xBB\xBF" + gbk, true},
        {"bytes before the declaration stay bytes", "<!-- \xFF -->" "<?xml version=\"1.0\"?><a/>", false},
        {"a lone lead byte at the end", "<?xml version=\"1.0\"?><QelError>\xF0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlCheck check = CheckXmlText(c.text.c_str(), c.text.size(), XmlEncoding::kDetected);
        EXPECT_EQ(c.refused ? XmlRefusal::kNotUtf8 : XmlRefusal::kNone, check.refusal);
    }
}

// Under some C locales a byte past ASCII lower-cases to an ASCII letter, and the
// parser's case-insensitive keywords then match it: "vers\xDDon" is the declaration's
// "version" under tr_TR.ISO-8859-9, so a '>' in its quoted value does not end the
// declaration. The check must read the keyword as the parser does under every locale a
// host can set, or what it takes for the end of the declaration hides the nesting.
TEST(XmlGuard, ReadsDeclarationKeywordsAsTheParserDoesUnderTheHostLocale) {
    struct Row {
        const char* locale;
        char byte;  // lower-cases to 'i' there, for glibc
    };
    const Row rows[] = {
        {"tr_TR.ISO-8859-9", '\xDD'}, {"ku_TR.ISO-8859-9", '\xDD'}, {"mt_MT.ISO-8859-3", '\xA9'},
        {"Turkish_Turkey.1254", '\xDD'},  // the Windows C runtime's name
    };
    int read_as_keyword = 0;
    for (const Row& row : rows) {
        if (std::setlocale(LC_CTYPE, row.locale) == nullptr) continue;
        SCOPED_TRACE(row.locale);
        for (const std::string& attribute : {std::string("vers") + row.byte + "on", "encod" + std::string(1, row.byte) + "ng"}) {
            SCOPED_TRACE(attribute);
            const std::string declaration = "<?xml " + attribute + "='>' ?>";
            // Whether the parser takes the attribute for a keyword under this locale: the
            // check must agree either way.
            TiXmlDocument shallow;
            shallow.Parse((declaration + "<QelError/>").c_str(), nullptr, TIXML_DEFAULT_ENCODING);
            bool keyword = shallow.FirstChildElement("QelError") != nullptr;
            read_as_keyword += keyword ? 1 : 0;
            std::string deep = declaration + Nested(qel::kMaxXmlNesting + 1);
            EXPECT_EQ(keyword ? XmlRefusal::kTooDeep : XmlRefusal::kNone,
                      CheckXmlText(deep.c_str(), deep.size(), XmlEncoding::kDetected).refusal);
            std::string at_limit = declaration + Nested(qel::kMaxXmlNesting);
            XmlCheck check = CheckXmlText(at_limit.c_str(), at_limit.size(), XmlEncoding::kDetected);
            EXPECT_EQ(XmlRefusal::kNone, check.refusal);
            EXPECT_EQ(keyword ? qel::kMaxXmlNesting : 0, check.depth);
        }
    }
    std::setlocale(LC_CTYPE, "C");
    if (read_as_keyword == 0) {
        GTEST_SKIP() << "kNoLocaleLowersPastAscii: no locale of the table can be set here where the parser lower-cases "
                        "a byte past ASCII to an ASCII letter (Wine's C runtime sets Turkish_Turkey.1254 but leaves "
                        "0xDD as it is); where one could be set, check and parser agreed";
    }
}

}  // namespace
