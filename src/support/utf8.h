// Whether bytes are well-formed UTF-8.
#ifndef QELERROR_SUPPORT_UTF8_H
#define QELERROR_SUPPORT_UTF8_H

#include <cstddef>

namespace qel {

// The offset of the first byte that does not belong to well-formed UTF-8, or `length`.
size_t FirstInvalidUtf8(const char* text, size_t length);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF, no sequence cut short).
bool IsUtf8(const char* text, size_t length);

}  // namespace qel

#endif
