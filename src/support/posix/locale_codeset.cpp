// The host's locale codeset, and conversions between any codeset iconv knows and
// UTF-8, for callers whose narrow texts are in the locale the host set.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One iconv descriptor for one conversion (these are rare: a descriptor of its own per
// call keeps them free of shared state).
class Descriptor {
public:
    Descriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Descriptor() {
        if (cd_ != kNoConverter) iconv_close(cd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool ok() const { return cd_ != kNoConverter; }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// An iconv name, never an option: "//TRANSLIT" and the like are not names.
bool PlainName(const char* codeset) { return codeset != nullptr && *codeset != '\0' && !std::strchr(codeset, '/'); }

// Converts as much of the input as iconv takes, through a buffer on the stack, appending
// the output to `out` where one is given: 0 at the end of the input, else the errno of
// the first failure other than a full buffer.
int ConvertUntilStopped(iconv_t cd, char*& in, size_t& in_left, std::string* out) {
    char buffer[256];
    while (in_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        if (out != nullptr) out->append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) return errno;
    }
    return 0;
}

// Converts with `replacement` for each byte (decoding) or character (encoding, `step`
// bytes of UTF-8 at least one) that fails.
bool Run(const char* to, const char* from, const char* text, size_t length, const char* replacement, bool encoding,
         std::string& out) {
    if (!PlainName(to) || !PlainName(from)) return false;
    Descriptor cd(to, from);
    if (!cd.ok()) return false;
    out.clear();
    char* in = const_cast<char*>(text);
    size_t in_left = length;
    for (int error; (error = ConvertUntilStopped(cd.get(), in, in_left, &out)) != 0;) {
        if (error != EILSEQ && error != EINVAL) return false;
        out += replacement;
        // Decoding passes over one byte; encoding one UTF-8 character.
        size_t skip = 1;
        if (encoding) {
            while (skip < in_left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        }
        in += skip;
        in_left -= skip;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    // The shift back to the initial state of a stateful codeset.
    char buffer[256];
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return true;
}

}  // namespace

bool HostLocaleCodeset(std::string& codeset, std::string& locale) {
    // The global locale, whatever locale the calling thread uses (uselocale).
    locale_t global = duplocale(LC_GLOBAL_LOCALE);
    if (global == static_cast<locale_t>(0)) return false;
    const char* name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), global);
    const char* set = nl_langinfo_l(CODESET, global);
    locale = name != nullptr ? name : "";
    codeset = set != nullptr ? set : "";
    freelocale(global);
    return !locale.empty() && locale != "C" && locale != "POSIX" && !codeset.empty();
}

bool CodesetAvailable(const char* codeset) {
    if (!PlainName(codeset)) return false;
    Descriptor to(codeset, "UTF-8");
    Descriptor from("UTF-8", codeset);
    return to.ok() && from.ok();
}

bool CodesetToUtf8(const char* codeset, const char* text, size_t length, std::string& out) {
    return Run("UTF-8", codeset, text, length, "\xEF\xBF\xBD", false, out);
}

bool Utf8ToCodeset(const char* codeset, const char* text, size_t length, std::string& out) {
    return Run(codeset, "UTF-8", text, length, "?", true, out);
}

size_t CodesetWholeCharacters(const char* codeset, const char* text, size_t length) {
    if (!PlainName(codeset)) return length;
    Descriptor cd("UTF-8", codeset);
    if (!cd.ok()) return length;
    char* in = const_cast<char*>(text);
    size_t in_left = length;
    for (int error; (error = ConvertUntilStopped(cd.get(), in, in_left, nullptr)) != 0;) {
        if (error == EINVAL) break;  // a character cut at the end
        // A byte that does not decode counts as one.
        ++in;
        --in_left;
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return length - in_left;
}

}  // namespace platform
}  // namespace qel
