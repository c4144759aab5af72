// How the loader reads a description file's name, its text and its Code attributes.
#include <algorithm>
#include <cstring>

#include "description_files.h"
#include "support/platform.h"

namespace qel {

namespace {

// A fixed set of characters, where isspace would follow the host's locale.
bool IsCodeSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Letters count past f, up to 35 for z, and anything else, the ending NUL included, gives 99, so
// the caller's test against its base ends the number in either base.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// strtoul on a 32-bit unsigned long: leading space and a sign accepted, "0x" or "0X"
// skipped in base 16 when a digit follows, stops at the first non-digit, out of range
// gives 4294967295, a minus sign negates modulo 2^32.
CodeReading ReadCode(const char* text, int base) {
    CodeReading reading;
    const char* p = text;
    while (IsCodeSpace(*p)) ++p;
    // The first quirk found is kept: a leading space hides a sign, and either hides what is found
    // later.
    if (p != text) reading.quirk = CodeQuirk::kLeadingSpace;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        if (reading.quirk == CodeQuirk::kNone) reading.quirk = CodeQuirk::kSign;
    }
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // With no hex digit after it, the prefix stays unread: "0xg" reads as the digit 0, with
        // `rest` at the "x".
        if (DigitValue(p[2]) < 16) {
            p += 2;
        } else if (reading.quirk == CodeQuirk::kNone) {
            reading.quirk = CodeQuirk::kNoDigits;
        }
    }
    const char* digits = p;
    uint64_t value = 0;
    bool overflow = false;
    for (; DigitValue(*p) < base; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
        // Held at the 32-bit maximum, the 64-bit product cannot wrap however many digits follow,
        // and the loop still runs past them all, so `rest` lies after the whole number.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    reading.rest = p;
    if (reading.quirk == CodeQuirk::kNone) {
        if (p == digits) {
            reading.quirk = CodeQuirk::kNoDigits;
        } else if (overflow) {
            reading.quirk = CodeQuirk::kOutOfRange;
        } else if (*p != '\0') {
            // "0X1F" comes here read in base 10: the value is 0 and the reading stops at the "X".
            reading.quirk = text[0] == '0' && text[1] == 'X' ? CodeQuirk::kUpperCaseHexPrefix : CodeQuirk::kTrailingText;
        }
    }
    if (overflow) {
        reading.value = 0xFFFFFFFFu;
    } else {
        uint32_t result = static_cast<uint32_t>(value);
        // "-1" gives 4294967295. An overflow is decided before this, so its sign has no effect.
        reading.value = negative ? static_cast<uint32_t>(0u - result) : result;
    }
    return reading;
}
}  // namespace

CodeReading ReadCodeAttribute(const char* text) {
    // Only a lower-case "0x" at the very start selects base 16; " 0x10" is read in base 10 and
    // gives 0.
    return ReadCode(text, (text[0] == '0' && text[1] == 'x') ? 16 : 10);
}

// The value alone: 4294967295 may be the code as written or one out of range, which only the
// reading's quirk tells apart.
uint32_t ParseCodeAttribute(const char* text) { return ReadCodeAttribute(text).value; }

// On failure `text` is left empty and the reason goes to `problem`, which may be null.
bool ReadDescriptionText(const std::string& path, std::string& text, TextProblem* problem) {
    TextProblem unasked;
    TextProblem& why = problem != nullptr ? *problem : unasked;
    why = TextProblem::kNone;
    text.clear();
    platform::ReadOnlyFile file;
    if (!file.Open(path)) {
        why = TextProblem::kCannotOpen;
        return false;
    }
    // Straight into the text, a step at a time (never a buffer on the stack: hosts start
    // the library on small stacks), and no further than a NUL or one byte past the
    // limit, whatever size the file claims: a sparse file of zeros costs one step.
    constexpr size_t kStep = 64 * 1024;
    for (;;) {
        size_t had = text.size();
        // At least 1, since a text past the limit has already returned; a read of 0 bytes
        // therefore means the end of the file.
        size_t want = std::min(kStep, kMaxDescriptionFileBytes + 1 - had);
        text.resize(had + want);
        std::ptrdiff_t got = file.Read(&text[had], want);
        if (got < 0) {
            why = TextProblem::kReadError;
            text.clear();
            return false;
        }
        size_t n = static_cast<size_t>(got);
        text.resize(had + n);
        // Only the new bytes are searched. The text ends before the NUL, and this comes ahead of
        // the size check, so a NUL just past the limit still leaves a text that is accepted.
        if (const void* nul = std::memchr(text.data() + had, '\0', n)) {
            text.resize(static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
            break;
        }
        if (text.size() > kMaxDescriptionFileBytes) {
            why = TextProblem::kTooLarge;
            text.clear();
            return false;
        }
        if (n == 0) break;
    }
    size_t out = text.find('\r');
    if (out == std::string::npos) out = text.size();
    // CR LF and a lone CR both become LF, in place: "a\r\nb\rc" becomes "a\nb\nc". `out` never
    // passes `in`, so no byte is overwritten before it is read.
    for (size_t in = out; in < text.size(); ++in) {
        if (text[in] != '\r') {
            text[out++] = text[in];
            continue;
        }
        text[out++] = '\n';
        if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
    }
    text.resize(out);
    return true;
}

// The last two dots bound the language: "system.win.en.xml" gives language "en" and module
// "system.win", which is then shortened to "system".
DescriptionFileName SplitDescriptionPath(const std::string& path) {
    DescriptionFileName name;
    std::string::size_type p1 = path.rfind('.');
    std::string::size_type p2 = (p1 == std::string::npos || p1 == 0) ? std::string::npos
                                                                     : path.rfind('.', p1 - 1);
    // Neither dot may be at position 0, which also keeps `p2 - 1` below from wrapping.
    if (p1 == std::string::npos || p1 == 0 || p2 == std::string::npos || p2 == 0) return name;
    std::string::size_type p3 = path.rfind(platform::kPathSeparator, p2 - 1);
    std::string::size_type module_start = p3 == std::string::npos ? 0 : p3 + 1;
    name.valid = true;
    name.language = path.substr(p2 + 1, p1 - p2 - 1);
    name.module = path.substr(module_start, p2 - module_start);
    if (name.module.compare(0, 7, "system.") == 0) name.module = "system";
    return name;
}

bool HasDescriptionFileExtension(const std::string& name) {
    if (name.size() < 4) return false;
    const char* ext = name.c_str() + name.size() - 4;
    return ext[0] == '.' && (ext[1] == 'x' || ext[1] == 'X') && (ext[2] == 'm' || ext[2] == 'M') &&
           (ext[3] == 'l' || ext[3] == 'L');
}

bool IsUnreadSystemFile(const std::string& name) {
    // True for "system.en.xml", false for "system.win.en.xml". The first comparison must come
    // first: it proves the name has the 7 characters without which the second would throw.
    return name.compare(0, 7, "system.") == 0 && name.compare(7, 3, "win") != 0;
}

bool IdentifyEntry(const std::string& path, const platform::DirEntry& entry, platform::FileIdentity& identity) {
    identity = entry.identity;
    // The file itself is asked only when the directory listing did not already identify it.
    return entry.identified || platform::IdentifyFile(path, identity);
}

}  // namespace qel
