// The tool's platform on POSIX: names and text are bytes, already UTF-8 in a UTF-8 host.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/utf8.h"
#include "console.h"
#include "tool.h"
#include "xml_text.h"

namespace qelerr {

// The range starts at argv + 1 to leave out the program name, so a run without arguments gives an
// empty vector. It needs argc to be at least 1.
std::vector<std::string> CommandLine(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

// A short count is a failure, and empty text succeeds because 0 equals 0. The stream may buffer,
// so true means that it took the bytes, not that they have reached their destination.
bool Write(std::FILE* stream, const std::string& utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::string LibraryPath(const std::string& utf8) { return utf8; }
namespace {

// A name's bytes as text: UTF-8 as it is, GBK converted, anything else with each byte
// past ASCII as \xNN, so that no byte (a dot above all) is lost to the conversion.
std::string ShownName(const std::string& bytes) {
    // Readable is given a C string, which ends at its first NUL; GBK bytes that hold one therefore
    // go to the escaping below, which runs over the whole length.
    if (qel::IsUtf8(bytes.data(), bytes.size()) || (IsGbk(bytes) && bytes.find('\0') == std::string::npos)) {
        return Readable(bytes.c_str());
    }
    std::string out;
    // The bytes must be unsigned here: as a signed char, 0xB7 would be negative, pass the test
    // below 0x80 and go out raw. As it is, it becomes the four characters \xB7, which fit the
    // buffer with their NUL.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
    return out;
}

}  // namespace

// File names are bytes: shown as ShownName shows them.
std::string DisplayPath(const std::string& library_path) { return ShownName(library_path); }
std::string LibraryText(const std::string& utf8) { return utf8; }
std::string DisplayText(const std::string& library_text) { return ShownName(library_text); }

std::FILE* OpenFile(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }

bool IsDirectory(const std::string& utf8) {
    struct stat info;
    return stat(utf8.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

PathKind Examine(const std::string& utf8, std::string& error) {
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder and a link to nothing as
    // missing. LastErrorText has to come straight after it, before another call can change errno.
    if (stat(utf8.c_str(), &info) != 0) {
        error = LastErrorText();
        return PathKind::kMissing;
    }
    return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

std::string LastErrorText() { return std::strerror(errno); }

bool MakeDirectories(const std::string& utf8, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(utf8, failure);
    // An error counts only if the folder is not there afterwards; a folder that exists in the end
    // is what the caller asked for.
    if (failure && !IsDirectory(utf8)) {
        error = std::strerror(failure.value());
        return false;
    }
    return true;
}

std::vector<std::string> SubFolders(const std::string& utf8) {
    std::vector<std::string> names;
    std::error_code failure;
    // With the error_code forms, a folder that cannot be listed ends the loop instead of throwing.
    // If the listing breaks off midway, the names found until then are still returned.
    for (std::filesystem::directory_iterator it(utf8, failure), end; !failure && it != end; it.increment(failure)) {
        // Each entry has its own error code, so that one which cannot be examined is left out
        // without ending the loop through `failure`.
        std::error_code ignored;
        if (it->is_directory(ignored)) names.push_back(it->path().filename().string());
    }
    // Directory iteration has no set order; sorting makes the result the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// POSIX streams have no separate text mode, so there is nothing to switch.
void MakeStandardInputBinary() {}

NotAFile NotAFileOf(const std::string& utf8, std::string& what) {
    struct stat info;
    // lstat looks at the entry itself. A path that does not exist ends here as kNone, so when stat
    // fails below, the entry is there and it is following it that failed.
    if (lstat(utf8.c_str(), &info) != 0) return NotAFile::kNone;
    if (stat(utf8.c_str(), &info) != 0) {
        // errno is copied first because strerror may change it before the ELOOP test.
        int failure = errno;
        what = std::strerror(failure);
        return failure == ELOOP ? NotAFile::kLinkLoop : NotAFile::kDanglingLink;
    }
    // `info` now describes the target, so a link to a FIFO is reported just as the FIFO itself
    // would be.
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) return NotAFile::kNone;
    what = S_ISFIFO(info.st_mode) ? "a FIFO" : "a socket";
    return NotAFile::kSpecial;
}

std::vector<std::string> XmlEntriesNotFiles(const std::string& utf8) {
    std::vector<std::string> names;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(utf8, failure), end; !failure && it != end; it.increment(failure)) {
        std::string name = it->path().filename().string();
        std::string error;
        // The length test must come first: for a name of three bytes, size() - 4 would wrap round
        // to a huge offset and substr would throw.
        if (name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".xml" &&
            NotAFileOf(it->path().string(), error) != NotAFile::kNone) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeTemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelerr-XXXXXX").string();
    // mkdtemp creates the folder and writes the chosen name over the X's in place. It therefore
    // needs the string's own writable buffer, and `pattern` is the finished path afterwards.
    return mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
}

void RemoveTemporaryFolder(const std::string& utf8) {
    std::error_code ignored;
    std::filesystem::remove_all(utf8, ignored);
}

}  // namespace qelerr
