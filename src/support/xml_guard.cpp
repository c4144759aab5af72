/*
 * Runs a walker over the text, then checks the bytes from the offset it returns for valid UTF-8,
 * unless the walker has already refused.
 */
#include "xml_guard.h"

#include "utf8.h"
#include "xml_walker.h"

namespace qel {

XmlCheck CheckXmlText(const char* text, size_t length, XmlEncoding encoding) {
    XmlCheck check;
    xml_walk::Walker walker(text, encoding);
    size_t utf8_from = walker.Run(length, check);
    if (check.refusal != XmlRefusal::kNone || utf8_from >= length) return check;
    // The search counts from utf8_from, so that is added back: 100 plus 5 gives 105; reaching
    // length means nothing invalid.
    size_t invalid = utf8_from + FirstInvalidUtf8(text + utf8_from, length - utf8_from);
    if (invalid < length) {
        check.refusal = XmlRefusal::kNotUtf8;
        check.offset = invalid;
    }
    return check;
}

const char* XmlRefusalText(XmlRefusal refusal) {
    switch (refusal) {
        case XmlRefusal::kNone: return "";
        case XmlRefusal::kTooDeep: return "elements nested deeper than the library reads";
        case XmlRefusal::kTooManyAttributes: return "an element with more attributes than the library reads";
        case XmlRefusal::kNotUtf8: return "bytes that are not valid UTF-8";
    }
    // For a value that no case names.
    return "";
}

}  // namespace qel
