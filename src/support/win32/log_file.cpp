// The built-in writer's log file on Windows: kept only when it is a file on disk or a
// character device (NUL, CON); a named pipe is refused, since a write to it waits for
// its reader.
#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

std::FILE* OpenLogFile(const char* path, std::string& why) {
    // Opening a pipe does not wait: without a free instance it fails at once.
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) {
        why = std::strerror(errno);
        return nullptr;
    }
    DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
        std::fclose(file);
        why = "neither a file on disk nor a character device";
        return nullptr;
    }
    return file;
}

}  // namespace platform
}  // namespace qel
