// A guard in front of TinyXML: its parser, printer, copy and destruction recurse once
// per nesting level, so a deeply nested text would exhaust the stack. Texts nested
// deeper than any description file or component error document needs are refused
// before they reach it.
#ifndef QELERROR_SUPPORT_XML_GUARD_H
#define QELERROR_SUPPORT_XML_GUARD_H

#include <cstddef>

namespace qel {

// Far beyond the four levels the library's documents have.
constexpr int kMaxXmlNesting = 256;

// Whether no element of the text (of `length` bytes) lies deeper than `limit` levels.
// Comments, CDATA, declarations and quoted attribute values are skipped; the count errs
// on the deep side for text that is not well-formed, which the parser refuses anyway.
bool XmlNestingWithin(const char* text, size_t length, int limit = kMaxXmlNesting);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF). TinyXML steps over multi-byte characters by their lead byte, so a stray
// lead byte before a quote would make it read past the quote, and what it stores
// would not read back.
bool IsUtf8(const char* text, size_t length);

}  // namespace qel

#endif
