// The tool's platform on POSIX: names and text are bytes, already UTF-8 in a UTF-8 host.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

#include "console.h"
#include "tool.h"

namespace qelerr {

std::vector<std::string> CommandLine(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool Write(std::FILE* stream, const std::string& utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::string LibraryPath(const std::string& utf8) { return utf8; }
// File names are bytes: UTF-8 as it is, anything else taken as GBK.
std::string DisplayPath(const std::string& library_path) { return Readable(library_path.c_str()); }

std::FILE* OpenFile(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }

bool IsDirectory(const std::string& utf8) {
    struct stat info;
    return stat(utf8.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace qelerr
