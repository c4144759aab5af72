// The built-in writer's log file on POSIX: opened without blocking, kept only when a
// write to it can neither block for ever (a FIFO or socket with a slow reader) nor
// raise SIGPIPE (one whose reader went away).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

std::FILE* OpenLogFile(const char* path, std::string& why) {
    // O_NONBLOCK: opening a FIFO for writing otherwise waits for a reader. It stays
    // set: it changes nothing for a regular file, and a terminal that is held (XOFF)
    // then loses records instead of stopping the host.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode)) {
        why = "neither a regular file nor a character device";
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        why = std::strerror(errno);
        close(fd);
    }
    return file;
}

}  // namespace platform
}  // namespace qel
