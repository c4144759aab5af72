// Formats with their values for comparing the recording's expansion with the
// platform's formatter: both expansions of one case, and cases generated from a source
// of choices (a seeded generator in the tests, the input's bytes in the fuzz harness).
#ifndef QELERROR_TESTS_FORMAT_CASES_H
#define QELERROR_TESTS_FORMAT_CASES_H

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/record_format.h"

namespace format_cases {

// One format expanded both ways into buffers of `size` bytes, each C string as far as
// its NUL within `size` ("<no NUL>" when there is none). `guarded` is false when either
// wrote at or past `size`; `plain` whether the expansion needed no platform formatter.
struct Expansions {
    std::string ours;
    std::string platform;
    bool plain = false;
    bool guarded = true;
};

inline std::string WrittenText(const std::vector<char>& buffer, size_t size, bool& guarded) {
    for (size_t i = size; i < buffer.size(); ++i) guarded = guarded && buffer[i] == '\x5A';
    const void* nul = size == 0 ? nullptr : std::memchr(buffer.data(), '\0', size);
    if (nul == nullptr) return "<no NUL>";
    return std::string(buffer.data(), static_cast<const char*>(nul));
}

// `args` is left as it was: each expansion reads a copy of its own.
inline Expansions ExpandBothList(size_t size, const char* format, va_list args) {
    constexpr size_t kGuard = 16;
    std::vector<char> ours(size + kGuard, '\x5A');
    std::vector<char> platform(size + kGuard, '\x5A');
    std::vector<char> plain(size + kGuard, '\x5A');
    va_list copy;
    va_copy(copy, args);
    qel::FormatRecordText(ours.data(), size, format, copy);
    va_end(copy);
    va_copy(copy, args);
    qel::platform::FormatTruncated(platform.data(), size, format, copy);
    va_end(copy);
    va_copy(copy, args);
    Expansions both;
    both.plain = qel::ExpandPlainly(plain.data(), size, format, copy);
    va_end(copy);
    both.ours = WrittenText(ours, size, both.guarded);
    both.platform = WrittenText(platform, size, both.guarded);
    bool plain_guarded = true;
    if (both.plain && WrittenText(plain, size, plain_guarded) != both.ours) both.ours = "<plain differs>";
    both.guarded = both.guarded && plain_guarded;
    return both;
}

inline Expansions ExpandBoth(size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Expansions both = ExpandBothList(size, format, args);
    va_end(args);
    return both;
}

// What a generated format reads, in this order: its conversions read the first slots,
// each as the slot's type, so that every value is read as what it is.
struct Values {
    int i0 = 0, i1 = 0, i2 = 0, i3 = 0;
    const char* t0 = "", * t1 = "", * t2 = "";
    unsigned u0 = 0, u1 = 0;
    long l0 = 0;
    unsigned long ul0 = 0;
    double d0 = 0;
    const void* p0 = nullptr;
    long long ll0 = 0;
};

enum class Slot { kInt, kText, kUnsigned, kLong, kUnsignedLong, kDouble, kPointer, kLongLong };
constexpr Slot kSlots[] = {Slot::kInt,  Slot::kText, Slot::kUnsigned, Slot::kInt,          Slot::kLong,
                           Slot::kText, Slot::kUnsignedLong, Slot::kInt, Slot::kUnsigned, Slot::kText,
                           Slot::kInt,  Slot::kDouble, Slot::kPointer, Slot::kLongLong};

inline Expansions ExpandBoth(size_t size, const std::string& format, const Values& v) {
    return ExpandBoth(size, format.c_str(), v.i0, v.t0, v.u0, v.i1, v.l0, v.t1, v.ul0, v.i2, v.u1, v.t2, v.i3,
                      v.d0, v.p0, v.ll0);
}

struct Conversions {
    std::vector<const char*> plain;  // what the recording's expansion writes itself
    std::vector<const char*> other;  // what goes to the platform's formatter
};

inline const Conversions& ConversionsOf(Slot slot) {
    static const Conversions kInt{{"%d", "%i", "%c"},
                                  {"%5d", "%-3i", "%+d", "% d", "%05d", "%.3d", "%hd", "%hhd", "%3c", "%-2c"}};
    static const Conversions kText{{"%s"}, {"%.3s", "%8s", "%-8s", "%.0s"}};
    static const Conversions kUnsigned{{"%u", "%x", "%X"}, {"%o", "%#x", "%08X", "%hu", "%.0u", "%#X"}};
    static const Conversions kLong{{"%ld", "%li"}, {"%6ld", "%+ld", "%-4li"}};
    static const Conversions kUnsignedLong{{"%lu", "%lx", "%lX"}, {"%#lx", "%lo", "%12lu"}};
    static const Conversions kDouble{{}, {"%f", "%g", "%e", "%.2f", "%E", "%G", "%10.3f"}};
    static const Conversions kPointer{{}, {"%p"}};
    static const Conversions kLongLong{{}, {"%lld", "%llx", "%llu"}};
    switch (slot) {
        case Slot::kInt: return kInt;
        case Slot::kText: return kText;
        case Slot::kUnsigned: return kUnsigned;
        case Slot::kLong: return kLong;
        case Slot::kUnsignedLong: return kUnsignedLong;
        case Slot::kDouble: return kDouble;
        case Slot::kPointer: return kPointer;
        case Slot::kLongLong: break;
    }
    return kLongLong;
}

// The texts a %s reads: empty, bytes of 0x80 and more (UTF-8 and GBK), and lengths
// about the recording buffer's.
inline const std::vector<std::string>& Texts() {
    static const std::vector<std::string> kTexts{"", "a", "disk full", "h\xC3\xA9llo \xE2\x82\xAC",
                                                 "\xD6\xD0\xCE\xC4", "\x80\xFF\x01", "100%", std::string(300, 'x'),
                                                 std::string(1000, 'y'), std::string(1023, 'z'),
                                                 std::string(1024, 'w')};
    return kTexts;
}

// A case from `next(bound)`, a choice below `bound`: literal runs (any byte but "%" and
// NUL, now and then long enough to be cut), "%%", conversions of the slots in order,
// the values of each type's edges or any, a null text now and then, and at times a
// lone "%" at the end.
template <typename Next>
void Generate(Next&& next, std::string& format, Values& v) {
    format.clear();
    v = Values();
    auto any32 = [&] { return (static_cast<uint32_t>(next(1u << 16)) << 16) | static_cast<uint32_t>(next(1u << 16)); };
    auto any_int = [&]() -> int {
        static const int kEdges[] = {INT_MIN, INT_MAX, 0, -1, 1, 9, 10, -10, 'A', 0xE9};
        if (next(2) == 0) return kEdges[next(sizeof kEdges / sizeof kEdges[0])];
        return static_cast<int>(any32());
    };
    auto any_unsigned = [&]() -> unsigned {
        static const unsigned kEdges[] = {0u, UINT_MAX, 0xDEADBEEFu, 1u, 15u, 16u, 0x80000000u};
        if (next(2) == 0) return kEdges[next(sizeof kEdges / sizeof kEdges[0])];
        return static_cast<unsigned>(any32());
    };
    auto any_text = [&]() -> const char* {
        if (next(16) == 0) return nullptr;
        const std::vector<std::string>& texts = Texts();
        return texts[next(static_cast<uint32_t>(texts.size()))].c_str();
    };
    auto literal = [&] {
        uint32_t shape = next(16);
        size_t length = shape < 8 ? next(4) : shape < 15 ? next(40) : 200 + next(1000);
        for (size_t i = 0; i < length; ++i) {
            char c = static_cast<char>(1 + next(255));
            format += c == '%' ? 'p' : c;
        }
        if (next(8) == 0) format += "%%";
    };
    // Mostly the first slots, which all have plain forms; now and then all of them.
    size_t count = next(4) == 0 ? next(sizeof kSlots / sizeof kSlots[0] + 1) : next(7);
    for (size_t i = 0; i < count; ++i) {
        literal();
        Slot slot = kSlots[i];
        const Conversions& forms = ConversionsOf(slot);
        bool plain = !forms.plain.empty() && next(8) != 0;
        const std::vector<const char*>& from = plain ? forms.plain : forms.other;
        format += from[next(static_cast<uint32_t>(from.size()))];
    }
    literal();
    if (next(32) == 0) format += '%';
    v.i0 = any_int(), v.i1 = any_int(), v.i2 = any_int(), v.i3 = any_int();
    v.t0 = any_text(), v.t1 = any_text(), v.t2 = any_text();
    v.u0 = any_unsigned(), v.u1 = any_unsigned();
    // long is 64 bits on Linux and 32 on Windows: its edges are each platform's.
    static const long kLongs[] = {LONG_MIN, LONG_MAX, 0L, -1L};
    v.l0 = next(2) == 0 ? kLongs[next(4)] : static_cast<long>(static_cast<unsigned long>(any32()) << (next(2) * 16));
    v.ul0 = next(2) == 0 ? ULONG_MAX : static_cast<unsigned long>(any32());
    v.d0 = static_cast<double>(any_int()) / 7.0;
    v.p0 = &v;
    v.ll0 = static_cast<long long>((static_cast<uint64_t>(any32()) << 32) | any32());
}

}  // namespace format_cases

#endif
