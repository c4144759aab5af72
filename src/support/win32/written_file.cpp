// Files the tools write on Windows: new and exclusive temporary files (CREATE_NEW),
// flushed, moved over the target; a mapped image moved aside to a free name first.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../platform.h"
#include "../random_name.h"
#include "wide_path.h"

namespace qel {
namespace platform {

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    bool Close() {
        bool closed = !valid() || CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

std::string Reason(const char* step, DWORD error) {
    return std::string(step) + ": error " + std::to_string(static_cast<unsigned long>(error));
}

// The folder of `path` (with its separator; empty for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    size_t separator = path.find_last_of("\\/");
    folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    name = separator == std::string::npos ? path : path.substr(separator + 1);
}

// Where the system's random source fails: the performance counter and the process id.
void ClockSeed(uint64_t (&words)[2]) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    words[0] = static_cast<uint64_t>(now.QuadPart);
    words[1] = static_cast<uint64_t>(GetCurrentProcessId()) << 32;
}

// Twelve lower-case letters and digits (file names compare without case): a name no one
// can plant something under ahead.
std::string RandomSuffix() { return RandomNameSuffix("abcdefghijklmnopqrstuvwxyz0123456789", ClockSeed); }

// "<name>.tmp-<pid>-<random>": the process id tells a later write whether the writer
// may still be running. "<name>.old-<pid>-<random>": a replaced image that a process
// still mapped, moved aside.
const char kTemporaryTag[] = ".tmp-";
const char kAsideTag[] = ".old-";
std::string FreshName(const std::string& name, const char* tag) {
    return name + tag + std::to_string(static_cast<unsigned long>(GetCurrentProcessId())) + "-" + RandomSuffix();
}

bool ProcessRuns(unsigned long pid) {
    if (pid == GetCurrentProcessId()) return true;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// Deletes a file, read-only or not; false, and the file as it was, when it cannot be
// (it is open without delete sharing, or mapped).
bool DeleteAnyFile(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(path.c_str())) return true;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(path.c_str(), attributes);
    return false;
}

// Removes what earlier writes to `name` left in `folder`: temporary files whose writer
// no longer runs, and replaced images moved aside that no process maps any more.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    for (const char* tag : {kTemporaryTag, kAsideTag}) {
        const std::string prefix = name + tag;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(WidePath(folder + prefix + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        std::vector<std::pair<std::wstring, DWORD>> doomed;
        do {
            if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
            std::wstring entry = found.cFileName;
            std::wstring wide_prefix = WidePath(prefix);
            if (entry.compare(0, wide_prefix.size(), wide_prefix) != 0) continue;  // a short name matched
            wchar_t* end = nullptr;
            unsigned long pid = std::wcstoul(entry.c_str() + wide_prefix.size(), &end, 10);
            // "<pid>-<random>", or "<pid>" alone as earlier versions named them.
            if (end == entry.c_str() + wide_prefix.size() || (*end != L'-' && *end != L'\0')) continue;
            if (tag == kTemporaryTag && ProcessRuns(pid)) continue;
            doomed.emplace_back(WidePath(folder) + entry, found.dwFileAttributes);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        for (const auto& file : doomed) DeleteAnyFile(file.first, file.second);
    }
}

// Writes the new file under a fresh temporary name; false with the reason.
bool WriteTemporary(const std::string& folder, const std::string& name, const char* data, size_t size,
                    WrittenFile kind, std::string& temporary, std::string& why) {
    DWORD attributes = kind == WrittenFile::kReadOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    Handle file;
    DWORD error = 0;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = folder + FreshName(name, kTemporaryTag);
        // CREATE_NEW: a name that stands already, whatever it is, is never opened.
        file.reset(CreateFileW(WidePath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
        error = GetLastError();
        if (!file.valid() && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    if (!file.valid()) {
        why = Reason("cannot make a temporary file beside it", error);
        temporary.clear();
        return false;
    }
    for (size_t done = 0; done < size;) {
        DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD n = 0;
        if (!WriteFile(file.get(), data + done, chunk, &n, nullptr) || n == 0) {
            why = Reason("cannot write the new file", GetLastError());
            return false;
        }
        done += n;
    }
    if (!FlushFileBuffers(file.get())) {
        why = Reason("cannot flush the new file to the disk", GetLastError());
        return false;
    }
    if (!file.Close()) {
        why = Reason("cannot close the new file", GetLastError());
        return false;
    }
    return true;
}

// Moves `from` to a free name "<name>.old-..." beside it; the name taken, or "".
std::string MoveAside(const std::string& folder, const std::string& name, DWORD& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string aside = folder + FreshName(name, kAsideTag);
        if (MoveFileExW(WidePath(folder + name).c_str(), WidePath(aside).c_str(), 0)) return aside;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) break;
    }
    return std::string();
}

}  // namespace

void UseUnnamedTemporaryFiles(bool) {}

bool WriteFileAtomically(const std::string& path, const char* data, size_t size, WrittenFile kind, std::string& why) {
    std::string folder, name;
    SplitPath(path, folder, name);
    if (name.empty() || name == "." || name == ".." || WidePath(path).empty()) {
        why = "not a file name";
        return false;
    }
    RemoveLeftovers(folder, name);
    std::string temporary;
    if (!WriteTemporary(folder, name, data, size, kind, temporary, why)) {
        if (!temporary.empty()) DeleteAnyFile(WidePath(temporary), GetFileAttributesW(WidePath(temporary).c_str()));
        return false;
    }
    const std::wstring wide_path = WidePath(path), wide_temporary = WidePath(temporary);
    // A read-only target (an image) is replaced only once its attribute is off.
    DWORD old_attributes = GetFileAttributesW(wide_path.c_str());
    bool read_only = old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                     (old_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (read_only && kind == WrittenFile::kReadOnly) {
        SetFileAttributesW(wide_path.c_str(), old_attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (MoveFileExW(wide_temporary.c_str(), wide_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    DWORD error = GetLastError();
    // A file that a process has mapped cannot be replaced, but it can be renamed (it was
    // opened with FILE_SHARE_DELETE): aside first, under a free name, then the new one
    // in its place. In between a start finds no image and reads the description files.
    // The aside file goes now if no process maps it any more, or at a later write.
    if (error == ERROR_ACCESS_DENIED && kind == WrittenFile::kReadOnly) {
        std::string aside = MoveAside(folder, name, error);
        if (!aside.empty()) {
            if (MoveFileExW(wide_temporary.c_str(), wide_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
                DeleteAnyFile(WidePath(aside), GetFileAttributesW(WidePath(aside).c_str()));
                return true;
            }
            error = GetLastError();
            MoveFileExW(WidePath(aside).c_str(), wide_path.c_str(), 0);
        }
    }
    if (read_only && kind == WrittenFile::kReadOnly) SetFileAttributesW(wide_path.c_str(), old_attributes);
    why = Reason("cannot move the new file over it", error);
    DeleteAnyFile(wide_temporary, GetFileAttributesW(wide_temporary.c_str()));
    return false;
}

}  // namespace platform
}  // namespace qel
