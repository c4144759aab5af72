// Code-page conversion on POSIX through iconv, with the Windows replacement rules
// for flags 0: undecodable GBK bytes and unencodable characters become "?",
// malformed UTF-8 becomes U+FFFD.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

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
    long bytes = Run(cd, src, static_cast<size_t>(src_len), reinterpret_cast<char*>(out),
                     out != nullptr ? static_cast<size_t>(out_units) * 2 : 0,
                     gbk ? kQuestion16 : kReplacement16, 2, 1);
    return bytes < 0 ? 0 : static_cast<int>(bytes / 2);
}

int WideToMultiByte(CodePage page, const char16_t* src, int src_units, char* out, int out_len) {
    if (src == nullptr || src_units <= 0 || (out != nullptr && out_len <= 0)) return 0;
    bool gbk = page == kCodePageGbk;
    Converter converter(gbk ? kWideToGbk : kWideToUtf8);
    iconv_t cd = converter.get();
    if (cd == kNoConverter) return 0;
    long bytes = Run(cd, reinterpret_cast<const char*>(src), static_cast<size_t>(src_units) * 2,
                     out, out != nullptr ? static_cast<size_t>(out_len) : 0, gbk ? "?" : kReplacement8,
                     gbk ? 1 : 3, 2);
    return bytes < 0 ? 0 : static_cast<int>(bytes);
}

}  // namespace platform
}  // namespace qel
