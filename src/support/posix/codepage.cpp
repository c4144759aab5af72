// Code-page conversion on POSIX through iconv, with the Windows replacement rules
// for flags 0: undecodable GBK bytes and unencodable characters become "?",
// malformed UTF-8 becomes U+FFFD. Where glibc's CP936 differs from Windows' code page
// 936 (the user-defined and private-use areas, a few codes Windows sends to private
// use, 0xFF, Windows' best-fit encodings), a table of the library's own decides.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

extern const bool kCallerEncodingChoosable = true;

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

const char* const kPairs[4][2] = {
    {"UTF-16LE", "CP936"}, {"UTF-16LE", "UTF-8"}, {"CP936", "UTF-16LE"}, {"UTF-8", "UTF-16LE"}};
enum Direction { kGbkToWide, kUtf8ToWide, kWideToGbk, kWideToUtf8 };

// iconv descriptors are not thread-safe and costly to open: each thread keeps its own.
class Converters {
public:
    ~Converters();
    // The thread's descriptor for `direction`, reset to its initial state.
    iconv_t Get(Direction direction) {
        iconv_t& cd = descriptors_[direction];
        if (cd == kNoConverter) cd = iconv_open(kPairs[direction][0], kPairs[direction][1]);
        if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

private:
    iconv_t descriptors_[4] = {kNoConverter, kNoConverter, kNoConverter, kNoConverter};
};

thread_local Converters converters;
// Set once the thread's converters are destroyed at its exit, for the conversions that
// come after (from a host's own thread-local destructors or exit handlers). Trivially
// destructible, so it stays readable until the thread has ended.
thread_local bool converters_gone = false;

Converters::~Converters() {
    converters_gone = true;
    for (iconv_t& cd : descriptors_) {
        if (cd != kNoConverter) iconv_close(cd);
        cd = kNoConverter;
    }
}

// The descriptor for one conversion: the thread's own, or, once those are gone, one
// opened for this conversion and closed after it.
class Converter {
public:
    explicit Converter(Direction direction) {
        if (!converters_gone) {
            cd_ = converters.Get(direction);
        } else {
            cd_ = iconv_open(kPairs[direction][0], kPairs[direction][1]);
            owned_ = true;
        }
    }
    ~Converter() {
        if (owned_ && cd_ != kNoConverter) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_ = kNoConverter;
    bool owned_ = false;
};

// Runs one conversion; with a null output it counts into a scratch area.
// `replacement` (of `replacement_len` bytes) stands for each unit that fails, and
// `step` input bytes are passed over for it. Returns the output bytes, or -1.
long Run(iconv_t cd, const char* src, size_t src_len, char* out, size_t out_len,
         const char* replacement, size_t replacement_len, size_t step) {
    char scratch[512];
    char* in = const_cast<char*>(src);
    size_t in_left = src_len;
    long produced = 0;
    char* target = out;
    size_t target_left = out_len;
    for (;;) {
        char* dst = out != nullptr ? target : scratch;
        size_t dst_left = out != nullptr ? target_left : sizeof scratch;
        char* dst_start = dst;
        size_t rc = iconv(cd, in_left > 0 ? &in : nullptr, &in_left, &dst, &dst_left);
        size_t written = static_cast<size_t>(dst - dst_start);
        produced += static_cast<long>(written);
        if (out != nullptr) {
            target = dst;
            target_left = dst_left;
        }
        if (rc != static_cast<size_t>(-1)) {
            if (in_left == 0) return produced;
            continue;
        }
        if (errno == E2BIG) {
            if (out != nullptr) return -1;
            continue;  // counting: the scratch is reused
        }
        if (errno != EILSEQ && errno != EINVAL) return -1;
        // Replace the unit that failed and go on after it.
        if (out != nullptr) {
            if (target_left < replacement_len) return -1;
            std::memcpy(target, replacement, replacement_len);
            target += replacement_len;
            target_left -= replacement_len;
        }
        produced += static_cast<long>(replacement_len);
        size_t skip = step < in_left ? step : in_left;
        in += skip;
        in_left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (in_left == 0) return produced;
    }
}

const char kQuestion16[2] = {'?', 0};

struct CodeMapping {
    uint16_t from;
    uint16_t to;
};

#include "cp936_overrides.inc"

// Which high bytes (of a byte pair or a unit; 0 for single bytes) the table has at all,
// so that ordinary characters skip the search.
template <size_t N>
constexpr std::array<bool, 256> HighBytesOf(const CodeMapping (&table)[N]) {
    std::array<bool, 256> seen{};
    for (const CodeMapping& mapping : table) seen[mapping.from >> 8] = true;
    return seen;
}
constexpr std::array<bool, 256> kDecodeHighBytes = HighBytesOf(kDecodeOverrides);
constexpr std::array<bool, 256> kEncodeHighBytes = HighBytesOf(kEncodeOverrides);

template <size_t N>
const CodeMapping* FindMapping(const CodeMapping (&table)[N], const std::array<bool, 256>& high_bytes,
                               unsigned from) {
    if (!high_bytes[from >> 8]) return nullptr;
    const CodeMapping* found = std::lower_bound(
        table, table + N, from, [](const CodeMapping& mapping, unsigned value) { return mapping.from < value; });
    return found != table + N && found->from == from ? found : nullptr;
}

// The output of one conversion, written or (without a buffer) counted.
class Output {
public:
    Output(char* out, size_t capacity) : out_(out), capacity_(capacity) {}
    char* at() const { return out_ != nullptr ? out_ + produced_ : nullptr; }
    size_t room() const { return out_ != nullptr ? capacity_ - produced_ : 0; }
    bool Add(long bytes) {
        if (bytes < 0) return false;
        produced_ += static_cast<size_t>(bytes);
        return true;
    }
    bool Put(const char* bytes, size_t n) {
        if (out_ != nullptr) {
            if (room() < n) return false;
            std::memcpy(at(), bytes, n);
        }
        produced_ += n;
        return true;
    }
    long produced() const { return static_cast<long>(produced_); }

private:
    char* out_;
    size_t capacity_;
    size_t produced_ = 0;
};

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool EndsPair(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// GBK to UTF-16LE: iconv over the stretches between the places the table decides. A
// lead byte and the byte after it are one character, as on Windows: "?" when that
// byte cannot end a pair.
long DecodeGbk(iconv_t cd, const char* src, size_t length, Output& output) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src);
    size_t run = 0;
    auto flush = [&](size_t end) {
        return end == run ||
               output.Add(Run(cd, src + run, end - run, output.at(), output.room(), kQuestion16, 2, 1));
    };
    for (size_t i = 0; i < length;) {
        unsigned char c = bytes[i];
        // The common cases first: ASCII, and a pair whose lead the table never names.
        if (c < 0x80) {
            ++i;
            continue;
        }
        bool pair = IsLeadByte(c) && i + 1 < length;
        if (pair && !kDecodeHighBytes[c] && EndsPair(bytes[i + 1])) {
            i += 2;
            continue;
        }
        size_t width = pair ? 2 : 1;
        char16_t unit;
        if (pair && !EndsPair(bytes[i + 1])) {
            unit = u'?';
        } else if (const CodeMapping* mapping = FindMapping(kDecodeOverrides, kDecodeHighBytes, pair ? (c << 8 | bytes[i + 1]) : c)) {
            unit = mapping->to;
        } else {
            i += width;
            continue;
        }
        const char encoded[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        if (!flush(i) || !output.Put(encoded, 2)) return -1;
        i += width;
        run = i;
    }
    return flush(length) ? output.produced() : -1;
}

// UTF-16LE to GBK, likewise.
long EncodeGbk(iconv_t cd, const char16_t* src, size_t units, Output& output) {
    size_t run = 0;
    auto flush = [&](size_t end) {
        return end == run || output.Add(Run(cd, reinterpret_cast<const char*>(src + run), (end - run) * 2,
                                            output.at(), output.room(), "?", 1, 2));
    };
    for (size_t i = 0; i < units; ++i) {
        if (src[i] < 0x80) continue;
        const CodeMapping* mapping = FindMapping(kEncodeOverrides, kEncodeHighBytes, src[i]);
        if (mapping == nullptr) continue;
        const char encoded[2] = {static_cast<char>(mapping->to >> 8), static_cast<char>(mapping->to & 0xFF)};
        bool single = mapping->to <= 0xFF;
        if (!flush(i) || !output.Put(single ? encoded + 1 : encoded, single ? 1 : 2)) return -1;
        run = i + 1;
    }
    return flush(units) ? output.produced() : -1;
}
const char kReplacement16[2] = {static_cast<char>(0xFD), static_cast<char>(0xFF)};
const char kReplacement8[3] = {static_cast<char>(0xEF), static_cast<char>(0xBF),
                               static_cast<char>(0xBD)};

}  // namespace

int MultiByteToWide(CodePage page, const char* src, int src_len, char16_t* out, int out_units) {
    if (src == nullptr || src_len <= 0 || (out != nullptr && out_units <= 0)) return 0;
    bool gbk = page == kCodePageGbk;
    Converter converter(gbk ? kGbkToWide : kUtf8ToWide);
    iconv_t cd = converter.get();
    if (cd == kNoConverter) return 0;
    long bytes;
    if (gbk) {
        Output output(reinterpret_cast<char*>(out), out != nullptr ? static_cast<size_t>(out_units) * 2 : 0);
        bytes = DecodeGbk(cd, src, static_cast<size_t>(src_len), output);
    } else {
        bytes = Run(cd, src, static_cast<size_t>(src_len), reinterpret_cast<char*>(out),
                    out != nullptr ? static_cast<size_t>(out_units) * 2 : 0, kReplacement16, 2, 1);
    }
    return bytes < 0 ? 0 : static_cast<int>(bytes / 2);
}

int WideToMultiByte(CodePage page, const char16_t* src, int src_units, char* out, int out_len) {
    if (src == nullptr || src_units <= 0 || (out != nullptr && out_len <= 0)) return 0;
    bool gbk = page == kCodePageGbk;
    Converter converter(gbk ? kWideToGbk : kWideToUtf8);
    iconv_t cd = converter.get();
    if (cd == kNoConverter) return 0;
    long bytes;
    if (gbk) {
        Output output(out, out != nullptr ? static_cast<size_t>(out_len) : 0);
        bytes = EncodeGbk(cd, src, static_cast<size_t>(src_units), output);
    } else {
        bytes = Run(cd, reinterpret_cast<const char*>(src), static_cast<size_t>(src_units) * 2, out,
                    out != nullptr ? static_cast<size_t>(out_len) : 0, kReplacement8, 3, 2);
    }
    return bytes < 0 ? 0 : static_cast<int>(bytes);
}

}  // namespace platform
}  // namespace qel
