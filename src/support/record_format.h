// A recording's text from its format and values, without the C library's formatter
// where the bytes are certain to be the ones it would write.
#ifndef QELERROR_SUPPORT_RECORD_FORMAT_H
#define QELERROR_SUPPORT_RECORD_FORMAT_H

#include <cstdarg>
#include <cstddef>

namespace qel {

// `format` expanded with `args` into `buffer` exactly as platform::FormatTruncated
// expands it (the same text, cut to size - 1 bytes and NUL-ended; nothing written when
// `size` is 0). Expanded here: literal bytes, "%%", and %d %i %u %x %X %s %c, and %ld
// %li %lu %lx %lX, each without flags, width or precision, when the whole text fits.
// Everything else goes to FormatTruncated with the values untouched: any other form, a
// null %s, a lone "%" at the end, a text that must be cut, and a format byte of 0x80 or
// more where the platform's formatter pairs lead bytes (platform::FormatPairsLeadBytes).
// None of these conversions depends on the locale. The text's length, up to its NUL
// (0 when `size` is 0).
size_t FormatRecordText(char* buffer, size_t size, const char* format, va_list args);

// The expansion without the platform's formatter: true when `format` holds only the
// forms above and its whole text fits before the last byte, then written and NUL-ended
// as FormatRecordText writes it; false otherwise, with any bytes left in `buffer`.
bool ExpandPlainly(char* buffer, size_t size, const char* format, va_list args);

}  // namespace qel

#endif
