// The built-in writer's log file on Windows, opened by its wide name: kept only when it
// is a file on disk or a character device (NUL, CON); a named pipe is refused, since a
// write to it waits for its reader.
//
// A file on disk is opened for appending only (FILE_APPEND_DATA: every write lands at
// the end of the file as it stands then) and shared for reading, writing and deletion,
// so that the other programs started from the same environment append to it too and a
// log can be renamed aside for rotation while hosts run. Each line is one write.
// Windows appends such a write whole; Wine does not always (two processes writing at
// once overwrite each other's lines), nor do all network file systems, so each write is
// made under an exclusive lock of one byte far beyond any end the file will have,
// which every writer of the library takes and which no reader or other writer meets.
#include <windows.h>

#include <new>

#include "../platform.h"
#include "wide_path.h"

namespace qel {
namespace platform {

struct LogFile {
    HANDLE handle;
    bool on_disk;
};

namespace {

std::string ErrorText(DWORD error) {
    char text[256] = {0};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                             nullptr, error, 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '.')) text[--n] = '\0';
    return n > 0 ? std::string(text) : "error " + std::to_string(error);
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte every writer locks around its write.
OVERLAPPED LockedByte() {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
}

}  // namespace

LogFile* OpenLogFile(const std::string& path, std::string& why) {
    std::wstring wide = WidePath(path);
    if (wide.empty()) {
        why = "not a name the file system can hold";
        return nullptr;
    }
    // Opening a pipe does not wait: without a free instance it fails at once.
    HANDLE handle = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (handle == INVALID_HANDLE_VALUE) {
        // The console (CON) opens only for writing as such.
        handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_CHAR) {
            CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        why = ErrorText(error);
        return nullptr;
    }
    DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
        CloseHandle(handle);
        why = "neither a file on disk nor a character device";
        return nullptr;
    }
    LogFile* file = new (std::nothrow) LogFile{handle, type == FILE_TYPE_DISK};
    if (file == nullptr) {
        CloseHandle(handle);
        why = ErrorText(ERROR_NOT_ENOUGH_MEMORY);
    }
    return file;
}

void AppendLogLine(LogFile* file, const char* line, size_t size) {
    OVERLAPPED at = LockedByte();
    // A lock that cannot be had (a file system without locks) leaves the write as it is.
    bool locked = file->on_disk && LockFileEx(file->handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
    DWORD written = 0;
    WriteFile(file->handle, line, static_cast<DWORD>(size), &written, nullptr);
    if (locked) {
        at = LockedByte();
        UnlockFileEx(file->handle, 0, 1, 0, &at);
    }
}

void CloseLog(LogFile* file) {
    CloseHandle(file->handle);
    delete file;
}

}  // namespace platform
}  // namespace qel
