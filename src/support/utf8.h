// Whether bytes are well-formed UTF-8, and the characters of UTF-8 text that XML cannot
// carry.
#ifndef QELERROR_SUPPORT_UTF8_H
#define QELERROR_SUPPORT_UTF8_H

#include <cstddef>

namespace qel {

// The offset of the first byte that does not belong to well-formed UTF-8, or `length`.
size_t FirstInvalidUtf8(const char* text, size_t length);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF, no sequence cut short).
bool IsUtf8(const char* text, size_t length);

// What XML 1.0 cannot carry in UTF-8 text, even as a character reference: the C0
// controls other than tab, line feed and carriage return, and U+FFFE and U+FFFF. Each
// of them goes into a document as U+FFFD.
struct NonXmlCharacters {
    size_t count = 0;     // how many
    size_t controls = 0;  // of them C0 controls, one byte each, which grow by 2
};
NonXmlCharacters FindNonXmlCharacters(const char* text, size_t length);
// Copies `length` bytes of `text` to `out` with each of them replaced by U+FFFD; `out`
// has room for length + 2 × controls bytes, all of which are written.
void CopyReplacingNonXml(const char* text, size_t length, char* out);

}  // namespace qel

#endif
