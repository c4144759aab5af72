// Executable path, description-file search and opening on Windows, by the
// wide-character calls.
#include <windows.h>
#include <io.h>

#include <cstring>

#include "../platform.h"
#include "wide_path.h"

namespace qel {
namespace platform {

const char kPathSeparator = '\\';

namespace {

std::wstring Widen(const std::string& text, UINT code_page, DWORD flags) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// `defaulted`, when given, learns whether a character had no form in the code page
// (it must be null for CP_UTF8).
std::string Narrow(const std::wstring& wide, UINT code_page, DWORD flags, BOOL* defaulted = nullptr) {
    if (wide.empty()) return std::string();
    int n = WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, defaulted);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr,
                        defaulted);
    return text;
}

// A name with a lone surrogate, which UTF-8 cannot carry, is held with U+FFFD and then
// opens nothing.
std::string HeldPath(const std::wstring& wide) { return Narrow(wide, CP_UTF8, 0); }

}  // namespace

std::wstring WidePath(const std::string& path) { return Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS); }

bool EnvironmentValue(const char* name, std::string& value) {
    // The size with its NUL first, then the value itself.
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return false;
    value.assign(size, '\0');
    DWORD n = GetEnvironmentVariableA(name, &value[0], size);
    if (n == 0 || n >= size) return false;  // removed or grown in between
    value.resize(n);
    return true;
}

bool IsAbsolutePath(const std::string& path) {
    bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether `path` is a root, whose separator at the end is its own: "C:\", "\\?\C:\".
bool IsRoot(const std::wstring& path) {
    size_t drive = path.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
    return path.size() == drive + 3 && path[drive + 1] == L':';
}

}  // namespace

std::string NormalizedFolder(const std::string& path) {
    std::wstring wide = WidePath(path);
    if (wide.empty()) return path;
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    if (n == 0 || n >= size) return path;
    full.resize(n);
    while (full.size() > 1 && IsSeparator(full.back()) && !IsRoot(full)) full.pop_back();
    std::string held = HeldPath(full);
    return held.empty() ? path : held;
}

bool ModuleWidePath(HMODULE module, std::wstring& path) {
    // The buffer grows until the path fits: a path that fills it was cut.
    for (DWORD size = MAX_PATH; size <= 0x10000; size *= 2) {
        std::wstring buffer(size, L'\0');
        DWORD n = GetModuleFileNameW(module, &buffer[0], size);
        if (n == 0) return false;
        if (n < size) {
            buffer.resize(n);
            path.swap(buffer);
            return true;
        }
    }
    return false;
}

namespace {
// The executable's path as the process attach read it; null before it and in the tools.
wchar_t* remembered_executable = nullptr;
}  // namespace

void RememberExecutablePath() {
    try {
        std::wstring path;
        if (!ModuleWidePath(nullptr, path)) return;
        void* copy = LocalAlloc(LMEM_FIXED, (path.size() + 1) * sizeof(wchar_t));
        if (copy == nullptr) return;
        std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        remembered_executable = static_cast<wchar_t*>(copy);
    } catch (...) {
    }
}

void ForgetExecutablePath() {
    if (remembered_executable != nullptr) LocalFree(remembered_executable);
    remembered_executable = nullptr;
}

bool ExecutableWidePath(std::wstring& path) {
    if (remembered_executable != nullptr) {
        path = remembered_executable;
        return true;
    }
    return ModuleWidePath(nullptr, path);
}

bool ExecutablePath(std::string& path) {
    std::wstring wide;
    if (!ExecutableWidePath(wide)) return false;
    path = HeldPath(wide);
    return !path.empty();
}

std::string PathForRecords(const std::string& path) { return Narrow(WidePath(path), CP_ACP, 0); }

bool CallerTextOfPathPart(const std::string& part, std::string& text) {
    if (part.empty()) {
        text.clear();
        return true;
    }
    std::wstring wide = WidePath(part);
    if (wide.empty()) return false;
    // UTF-8 as the ANSI code page holds everything (and takes neither flag nor question).
    if (GetACP() == CP_UTF8) {
        text = part;
        return true;
    }
    BOOL defaulted = FALSE;
    std::string narrow = Narrow(wide, CP_ACP, WC_NO_BEST_FIT_CHARS, &defaulted);
    if (narrow.empty() || defaulted) return false;
    text = narrow;
    return true;
}

bool EnvironmentPath(const char* name, std::string& path) {
    std::wstring wide_name = Widen(name, CP_ACP, 0);
    DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return false;
    std::wstring value(size, L'\0');
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), &value[0], size);
    if (n == 0 || n >= size) return false;  // removed or grown in between
    value.resize(n);
    path = HeldPath(value);
    return true;
}

bool HeldPathOfCallerText(const char* text, std::string& path) {
    std::wstring wide = Widen(text, CP_ACP, MB_ERR_INVALID_CHARS);
    if (wide.empty()) return false;
    path = HeldPath(wide);
    return !path.empty();
}

std::FILE* OpenForReading(const std::string& path) {
    std::wstring wide = WidePath(path);
    return wide.empty() ? nullptr : _wfopen(wide.c_str(), L"rb");
}

namespace {

class FindHandle {
public:
    explicit FindHandle(intptr_t handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != -1) _findclose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    intptr_t get() const { return handle_; }

private:
    intptr_t handle_;
};

}  // namespace

extern const bool kListsInByteOrder = false;

bool ListXmlEntries(const std::string& dir, const std::function<void(const DirEntry&)>& visit) {
    std::wstring pattern = WidePath(dir + kPathSeparator + "*.xml");
    if (pattern.empty()) return false;
    // A full path of MAX_PATH or more is searched in its "\\?\" form, which has no such
    // limit (the folder of an executable in a deep folder).
    if (pattern.size() >= MAX_PATH && pattern.compare(0, 4, L"\\\\?\\") != 0) {
        if (pattern.compare(0, 2, L"\\\\") == 0) {
            pattern = L"\\\\?\\UNC\\" + pattern.substr(2);
        } else if (pattern.size() > 2 && pattern[1] == L':') {
            pattern = L"\\\\?\\" + pattern;
        }
    }
    _wfinddata64_t data;
    FindHandle search(_wfindfirst64(pattern.c_str(), &data));
    if (search.get() == -1) return false;
    // In the order the file system lists them.
    do {
        visit(DirEntry{HeldPath(data.name), (data.attrib & _A_SUBDIR) != 0});
    } while (_wfindnext64(search.get(), &data) == 0);
    return true;
}

}  // namespace platform
}  // namespace qel
