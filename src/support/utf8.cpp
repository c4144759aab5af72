/*
 * Walks the bytes once, skipping ASCII quickly and decoding each longer sequence to check its
 * value; a failure yields the offset of that sequence's lead byte, not of the byte that broke it.
 */
#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace qel {

size_t FirstInvalidUtf8(const char* text, size_t length) {
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = start;
    const unsigned char* end = p + length;
    while (p < end) {
        // Eight bytes of ASCII at a time.
        if (end - p >= 8) {
            uint64_t word;
            // Copied because p may not be aligned for a 64-bit read.
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char* character = p;
        unsigned char c = *p++;
        if (c < 0x80) continue;
        int extra;
        uint32_t value;
        // C0 and C1 could only begin overlong forms, so two-byte values start at 0x80 and need no
        // range check below.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            value = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            value = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            value = c & 0x07u;
        } else {
            return static_cast<size_t>(character - start);
        }
        if (end - p < extra) return static_cast<size_t>(character - start);
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return static_cast<size_t>(character - start);
            value = (value << 6) | (*p & 0x3Fu);
        }
        // E0 80 80 decodes to 0, which is overlong; ED A0 80 to 0xD800, a surrogate; F4 90 80 80
        // to 0x110000, past the limit.
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return static_cast<size_t>(character - start);
        }
    }
    return length;
}

bool IsUtf8(const char* text, size_t length) { return FirstInvalidUtf8(text, length) == length; }

}  // namespace qel
