#include "xml_guard.h"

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

}  // namespace qel
