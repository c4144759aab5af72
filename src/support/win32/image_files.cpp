// Catalogue image files and the pages of a built image on Windows.
#include <windows.h>

#include <string>

#include "../platform.h"
#include "wide_path.h"

namespace qel {
namespace platform {

namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        bool closed = !valid() || CloseHandle(handle_) != 0;
        handle_ = nullptr;
        return closed;
    }
    // The handle is the caller's to close from now on.
    void Release() { handle_ = nullptr; }

private:
    HANDLE handle_;
};

std::string ErrorText(DWORD error) { return "error " + std::to_string(static_cast<unsigned long>(error)); }

void PutTime(uint32_t* words, const FILETIME& time) {
    words[0] = time.dwLowDateTime;
    words[1] = time.dwHighDateTime;
}

}  // namespace

uint32_t ImagePlatformTag() { return 0x32334E57u; }  // "WN32"

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The listed name as it stands: a description file named like a DOS device is that file.
    if (!GetFileAttributesExW(ExactWidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    identity = FileIdentity{};
    identity.words[0] = data.nFileSizeLow;
    identity.words[1] = data.nFileSizeHigh;
    PutTime(identity.words + 2, data.ftLastWriteTime);
    PutTime(identity.words + 5, data.ftCreationTime);
    return true;
}

namespace {

// FILETIME's 100 ns since 1601 as nanoseconds since 1970.
int64_t UnixNanoseconds(uint32_t low, uint32_t high) {
    const uint64_t ticks = low | (uint64_t{high} << 32);
    return (static_cast<int64_t>(ticks) - 116444736000000000LL) * 100;
}

}  // namespace

int64_t IdentityChangeTime(const FileIdentity& identity) {
    return UnixNanoseconds(identity.words[2], identity.words[3]);
}

int64_t FileClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);  // the clock a volume stamps its files with
    return UnixNanoseconds(now.dwLowDateTime, now.dwHighDateTime);
}

int64_t FileTimeResolution(const std::string& dir) {
    // NTFS and ReFS on a local volume keep 100 ns, taken from a clock that moves once a
    // tick (about 16 ms); FAT keeps 2 s, a share what its server keeps.
    wchar_t volume[MAX_PATH + 1];
    wchar_t system[MAX_PATH + 1];
    if (GetVolumePathNameW(WidePath(dir).c_str(), volume, MAX_PATH + 1) && GetDriveTypeW(volume) != DRIVE_REMOTE &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1) &&
        (lstrcmpiW(system, L"NTFS") == 0 || lstrcmpiW(system, L"ReFS") == 0)) {
        return 40000000;  // 40 ms: two ticks and a margin
    }
    return 2000000000;
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

bool MappedFile::Open(const std::string& path, size_t max_size, bool& missing, std::string& why) {
    Close();
    missing = false;
    // FILE_SHARE_DELETE: a compile may rename a new image over this one (or move it
    // aside) while it is mapped. No FILE_SHARE_WRITE, and the handle kept as long as the
    // view: nobody can open the mapped image for writing and change it under the start.
    Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        DWORD error = GetLastError();
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        why = ErrorText(error);
        return false;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        why = "not a regular file";
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
        static_cast<unsigned long long>(size.QuadPart) > max_size) {
        why = "of a size no image has";
        return false;
    }
    Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) {
        why = ErrorText(GetLastError());
        return false;
    }
    // The view keeps the section, and the section the file, until it is unmapped.
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size.QuadPart));
    if (view == nullptr) {
        why = ErrorText(GetLastError());
        return false;
    }
    data_ = static_cast<const char*>(view);
    size_ = static_cast<size_t>(size.QuadPart);
    held_ = file.get();
    file.Release();
    return true;
}

void MappedFile::Close() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (held_ != nullptr) CloseHandle(static_cast<HANDLE>(held_));
    data_ = nullptr;
    size_ = 0;
    held_ = nullptr;
}

char* AllocatePages(size_t size) {
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void FreePages(char* pages, size_t /*size*/) {
    if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

void ReleaseFreeHeap() {}

// Large pages need a privilege that hosts do not hold: the loader's pages are small ones.
char* AllocateLargePages(size_t size) { return AllocatePages(size); }

}  // namespace platform
}  // namespace qel
