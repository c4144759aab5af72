// The tool's platform on Windows: arguments from GetCommandLineW, output to a console
// through WriteConsoleW (UTF-16), so that Chinese texts read right whatever the
// console's code page; redirected output stays UTF-8 bytes.
#include <windows.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>

#include "console.h"

namespace qelerr {

namespace {

// The first call only measures, the second converts. Lengths are passed explicitly, so no
// terminator is counted and a NUL inside the text is kept. Empty text returns early because the
// API treats a length of zero as an error. The three UTF-8 bytes of one common Chinese character
// become one UTF-16 unit.
std::wstring Widen(const std::string& text, UINT code_page) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// The reverse of Widen, with the same two calls. When the target is the ANSI code page, a
// character it lacks is replaced by a substitute, so that direction can lose text.
std::string Narrow(const std::wstring& wide, UINT code_page) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

// GetConsoleMode succeeds only for a console handle, which makes it the test here; the mode itself
// is not used. A stream redirected to a file or pipe gives null, and Write then sends plain bytes.
HANDLE ConsoleOf(std::FILE* stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

// The parameters are ignored because argv comes in the ANSI code page, which cannot hold every
// character. The loop starts at 1 to skip the program name.
std::vector<std::string> CommandLine(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(Narrow(wide[i], CP_UTF8));
    // CommandLineToArgvW returns the array and its strings as one block, so a single LocalFree
    // releases them all, after the last string is copied.
    LocalFree(wide);
    return args;
}

bool Write(std::FILE* stream, const std::string& utf8) {
    HANDLE console = ConsoleOf(stream);
    if (console == nullptr) return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
    // WriteConsoleW goes round the stdio buffer; without the flush, text still waiting there would
    // appear after this text.
    std::fflush(stream);
    std::wstring wide = Widen(utf8, CP_UTF8);
    DWORD written = 0;
    // Empty text counts as written. Otherwise `written` is in UTF-16 units, so it is compared with
    // the wide length and not with the UTF-8 size.
    return wide.empty() ||
           (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE &&
            written == wide.size());
}

// _isatty is true for any character device, so this is a wider test than ConsoleOf.
bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// Paths are UTF-8 for the library too; with the separators it joins paths with, so that
// it splits a file's module from its folder where it would in its own scan.
std::string LibraryPath(const std::string& utf8) {
    std::string path = utf8;
    for (char& c : path) {
        // Replacing single bytes is sound in UTF-8: the bytes of a multibyte character are all
        // 0x80 or above, so none can be mistaken for a slash.
        if (c == '/') c = '\\';
    }
    return path;
}
std::string DisplayPath(const std::string& library_path) { return library_path; }
// Both conversions go through UTF-16, as Windows offers no direct step between two code pages.
// Characters outside the ANSI code page do not survive the way there and back.
std::string LibraryText(const std::string& utf8) { return Narrow(Widen(utf8, CP_UTF8), CP_ACP); }
std::string DisplayText(const std::string& library_text) { return Narrow(Widen(library_text, CP_ACP), CP_UTF8); }

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    // The wide call is needed because plain fopen would read the name in the C runtime's narrow
    // code page, not necessarily as UTF-8.
    return _wfopen(Widen(utf8, CP_UTF8).c_str(), Widen(mode, CP_UTF8).c_str());
}

bool IsDirectory(const std::string& utf8) {
    struct _stat64 info;
    return _wstat64(Widen(utf8, CP_UTF8).c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

PathKind Examine(const std::string& utf8, std::string& error) {
    struct _stat64 info;
    if (_wstat64(Widen(utf8, CP_UTF8).c_str(), &info) != 0) {
        error = LastErrorText();
        return PathKind::kMissing;
    }
    return (info.st_mode & _S_IFMT) == _S_IFDIR ? PathKind::kDirectory : PathKind::kFile;
}

std::string LastErrorText() { return std::strerror(errno); }

bool MakeDirectories(const std::string& utf8, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(Widen(utf8, CP_UTF8)), failure);
    if (failure && !IsDirectory(utf8)) {
        // The system's message is taken as ANSI text and converted, so that the caller gets UTF-8
        // as from the other functions here.
        error = Narrow(Widen(failure.message(), CP_ACP), CP_UTF8);
        return false;
    }
    return true;
}

void MakeStandardInputBinary() { _setmode(_fileno(stdin), _O_BINARY); }

// Windows folders hold files, folders and links; what a link names is one of those.
NotAFile NotAFileOf(const std::string& utf8, std::string& what) {
    std::filesystem::path path(Widen(utf8, CP_UTF8));
    std::error_code failure;
    // symlink_status looks at the link itself. Whatever is not a link, a missing path included,
    // ends here as kNone.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, failure)) || failure) return NotAFile::kNone;
    // status follows the link and fills `failure` before the right side of || reads it. The link
    // is broken only if no target is found and there is an error, whose text then goes to `what`.
    if (std::filesystem::exists(std::filesystem::status(path, failure)) || !failure) return NotAFile::kNone;
    what = Narrow(Widen(failure.message(), CP_ACP), CP_UTF8);
    // This is the code Windows gives when links lead round in a circle; other errors count as a
    // link to nothing.
    return failure.value() == ERROR_CANT_RESOLVE_FILENAME ? NotAFile::kLinkLoop : NotAFile::kDanglingLink;
}

std::vector<std::string> XmlEntriesNotFiles(const std::string& utf8) {
    std::vector<std::string> names;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(std::filesystem::path(Widen(utf8, CP_UTF8)), failure), end;
         !failure && it != end; it.increment(failure)) {
        // The name is taken as UTF-16 and converted here; path::string() would use a narrow code
        // page and could fail on characters outside it.
        std::string name = Narrow(it->path().filename().wstring(), CP_UTF8);
        std::string error;
        // The length test keeps the pointer from landing before the start of a name shorter than
        // four bytes.
        bool xml = name.size() >= 4 && _stricmp(name.c_str() + name.size() - 4, ".xml") == 0;
        if (xml && NotAFileOf(Narrow(it->path().wstring(), CP_UTF8), error) != NotAFile::kNone) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SubFolders(const std::string& utf8) {
    std::vector<std::string> names;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(std::filesystem::path(Widen(utf8, CP_UTF8)), failure), end;
         !failure && it != end; it.increment(failure)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) names.push_back(Narrow(it->path().filename().wstring(), CP_UTF8));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeTemporaryFolder() {
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small, so
    // only a result from 1 to MAX_PATH means that `base` is filled.
    if (n == 0 || n > MAX_PATH) return std::string();
    // CreateDirectoryW fails if the name is taken, so success proves that the folder is new. Each
    // try moves the number on: from a tick count of 5000, the first names end in 5000, 5001, 5002
    // if the clock stands still. The limit also ends the loop where no folder can be created at
    // all.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring folder = std::wstring(base) + L"qelerr-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount() + attempt);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return Narrow(folder, CP_UTF8);
    }
    return std::string();
}

void RemoveTemporaryFolder(const std::string& utf8) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(Widen(utf8, CP_UTF8)), ignored);
}

}  // namespace qelerr
