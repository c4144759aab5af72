// Code page 936 as Windows converts it (MultiByteToWideChar, WideCharToMultiByte with
// flags 0), on every target: every one- and two-byte sequence decodes, and every
// UTF-16 unit encodes, to what tests/data/cp936.txt (generated under Wine) records.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/platform.h"

namespace {

using qel::platform::kCodePageGbk;

// Holds the platform conversion calls to a recorded table, first one character at a time and then
// in running text. ReadTable turns the text file into two maps: bytes to unit, and the units whose
// encoding is listed separately. The first test decodes each key of the first map and, on the way,
// builds the reverse map it needs to predict encodings. The second test sends one mixed string
// through both directions, so it needs no table.
struct WindowsCp936 {
    std::map<unsigned, unsigned> decode;  // single byte, or lead << 8 | trail -> unit
    std::map<unsigned, std::string> encode_exceptions;
};

// A file that cannot be opened gives empty maps and no error here; the size check at the start of
// the test catches that, and short rows too.
WindowsCp936 ReadTable() {
    WindowsCp936 table;
    std::ifstream file(QELERROR_TEST_SOURCE_DIR "/data/cp936.txt");
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string kind, value;
        fields >> kind;
        if (kind == "S") {
            for (unsigned byte = 1; byte < 256 && fields >> value; ++byte) table.decode[byte] = std::stoul(value, nullptr, 16);
        } else if (kind == "L") {
            fields >> value;
            unsigned lead = std::stoul(value, nullptr, 16);
            for (unsigned trail = 1; trail < 256 && fields >> value; ++trail) {
                table.decode[lead << 8 | trail] = std::stoul(value, nullptr, 16);
            }
        } else if (kind == "X") {
            // The bytes stay as hex text because the test compares them with the output of Hex, so
            // they must be upper case with two digits a byte.
            std::string bytes;
            fields >> value >> bytes;
            table.encode_exceptions[std::stoul(value, nullptr, 16)] = bytes;
        }
    }
    return table;
}

std::string Hex(const char* bytes, int n) {
    std::string text;
    char digits[3];
    for (int i = 0; i < n; ++i) {
        // Without the cast a negative char such as 0xAA would be sign-extended and print as
        // FFFFFFAA, cut to FF by the three-byte buffer.
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(bytes[i]));
        text += digits;
    }
    return text;
}

TEST(CodePage936, EverySequenceAndUnitConvertsAsOnWindows) {
    const WindowsCp936 table = ReadTable();
    ASSERT_EQ(255u + 126u * 255u, table.decode.size());
    std::map<unsigned, std::string> first_sequence;
    int decode_mismatches = 0;
    for (const auto& entry : table.decode) {
        char bytes[2] = {static_cast<char>(entry.first > 0xFF ? entry.first >> 8 : entry.first),
                         static_cast<char>(entry.first & 0xFF)};
        int length = entry.first > 0xFF ? 2 : 1;
        char16_t units[4] = {0};
        int n = qel::platform::MultiByteToWide(kCodePageGbk, bytes, length, units, 4);
        if (n != 1 || units[0] != entry.second) {
            if (++decode_mismatches <= 10) ADD_FAILURE() << "decoding " << Hex(bytes, length);
        }
        // The map runs in ascending key order and emplace keeps the first value, so a unit reached
        // from several sequences expects the lowest one, single bytes before pairs.
        first_sequence.emplace(entry.second, Hex(bytes, length));
    }
    EXPECT_EQ(0, decode_mismatches);
    first_sequence[u'?'] = "3F";

    int encode_mismatches = 0;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        auto exception = table.encode_exceptions.find(unit);
        auto first = first_sequence.find(unit);
        // A listed exception wins over the reverse map, and a unit found in neither must become a
        // question mark.
        std::string expected = exception != table.encode_exceptions.end() ? exception->second
                               : first != first_sequence.end()             ? first->second
                                                                           : "3F";
        char16_t in = static_cast<char16_t>(unit);
        char out[8];
        int n = qel::platform::WideToMultiByte(kCodePageGbk, &in, 1, out, sizeof out);
        if (Hex(out, n) != expected) {
            if (++encode_mismatches <= 10) ADD_FAILURE() << "encoding U+" << std::hex << unit << ": " << Hex(out, n);
        }
    }
    EXPECT_EQ(0, encode_mismatches);
}

// In context: the table's characters among ordinary ones, a lead byte before a byte
// that cannot end a pair, and the counting call.
TEST(CodePage936, PrivateUseAmongOrdinaryTextRoundTrips) {
    // The literal is split before b because the hex escape would otherwise take it in as a third
    // digit.
    const char gbk[] = "a\xAA\xA1\xD6\xD0\xA1\x40z\xFF\x81\x30" "b";
    const char16_t expected[] = {u'a', 0xE000, 0x4E2D, 0xE4C6, u'z', 0xF8F5, u'?', u'b'};
    char16_t units[16];
    int n = qel::platform::MultiByteToWide(kCodePageGbk, gbk, sizeof gbk - 1, units, 16);
    ASSERT_EQ(8, n);
    EXPECT_EQ(8, qel::platform::MultiByteToWide(kCodePageGbk, gbk, sizeof gbk - 1, nullptr, 0));
    EXPECT_EQ(std::u16string(expected, 8), std::u16string(units, 8));
    char back[32];
    int m = qel::platform::WideToMultiByte(kCodePageGbk, units, n, back, sizeof back);
    // Twelve bytes went in and eleven come back: the pair 81 30 was decoded to a question mark,
    // which encodes as 3F.
    EXPECT_EQ("61AAA1D6D0A1407AFF3F62", Hex(back, m));
    EXPECT_EQ(m, qel::platform::WideToMultiByte(kCodePageGbk, units, n, nullptr, 0));
    EXPECT_EQ(0, qel::platform::WideToMultiByte(kCodePageGbk, units, n, back, 4));  // no room: nothing
}

}  // namespace
