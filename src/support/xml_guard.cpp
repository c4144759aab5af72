#include "xml_guard.h"

#include <cstdint>
#include <cstring>

namespace qel {

namespace {

// Position after the first `terminator` at or after `from`, or `end`.
const char* After(const char* from, const char* end, const char* terminator) {
    size_t n = std::strlen(terminator);
    for (const char* p = from; p + n <= end; ++p) {
        if (std::memcmp(p, terminator, n) == 0) return p + n;
    }
    return end;
}

}  // namespace

bool XmlNestingWithin(const char* text, size_t length, int limit) {
    const char* p = text;
    const char* end = text + length;
    int depth = 0;
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        const char* next = p + 1;
        if (next >= end) break;
        if (*next == '/') {
            if (depth > 0) --depth;
            p = After(next, end, ">");
        } else if (*next == '?') {
            p = After(next, end, "?>");
        } else if (*next == '!') {
            if (end - next >= 3 && std::memcmp(next, "!--", 3) == 0) {
                p = After(next, end, "-->");
            } else if (end - next >= 8 && std::memcmp(next, "![CDATA[", 8) == 0) {
                p = After(next, end, "]]>");
            } else {
                p = After(next, end, ">");
            }
        } else {
            // An opening tag: to its '>', past quoted values; "/>" closes it at once.
            char quote = 0;
            const char* q = next;
            for (; q < end; ++q) {
                if (quote != 0) {
                    if (*q == quote) quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            if (q >= end || q[-1] != '/') {
                if (++depth > limit) return false;
            }
            p = q < end ? q + 1 : end;
        }
    }
    return true;
}

bool IsUtf8(const char* text, size_t length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        unsigned char c = *p++;
        if (c < 0x80) continue;
        int extra;
        uint32_t value;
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
            return false;
        }
        if (end - p < extra) return false;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            value = (value << 6) | (*p & 0x3Fu);
        }
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return false;
        }
    }
    return true;
}

}  // namespace qel
