/*
 * Escapes a text byte by byte: the shared named escapes are tried first, then those of PO alone,
 * then the style's numeric form, and what is left is copied.
 */
#include "escape.h"

#include <cstdio>

namespace qelerr {

namespace {

// The escapes both styles share; null for a character they write otherwise.
const char* SharedEscape(unsigned char c) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return nullptr;
    }
}

const char* PoNamedEscape(unsigned char c) {
    switch (c) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\v': return "\\v";
        default: return nullptr;
    }
}

}  // namespace

std::string Escaped(const std::string& text, EscapeStyle style) {
    std::string out;
    // Unsigned, so that the bytes of a UTF-8 character count as 0x80 and above and are copied
    // unchanged, not taken for control characters.
    for (unsigned char c : text) {
        const char* escape = SharedEscape(c);
        if (escape == nullptr && style == EscapeStyle::kPo) escape = PoNamedEscape(c);
        if (escape != nullptr) {
            out += escape;
            continue;
        }
        char coded[8];
        if (style == EscapeStyle::kPo && (c < 0x20 || c == 0x7F)) {
            // Three digits at all times, the most an octal escape takes, so a digit that follows
            // in the text cannot join it.
            std::snprintf(coded, sizeof coded, "\\%03o", c);
            out += coded;
        } else if (style == EscapeStyle::kJson && c < 0x20) {
            std::snprintf(coded, sizeof coded, "\\u%04x", c);
            out += coded;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace qelerr
