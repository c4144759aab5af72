// The recording's expansion: one pass that writes what it is sure of and hands the
// whole format back to the platform's formatter, with a copy of the values taken
// before any was read, at the first thing it is not.
#include "record_format.h"

#include <cstring>

#include "platform.h"

namespace qel {
namespace {

// The longest number written: "-9223372036854775808".
constexpr size_t kDigitsSize = 24;

template <typename Unsigned>
char* Decimal(Unsigned value, char* end) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

template <typename Unsigned>
char* Hexadecimal(Unsigned value, char* end, const char* digits) {
    do {
        *--end = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return end;
}

template <typename Signed, typename Unsigned>
char* SignedDecimal(Signed value, char* end) {
    // The magnitude in the unsigned type, so that the most negative value has one too.
    Unsigned magnitude = value < 0 ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
    char* start = Decimal(magnitude, end);
    if (value < 0) *--start = '-';
    return start;
}

// The conversion at `spec` (the byte after a "%") as text: its bytes in `text` and
// `length`, the format read on past it; false when the platform's formatter must do it.
bool Convert(const char*& spec, va_list& args, char (&digits)[kDigitsSize], size_t room, const char*& text,
             size_t& length) {
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    char* const end = digits + kDigitsSize;
    char* start = end;
    switch (*spec) {
        case '%':
            text = spec;
            length = 1;
            ++spec;
            return true;
        case 'd':
        case 'i':
            start = SignedDecimal<int, unsigned>(va_arg(args, int), end);
            break;
        case 'u':
            start = Decimal(va_arg(args, unsigned), end);
            break;
        case 'x':
            start = Hexadecimal(va_arg(args, unsigned), end, kLower);
            break;
        case 'X':
            start = Hexadecimal(va_arg(args, unsigned), end, kUpper);
            break;
        case 'c':
            // A 0 is written as it is: the text ends there, as the C library's does.
            *--start = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
            break;
        case 's':
            text = va_arg(args, const char*);
            if (text == nullptr) return false;  // each C library has its own text for it
            length = strnlen(text, room + 1);
            ++spec;
            return true;
        case 'l':
            // long has each platform's own width (64 bits on Linux, 32 on Windows); the
            // platform's formatter reads one of that width too.
            switch (spec[1]) {
                case 'd':
                case 'i':
                    start = SignedDecimal<long, unsigned long>(va_arg(args, long), end);
                    break;
                case 'u':
                    start = Decimal(va_arg(args, unsigned long), end);
                    break;
                case 'x':
                    start = Hexadecimal(va_arg(args, unsigned long), end, kLower);
                    break;
                case 'X':
                    start = Hexadecimal(va_arg(args, unsigned long), end, kUpper);
                    break;
                default:
                    return false;
            }
            ++spec;
            break;
        default:
            // Flags, widths, precisions, other lengths and conversions, positions, a
            // lone "%" at the end (the NUL).
            return false;
    }
    ++spec;
    text = start;
    length = static_cast<size_t>(end - start);
    return true;
}

// The whole expansion and its NUL within [out, last]; false at the first thing the
// platform's formatter must do, or when the text would reach `last`.
bool ExpandPlain(char* out, char* last, const char* p, va_list& args, bool high_bytes_plain) {
    char digits[kDigitsSize];
    for (;;) {
        size_t run = 0;
        if (high_bytes_plain) {
            run = std::strcspn(p, "%");
        } else {
            for (unsigned char c; (c = static_cast<unsigned char>(p[run])) != '%' && c != '\0'; ++run) {
                if (c >= 0x80) return false;
            }
        }
        size_t room = static_cast<size_t>(last - out);
        if (run > room) return false;
        std::memcpy(out, p, run);
        out += run;
        p += run;
        if (*p == '\0') break;
        ++p;
        const char* text = nullptr;
        size_t length = 0;
        room -= run;
        if (!Convert(p, args, digits, room, text, length) || length > room) return false;
        std::memcpy(out, text, length);
        out += length;
    }
    *out = '\0';
    return true;
}

}  // namespace

bool ExpandPlainly(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return false;
    // A copy of its own, whatever va_list is on the target (an array on x86-64, which a
    // parameter holds as a pointer), so that the steps below can share it.
    va_list reading;
    va_copy(reading, args);
    bool written = ExpandPlain(buffer, buffer + size - 1, format, reading, !platform::FormatPairsLeadBytes());
    va_end(reading);
    return written;
}

void FormatRecordText(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return;
    va_list untouched;
    va_copy(untouched, args);
    if (!ExpandPlainly(buffer, size, format, args)) platform::FormatTruncated(buffer, size, format, untouched);
    va_end(untouched);
}

}  // namespace qel
