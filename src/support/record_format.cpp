// The recording's expansion: one pass that writes what it is sure of and hands the
// whole format back to the platform's formatter, with a copy of the values taken
// before any was read, at the first thing it is not.
#include "record_format.h"

#include <cstdint>
#include <cstring>

#include "platform.h"

namespace qel {
namespace {

// The literal bytes copied one by one before a longer run goes to the C library's scan
// and copy, which cost more to start than a short run does byte by byte.
constexpr size_t kShortRun = 16;

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value`'s digits, ending just before `end`, two at a time.
template <typename Unsigned>
void WriteDecimal(Unsigned value, char* end) {
    while (value >= 100) {
        Unsigned rest = value / 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * static_cast<size_t>(value - rest * 100), 2);
        value = rest;
    }
    if (value >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * static_cast<size_t>(value), 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

// The count of `value`'s decimal digits, from the count of its bits (log10 2 is about
// 1233 / 4096) and one comparison: no division digit by digit, whose steps wait for
// each other.
template <typename Unsigned>
size_t DecimalLength(Unsigned value) {
    static constexpr uint64_t kPowers[] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};
    const uint64_t wide = static_cast<uint64_t>(value) | 1u;  // 0 has a digit too
    const unsigned bits = 64u - static_cast<unsigned>(__builtin_clzll(wide));
    const unsigned guess = (bits * 1233u) >> 12;
    return guess + (wide >= kPowers[guess] ? 1 : 0);
}

// `magnitude` in decimal, after a "-" when `negative`, at `out` when it fits before `last`.
template <typename Unsigned>
bool PutDecimal(Unsigned magnitude, bool negative, char*& out, const char* last) {
    size_t length = DecimalLength(magnitude) + (negative ? 1 : 0);
    if (length > static_cast<size_t>(last - out)) return false;
    if (negative) *out = '-';
    out += length;
    WriteDecimal(magnitude, out);
    return true;
}

template <typename Signed, typename Unsigned>
bool PutSigned(Signed value, char*& out, const char* last) {
    // The magnitude in the unsigned type, so that the most negative value has one too.
    Unsigned magnitude = value < 0 ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
    return PutDecimal(magnitude, value < 0, out, last);
}

template <typename Unsigned>
bool PutHexadecimal(Unsigned value, const char* digits, char*& out, const char* last) {
    size_t length = 1;
    for (Unsigned rest = value >> 4; rest != 0; rest >>= 4) ++length;
    if (length > static_cast<size_t>(last - out)) return false;
    out += length;
    for (char* end = out; end != out - length; value >>= 4) *--end = digits[value & 0xF];
    return true;
}

bool PutByte(char byte, char*& out, const char* last) {
    if (out == last) return false;
    *out++ = byte;
    return true;
}

// The literal bytes at `p` up to the next "%" or the NUL, at `out` when they fit before
// `last`. A longer run is found by the C library's memchr, in the format's length
// (`format_end`), measured the first time it is needed.
bool PutLiteral(const char*& p, const char*& format_end, char*& out, const char* last) {
    size_t room = static_cast<size_t>(last - out);
    if (room < kShortRun) {
        size_t i = 0;
        for (; i < room && p[i] != '%' && p[i] != '\0'; ++i) out[i] = p[i];
        out += i;
        p += i;
        return *p == '%' || *p == '\0';
    }
    // The common case, room to spare: no test of the room byte by byte.
    for (size_t i = 0; i < kShortRun; ++i) {
        char c = p[i];
        if (c == '%' || c == '\0') {
            out += i;
            p += i;
            return true;
        }
        out[i] = c;
    }
    out += kShortRun;
    p += kShortRun;
    room -= kShortRun;
    if (format_end == nullptr) format_end = p + std::strlen(p);
    const void* percent = std::memchr(p, '%', static_cast<size_t>(format_end - p));
    size_t run = static_cast<size_t>((percent != nullptr ? static_cast<const char*>(percent) : format_end) - p);
    if (run > room) return false;
    std::memcpy(out, p, run);
    out += run;
    p += run;
    return true;
}

// The conversion at `at` (the byte after a "%") at `out`, the format read on past it;
// false when the platform's formatter must write it or it does not fit before `last`.
bool PutConversion(const char*& at, va_list& args, char*& out, const char* last, bool& ended) {
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    char conversion = *at++;
    switch (conversion) {
        case '%':
            return PutByte('%', out, last);
        case 'd':
        case 'i':
            return PutSigned<int, unsigned>(va_arg(args, int), out, last);
        case 'u':
            return PutDecimal(va_arg(args, unsigned), false, out, last);
        case 'x':
            return PutHexadecimal(va_arg(args, unsigned), kLower, out, last);
        case 'X':
            return PutHexadecimal(va_arg(args, unsigned), kUpper, out, last);
        case 'c': {
            // A 0 is written as it is: the text ends there, as the C library's does.
            const char byte = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
            if (byte == '\0') ended = true;
            return PutByte(byte, out, last);
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) return false;  // each C library has its own text for it
            size_t room = static_cast<size_t>(last - out);
            size_t length = strnlen(text, room + 1);
            if (length > room) return false;
            std::memcpy(out, text, length);
            out += length;
            return true;
        }
        case 'l':
            // long has each platform's own width (64 bits on Linux, 32 on Windows); the
            // platform's formatter reads one of that width too.
            switch (*at++) {
                case 'd':
                case 'i':
                    return PutSigned<long, unsigned long>(va_arg(args, long), out, last);
                case 'u':
                    return PutDecimal(va_arg(args, unsigned long), false, out, last);
                case 'x':
                    return PutHexadecimal(va_arg(args, unsigned long), kLower, out, last);
                case 'X':
                    return PutHexadecimal(va_arg(args, unsigned long), kUpper, out, last);
                default:
                    return false;
            }
        default:
            // Flags, widths, precisions, other lengths and conversions, positions, a
            // lone "%" at the end (the NUL).
            return false;
    }
}

bool HasHighByte(const char* p) {
    for (; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
}

// The whole expansion and its NUL within [out, last], `out` left at the NUL; false at
// the first thing the platform's formatter must do, or when the text would reach
// `last`. `ended` tells a NUL written before it (by a %c).
bool ExpandPlain(char*& out, const char* last, const char* p, va_list& args, bool& ended) {
    const char* format_end = nullptr;
    for (;;) {
        if (!PutLiteral(p, format_end, out, last)) return false;
        if (*p == '\0') break;
        ++p;
        if (!PutConversion(p, args, out, last, ended)) return false;
    }
    *out = '\0';
    return true;
}

// ExpandPlainly, with the text's length when it wrote it.
bool ExpandMeasured(char* buffer, size_t size, const char* format, va_list args, size_t& length) {
    if (size == 0) return false;
    // A copy of its own, whatever va_list is on the target (an array on x86-64, which a
    // parameter holds as a pointer), so that the steps below can share it.
    va_list reading;
    va_copy(reading, args);
    // Where the platform's formatter may pair a byte with the next, a format with a byte
    // that could lead a pair is left to it whole.
    char* end = buffer;
    bool ended = false;
    const bool written = !(platform::FormatPairsLeadBytes() && HasHighByte(format)) &&
                         ExpandPlain(end, buffer + size - 1, format, reading, ended);
    va_end(reading);
    if (written) length = ended ? std::strlen(buffer) : static_cast<size_t>(end - buffer);
    return written;
}

}  // namespace

bool ExpandPlainly(char* buffer, size_t size, const char* format, va_list args) {
    size_t length = 0;
    return ExpandMeasured(buffer, size, format, args, length);
}

size_t FormatRecordText(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    size_t length = 0;
    va_list untouched;
    va_copy(untouched, args);
    if (!ExpandMeasured(buffer, size, format, args, length)) {
        platform::FormatTruncated(buffer, size, format, untouched);
        length = std::strlen(buffer);
    }
    va_end(untouched);
    return length;
}

}  // namespace qel
