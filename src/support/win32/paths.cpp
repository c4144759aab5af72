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

std::wstring ExactWidePath(const std::string& path) {
    std::wstring wide = WidePath(path);
    if (wide.empty()) return wide;
    // The folder made full by the path rules; the name after the last separator kept as
    // it stands (those rules would turn "COM9.en-us.xml" into the device).
    size_t cut = wide.find_last_of(L"\\/");
    std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : wide.substr(0, cut + 1);
    std::wstring name = cut == std::wstring::npos ? wide : wide.substr(cut + 1);
    if (name.empty()) return std::wstring();
    DWORD size = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    DWORD n = GetFullPathNameW(folder.c_str(), size, &full[0], nullptr);
    if (n == 0 || n >= size) return std::wstring();
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) {
        // Already in a form the path rules leave alone.
    } else if (full.compare(0, 2, L"\\\\") == 0) {
        full = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        full = L"\\\\?\\" + full;
    }
    if (full.back() != L'\\') full += L'\\';
    return full + name;
}

bool ReadOnlyFile::Open(const std::string& path) {
    Close();
    std::wstring wide = ExactWidePath(path);
    if (wide.empty()) return false;
    // Others may go on reading, writing, renaming or deleting it while it is read.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

std::ptrdiff_t ReadOnlyFile::Read(char* buffer, size_t size) {
    if (handle_ == -1) return -1;
    DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, want, &got, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(got);
}

void ReadOnlyFile::Close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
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
