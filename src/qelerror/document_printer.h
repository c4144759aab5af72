// Report text: a document (or any node of one) printed as TinyXML's TiXmlPrinter
// prints a tree of the same nodes with its default settings (four spaces a level, "\n"
// after each line), byte for byte: runs of plain bytes are copied at once and the text
// is written into one buffer sized ahead.
#ifndef QELERROR_DOCUMENT_PRINTER_H
#define QELERROR_DOCUMENT_PRINTER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "document_nodes.h"


namespace qel {

// What each byte becomes in text and attribute values: 0 for itself, otherwise the
// entity TinyXML writes. Every byte below 0x20 becomes "&#xHH;" (upper-case hex); a
// "&" is always escaped, "&#x41;" in a value included.
struct EscapeTable {
    unsigned char length[256] = {};
    char text[256][7] = {};

    constexpr EscapeTable() {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (int c = 0; c < 0x20; ++c) {
            const char entity[6] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 0xF], ';'};
            for (int i = 0; i < 6; ++i) text[c][i] = entity[i];
            length[c] = 6;
        }
        Set('&', "&amp;", 5);
        Set('<', "&lt;", 4);
        Set('>', "&gt;", 4);
        Set('"', "&quot;", 6);
        Set('\'', "&apos;", 6);
    }
    constexpr void Set(unsigned char c, const char* entity, unsigned char size) {
        for (int i = 0; i < size; ++i) text[c][i] = entity[i];
        length[c] = size;
    }
};

// Shared with the measure of a report text, which must count what is printed.
inline constexpr EscapeTable kEscapes;

// False only when no byte of `word` (eight bytes of a text) needs an entity: none is
// below 0x20 or one of " & ' < >. A byte below 0x20 borrows into its top bit; " & '
// (with # beside them) become 0x27 when bits 0 and 2 are set, < > (with = ?) become
// 0x3F when bits 0 and 1 are.
inline bool MayNeedEntity(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kTops = 0x8080808080808080u;
    auto has_zero = [](uint64_t w) { return ((w - kOnes) & ~w & kTops) != 0; };
    const bool below_space = ((word - 0x20 * kOnes) & ~word & kTops) != 0;
    return below_space || has_zero((word | 0x05 * kOnes) ^ (0x27 * kOnes)) ||
           has_zero((word | 0x03 * kOnes) ^ (0x3F * kOnes));
}

// Appends `node` printed at nesting 0 to `out`. `expected` is the length the caller
// expects it to print (0 when unknown): that much room is taken up front, so an exact
// estimate costs one allocation. Throws std::bad_alloc when memory runs out, leaving
// `out` as it was.
void PrintDocument(const Node& node, std::string& out, size_t expected = 0);

}  // namespace qel

#endif
