// A guard in front of TinyXML. Its parser, printer, copy and destruction recurse once
// per nesting level, its duplicate-attribute search is linear in the attributes an
// element already has, and in UTF-8 it steps over a multi-byte character by its lead
// byte alone. So a text is checked before the parser sees it: nested too deep, too
// many attributes on one element, or bytes that are not valid in the encoding the
// parser will read them in, and it is refused.
//
// The check walks the text by TinyXML 2.6.2's own rules for where each node ends
// (declarations, processing instructions and DOCTYPE end at the first '>', comments
// at "-->", CDATA at "]]>", attribute values at their quote, entities as the parser
// decodes them), so what it measures is what the parser will build. Where the text
// is not well-formed it may stop later than the parser would; it never stops earlier.
#ifndef QELERROR_SUPPORT_XML_GUARD_H
#define QELERROR_SUPPORT_XML_GUARD_H

#include <cstddef>

#include "utf8.h"

namespace qel {

// Far beyond the four levels the library's documents have.
constexpr int kMaxXmlNesting = 256;
// Far beyond the three attributes an element of the library's documents has; keeps
// TinyXML's duplicate search to at most a few tens of thousands of name comparisons.
constexpr int kMaxXmlAttributes = 256;

// How the parser is told to read the text.
enum class XmlEncoding {
    kUtf8,      // TIXML_ENCODING_UTF8: UTF-8 from the first byte
    kDetected,  // TIXML_DEFAULT_ENCODING: UTF-8 after a byte-order mark, or from the end of a
                // first declaration whose encoding is empty or "UTF-8"/"UTF8"; bytes otherwise
};

enum class XmlRefusal {
    kNone,
    kTooDeep,            // an element deeper than kMaxXmlNesting
    kTooManyAttributes,  // an element with more than kMaxXmlAttributes attributes
    kNotUtf8,            // bytes the parser reads as UTF-8 that are not valid UTF-8
};

struct XmlCheck {
    XmlRefusal refusal = XmlRefusal::kNone;
    size_t offset = 0;  // where the refusal was found
    int depth = 0;       // the deepest element nesting met (up to the refusal)
    int attributes = 0;  // the most attributes one element had (up to the refusal)
};

// Checks `text` (NUL-terminated at `length`; the parser stops at that NUL, and so does
// the check) for TinyXML as the library calls it.
XmlCheck CheckXmlText(const char* text, size_t length, XmlEncoding encoding);

// A short description of a refusal, for diagnostics.
const char* XmlRefusalText(XmlRefusal refusal);

}  // namespace qel

#endif
