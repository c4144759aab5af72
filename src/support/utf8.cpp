/*
 * Checks text for valid UTF-8, and finds or replaces the characters XML 1.0 forbids. The two
 * searches skip eight uninteresting bytes at a time and look closer only where a word fails its
 * test. FindNonXmlCharacters and CopyReplacingNonXml share their two predicates, so the counts of
 * the first give the exact output size of the second.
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
            // Copied out because `p` may be unaligned.
            uint64_t word;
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
        // 0xC0 and 0xC1 could lead only overlong forms, so two-byte values need no range check
        // below.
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
        // A sequence cut off by the end is reported at its lead byte.
        if (end - p < extra) return static_cast<size_t>(character - start);
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return static_cast<size_t>(character - start);
            value = (value << 6) | (*p & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0 and ED A0 80
        // to 0xD800, both refused.
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return static_cast<size_t>(character - start);
        }
    }
    return length;
}

bool IsUtf8(const char* text, size_t length) { return FirstInvalidUtf8(text, length) == length; }

namespace {

constexpr unsigned char kReplacement[] = {0xEF, 0xBF, 0xBD};  // U+FFFD

bool IsNonXmlControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
// U+FFFE or U+FFFF at `p`, with `left` bytes from it.
bool IsNonCharacter(const unsigned char* p, size_t left) {
    return left >= 3 && p[0] == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF);
}

// Whether no byte of `word` can begin what FindNonXmlCharacters looks for: none is
// below 0x20 (a byte below it borrows into its top bit) and none is 0xEF.
bool PlainWord(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTops = 0x8080808080808080ull;
    const uint64_t ef = word ^ (0xEF * kOnes);
    // A borrow can wrongly mark only a byte above a real match, so comparing the whole with 0
    // stays exact.
    return (((word - 0x20 * kOnes) & ~word & kTops) | ((ef - kOnes) & ~ef & kTops)) == 0;
}

}  // namespace

NonXmlCharacters FindNonXmlCharacters(const char* text, size_t length) {
    NonXmlCharacters found;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (PlainWord(word)) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c >= 0x20 && c != 0xEF) {
            ++p;
            continue;
        }
        // Tabs, line breaks and other characters led by 0xEF also get here and pass uncounted.
        if (IsNonXmlControl(c)) {
            ++found.count;
            ++found.controls;
        } else if (IsNonCharacter(p, static_cast<size_t>(end - p))) {
            ++found.count;
            // The increment below takes the third byte.
            p += 2;
        }
        ++p;
    }
    return found;
}

// `out` needs `length` + 2 * `controls` bytes, as a control grows from one byte to three while a
// noncharacter keeps its three: "a", 0x01, "b" becomes five bytes. No NUL is added, and `out` must
// not overlap `text`.
void CopyReplacingNonXml(const char* text, size_t length, char* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    while (p < end) {
        const bool control = IsNonXmlControl(*p);
        if (control || IsNonCharacter(p, static_cast<size_t>(end - p))) {
            std::memcpy(out, kReplacement, 3);
            out += 3;
            p += control ? 1 : 3;
        } else {
            *out++ = static_cast<char>(*p++);
        }
    }
}

}  // namespace qel
