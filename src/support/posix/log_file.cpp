// The built-in writer's log file on POSIX: opened without blocking, kept only when a
// write to it can neither block for ever (a FIFO or socket with a slow reader) nor
// raise SIGPIPE (one whose reader went away). O_APPEND and one write() a line: each
// line lands whole at the end, also when other processes append to the same file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "../platform.h"

namespace qel {
namespace platform {

struct LogFile {
    int fd;
};

LogFile* OpenLogFile(const std::string& path, std::string& why) {
    // O_NONBLOCK: opening a FIFO for writing otherwise waits for a reader. It stays
    // set: it changes nothing for a regular file, and a terminal that is held (XOFF)
    // then loses records instead of stopping the host.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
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
    LogFile* file = new (std::nothrow) LogFile{fd};
    if (file == nullptr) {
        why = std::strerror(ENOMEM);
        close(fd);
    }
    return file;
}

void AppendLogLine(LogFile* file, const char* line, size_t size) {
    // A regular file takes the line in one write; only a device may take less (then the
    // rest follows), and a signal may interrupt it before anything is written.
    while (size > 0) {
        ssize_t n = write(file->fd, line, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // full, or a terminal that is held: the line is lost
        line += n;
        size -= static_cast<size_t>(n);
    }
}

void CloseLog(LogFile* file) {
    close(file->fd);
    delete file;
}

}  // namespace platform
}  // namespace qel
