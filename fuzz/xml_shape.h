// Invariants of the check in front of TinyXML, shared by the XML harnesses: what the
// parser builds has exactly the nesting and attributes the check met under every kind
// of host C locale, nothing deeper than the limit is ever parsed, and one call takes
// time linear in its input.
#ifndef QELERROR_FUZZ_XML_SHAPE_H
#define QELERROR_FUZZ_XML_SHAPE_H

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "host_locales.h"
#include "support/xml_guard.h"

namespace fuzz {

struct XmlShape {
    int depth = 0;
    int attributes = 0;
};

inline void MeasureShape(const TiXmlNode& node, int depth, XmlShape& shape) {
    for (const TiXmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling()) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr) continue;
        shape.depth = std::max(shape.depth, depth + 1);
        int attributes = 0;
        for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) ++attributes;
        shape.attributes = std::max(shape.attributes, attributes);
        MeasureShape(*child, depth + 1, shape);
    }
}

// Where the check lets a text through, the parser's document has the shape it met,
// under every kind of C locale a host can set (the parser's character classes and
// keywords follow it).
inline bool CheckMatchesParser(const std::string& text, qel::XmlEncoding encoding) {
    qel::XmlCheck check = qel::CheckXmlText(text.c_str(), text.size(), encoding);
    if (check.refusal != qel::XmlRefusal::kNone) return true;
    if (check.depth > qel::kMaxXmlNesting || check.attributes > qel::kMaxXmlAttributes) return false;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr,
                   encoding == qel::XmlEncoding::kUtf8 ? TIXML_ENCODING_UTF8 : TIXML_DEFAULT_ENCODING);
    if (document.Error()) return true;  // the check may read on past where the parser fails
    XmlShape shape;
    MeasureShape(document, 0, shape);
    return shape.depth == check.depth && shape.attributes == check.attributes;
}

inline void RequireCheckMatchesParser(const std::string& text, qel::XmlEncoding encoding) {
    RequireUnderEveryHostLocale(text, [&] { return CheckMatchesParser(text, encoding); });
}

// Times `call` and requires no more than a generous linear bound for `bytes` of input:
// a call that grows with the square of its input goes past it long before libFuzzer's
// own time-out.
template <typename Call>
void RequireLinearTime(size_t bytes, Call call) {
    auto start = std::chrono::steady_clock::now();
    call();
    auto spent = std::chrono::steady_clock::now() - start;
    auto bound = std::chrono::milliseconds(100) + std::chrono::microseconds(10) * static_cast<long long>(bytes);
    if (spent > bound) std::abort();
}

}  // namespace fuzz

#endif
