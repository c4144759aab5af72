// How the loader reads a description file: its name (module and language), its text
// and its Code attributes.
#ifndef QELERROR_DESCRIPTION_FILES_H
#define QELERROR_DESCRIPTION_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

namespace platform {
struct DirEntry;
struct FileIdentity;
}  // namespace platform

// What in a Code attribute makes it read otherwise than it looks (the first found).
enum class CodeQuirk {
    kNone,
    kLeadingSpace,        // white space before the digits
    kSign,                // "+" or "-" (a minus negates modulo 2^32)
    kUpperCaseHexPrefix,  // "0X…": only a lower-case "0x" means hexadecimal; read in base 10
    kNoDigits,            // no digit where the number should begin
    kOutOfRange,          // beyond 32 bits: read as 4294967295
    kTrailingText,        // text after the digits, which is ignored
};

struct CodeReading {
    uint32_t value = 0;
    CodeQuirk quirk = CodeQuirk::kNone;
    const char* rest = nullptr;  // where reading stopped
};

// A Code attribute as the loader reads it: hexadecimal after a lower-case "0x",
// otherwise decimal, as a 32-bit strtoul reads it.
CodeReading ReadCodeAttribute(const char* text);
uint32_t ParseCodeAttribute(const char* text);

// How the loader reads a file's path: module and language around its last two dots,
// the module from the last separator before them, files "system.…" under module
// "system". `valid` is false when the path has no two such dots.
struct DescriptionFileName {
    bool valid = false;
    std::string module;
    std::string language;
};
DescriptionFileName SplitDescriptionPath(const std::string& path);

// The most a description file may hold before its end or its first NUL (the parser
// reads no further than that): a file with more is not read, so that no file costs
// the start more than this much memory for its text.
constexpr size_t kMaxDescriptionFileBytes = 16u << 20;

// Why a description file's text could not be had.
enum class TextProblem {
    kNone,
    kCannotOpen,
    kTooLarge,   // more than kMaxDescriptionFileBytes before the end or a NUL
    kReadError,  // the platform failed part way
};

// A description file's text as the parser is given it: the bytes of the one handle
// opened on it (platform::ReadOnlyFile: never waiting, a regular file only), up to a
// NUL (nothing past it is read), line ends as "\n"; false, with the reason in
// `problem` when one is given, when the file cannot be opened as a regular file, read,
// or holds too much.
bool ReadDescriptionText(const std::string& path, std::string& text, TextProblem* problem = nullptr);

// Whether the scan reads a file of this name at all: it must end in ".xml" (in any
// case). The Windows search for "*.xml" also yields names whose short 8.3 form matches
// ("net.en-us.xmlbak" as NET~1.XML), so the scan checks the name itself.
bool HasDescriptionFileExtension(const std::string& name);

// Whether the loader passes over a file of this name: of the names beginning with
// "system." it reads only "system.win…" (filed under module "system").
bool IsUnreadSystemFile(const std::string& name);

// The identity of a listed entry at `path`: the listing's where it learnt one, else one
// more look at the file. The loader notes it and a start from an image compares it, so
// both take it the same way.
bool IdentifyEntry(const std::string& path, const platform::DirEntry& entry, platform::FileIdentity& identity);

}  // namespace qel

#endif
