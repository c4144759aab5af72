// The callers' encoding: which one (a host's call, the environment, the host's locale,
// GBK) and the conversions of callers' texts to and from the documents' UTF-8.
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "qelerror.h"
#include "immortal.h"
#include "platform.h"
#include "util.h"

namespace qel {

namespace {

const CallerEncoding kGbk = {CallerEncoding::kGbk, nullptr};
const CallerEncoding kUtf8 = {CallerEncoding::kUtf8, nullptr};

// The codesets hosts named, each kept for the process's life (a conversion may be
// using one while another thread names the next): a list that only grows, by names
// the C library knows, so it stays as short as the names hosts use.
struct NamedCodeset {
    CallerEncoding encoding;
    std::string name;
    NamedCodeset* next;
};
struct NamedCodesets {
    platform::Lock lock;
    NamedCodeset* first = nullptr;
};
Immortal<NamedCodesets> named_codesets;

const CallerEncoding* KeepCodeset(const std::string& name) {
    NamedCodesets& codesets = named_codesets.get();
    platform::LockGuard guard(codesets.lock);
    for (NamedCodeset* known = codesets.first; known != nullptr; known = known->next) {
        if (known->name == name) return &known->encoding;
    }
    NamedCodeset* added = new NamedCodeset{{CallerEncoding::kCodeset, nullptr}, name, codesets.first};
    added->encoding.codeset = added->name.c_str();
    codesets.first = added;
    return &added->encoding;
}

// The encoding a name means: GBK for the GBK family, UTF-8, another codeset the C
// library converts, or null for a name this platform does not know.
const CallerEncoding* EncodingNamed(const std::string& name) {
    std::string key;
    std::string upper;
    for (char c : name) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        upper += u;
        if (u != '-' && u != '_') key += u;
    }
    if (key == "UTF8") return &kUtf8;
    // GB2312 and GB18030 texts are read as GBK, their common part.
    if (key == "GBK" || key == "CP936" || key == "GB2312" || key == "GB18030" || key == "EUCCN" ||
        key == "WINDOWS936" || key == "MS936") {
        return &kGbk;
    }
    if (!platform::CodesetAvailable(upper.c_str())) return nullptr;
    return KeepCodeset(upper);
}

// The host's call; null: the default rule.
std::atomic<const CallerEncoding*> called_encoding{nullptr};

const CallerEncoding& DefaultEncoding() {
    // Decided once, at the first conversion: a host sets its locale at its start.
    static const CallerEncoding* const decided = []() noexcept {
        // The setting, the locale's names and a codeset kept take memory: out of it,
        // GBK (and no exception out of the conversions).
        try {
            CallerEncodingSource source;
            std::string detail;
            CallerEncoding encoding = DecideDefaultCallerEncoding(source, detail);
            if (encoding.kind == CallerEncoding::kGbk) return &kGbk;
            if (encoding.kind == CallerEncoding::kUtf8) return &kUtf8;
            return KeepCodeset(encoding.codeset);
        } catch (...) {
            return &kGbk;
        }
    }();
    return *decided;
}

ConvBuffer FromString(const std::string& text) {
    ConvBuffer out;
    if (text.size() >= static_cast<size_t>(INT32_MAX) || !out.Reserve(static_cast<int>(text.size()) + 1)) {
        out.Fail();
        return out;
    }
    std::memcpy(out.data(), text.data(), text.size());
    out.Finish(static_cast<int>(text.size()));
    return out;
}

}  // namespace

CallerEncoding DecideDefaultCallerEncoding(CallerEncodingSource& source, std::string& detail) {
    std::string value;
    if (platform::kCallerEncodingChoosable && platform::EnvironmentValue("QELERROR_CALLER_ENCODING", value)) {
        source = CallerEncodingSource::kEnvironment;
        detail = "QELERROR_CALLER_ENCODING=" + value;
        const CallerEncoding* named = EncodingNamed(value);
        // A name the C library does not know leaves the product's GBK.
        return named != nullptr ? *named : kGbk;
    }
    std::string codeset;
    std::string locale;
    if (platform::HostLocaleCodeset(codeset, locale)) {
        const CallerEncoding* named = EncodingNamed(codeset);
        if (named != nullptr) {
            source = CallerEncodingSource::kLocale;
            detail = "LC_CTYPE " + locale + ", codeset " + codeset;
            return *named;
        }
    }
    source = CallerEncodingSource::kDefault;
    detail.clear();
    return kGbk;
}

CallerEncoding CurrentCallerEncoding() {
    const CallerEncoding* called = called_encoding.load(std::memory_order_acquire);
    return called != nullptr ? *called : DefaultEncoding();
}

int SetCallerEncodingByName(const char* name) {
    if (name == nullptr) {
        called_encoding.store(nullptr, std::memory_order_release);
        return QELERR_OK;
    }
    if (*name == '\0') return QELERR_INVALID_ARGUMENT;
    const CallerEncoding* named = EncodingNamed(name);
    if (named == nullptr) return QELERR_UNSUPPORTED;
    called_encoding.store(named, std::memory_order_release);
    return QELERR_OK;
}

const char* CallerEncodingName(const CallerEncoding& encoding) {
    switch (encoding.kind) {
        case CallerEncoding::kGbk:
            return "GBK";
        case CallerEncoding::kUtf8:
            return "UTF-8";
        case CallerEncoding::kCodeset:
            break;
    }
    return encoding.codeset;
}

namespace {

// A text converted by the C library to or from `codeset`, through a string that grows:
// out of memory, the conversion fails (an empty text), as every conversion here does,
// and nothing is thrown.
ConvBuffer ThroughCodeset(const char* text, const char* codeset,
                          bool (*convert)(const char*, const char*, size_t, std::string&)) {
    try {
        std::string converted;
        if (text != nullptr && convert(codeset, text, std::strlen(text), converted)) return FromString(converted);
    } catch (const std::bad_alloc&) {
    }
    ConvBuffer failed;
    failed.Fail();
    return failed;
}

ConvBuffer DecodedCallerText(const char* text) {
    CallerEncoding encoding = CurrentCallerEncoding();
    // UTF-8 to UTF-8 goes through the decoder all the same, so that what is stored is valid.
    if (encoding.kind == CallerEncoding::kUtf8) return ValidUtf8(text);
    if (encoding.kind == CallerEncoding::kGbk) return GbkToUtf8(text);
    return ThroughCodeset(text, encoding.codeset, &platform::CodesetToUtf8);
}

}  // namespace

ConvBuffer CallerToUtf8(const char* text) {
    ConvBuffer converted = DecodedCallerText(text);
    converted.KeepToXmlCharacters();
    return converted;
}

ConvBuffer Utf8ToCaller(const char* text) {
    CallerEncoding encoding = CurrentCallerEncoding();
    if (encoding.kind == CallerEncoding::kUtf8) return ValidUtf8(text);
    if (encoding.kind == CallerEncoding::kGbk) return Utf8ToGbk(text);
    return ThroughCodeset(text, encoding.codeset, &platform::Utf8ToCodeset);
}

size_t CallerCut(const char* text, size_t length, size_t size) {
    size_t n = std::min(length, size - 1);
    if (n == length) return n;
    CallerEncoding encoding = CurrentCallerEncoding();
    if (encoding.kind == CallerEncoding::kUtf8) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        return n;
    }
    if (encoding.kind == CallerEncoding::kCodeset) return platform::CodesetWholeCharacters(encoding.codeset, text, n);
    // A GBK trail byte can look like a lead byte, so characters are counted from the
    // start: a lead byte (0x81 to 0xFE) and the byte after it are one character.
    size_t end = 0;
    for (;;) {
        auto byte = static_cast<unsigned char>(text[end]);
        size_t width = byte >= 0x81 && byte <= 0xFE && end + 1 < length ? 2 : 1;
        if (end + width > n) return end;
        end += width;
    }
}

}  // namespace qel
