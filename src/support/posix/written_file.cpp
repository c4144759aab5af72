// Files the tools write on Linux: new and exclusive temporary files, flushed, renamed
// over the target.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../platform.h"
#include "../random_name.h"

namespace qel {
namespace platform {

namespace {

std::atomic<bool> unnamed_temporaries{true};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        Close();
        fd_ = fd;
    }
    // False, errno kept, when close reports a failure (a write the file system could
    // not complete).
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int fd_;
};

// The folder of `path` ("." for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// "<name>.tmp-<pid>-": the temporary files of writes to `name` begin so, and the
// process id tells a later write whether their writer may still be running.
std::string TemporaryPrefix(const std::string& name) { return name + ".tmp-"; }

// Where the system's random source fails: the time and the process id.
void ClockSeed(uint64_t (&words)[2]) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    words[0] = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30);
    words[1] = static_cast<uint64_t>(getpid()) << 32;
}

// Twelve letters and digits: a name no one can plant something under ahead of the write.
std::string RandomSuffix() {
    return RandomNameSuffix("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", ClockSeed);
}

std::string TemporaryName(const std::string& name) {
    return TemporaryPrefix(name) + std::to_string(static_cast<long>(getpid())) + "-" + RandomSuffix();
}

std::string Reason(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

bool WriteAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The mode the new file takes: read-only for everyone, or the replaced file's; kNewMode
// for a new file's, 0666 less the umask, which the creation itself applies.
constexpr mode_t kNewMode = static_cast<mode_t>(-1);
mode_t ModeFor(int folder_fd, const std::string& name, WrittenFile kind) {
    if (kind == WrittenFile::kReadOnly) return 0444;
    struct stat info;
    if (fstatat(folder_fd, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
    return kNewMode;
}
mode_t CreationMode(mode_t mode) { return mode == kNewMode ? 0666 : 0600; }

// Writes, sets the mode and flushes an open temporary file; false with the reason.
bool Fill(int fd, const char* data, size_t size, mode_t mode, std::string& why) {
    // A write past a file size limit fails with EFBIG instead of ending the process.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    bool ignoring = sigaction(SIGXFSZ, &ignore, &previous) == 0;
    bool written = WriteAll(fd, data, size);
    int error = errno;
    if (ignoring) sigaction(SIGXFSZ, &previous, nullptr);
    if (!written) {
        why = Reason("cannot write the new file", error);
        return false;
    }
    if (mode != kNewMode && fchmod(fd, mode) != 0) {
        why = Reason("cannot set the new file's mode", errno);
        return false;
    }
    if (fsync(fd) != 0) {
        why = Reason("cannot flush the new file to the disk", errno);
        return false;
    }
    return true;
}

// Removes the temporary files of earlier writes to `name` in `folder` whose writer is
// gone: its process no longer runs and no one holds the lock a writer takes on it.
// Only regular files named as this writer names them are touched.
void RemoveAbandonedTemporaries(int folder_fd, const std::string& name) {
    int listing_fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) {
        close(listing_fd);
        return;
    }
    const std::string prefix = TemporaryPrefix(name);
    while (dirent* entry = readdir(listing)) {
        std::string entry_name = entry->d_name;
        if (entry_name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        errno = 0;
        long pid = std::strtol(entry_name.c_str() + prefix.size(), &end, 10);
        // "<pid>-<random>", or "<pid>" alone as earlier versions named them.
        bool numbered = errno == 0 && end != entry_name.c_str() + prefix.size() && pid > 0;
        if (!numbered || (*end != '-' && *end != '\0')) continue;
        if (pid == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // may still be writing
        Descriptor fd(openat(folder_fd, entry_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info;
        if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        unlinkat(folder_fd, entry_name.c_str(), 0);
    }
    closedir(listing);
}


// The new file with no name (O_TMPFILE) until it is complete, then linked under a
// temporary name. Returns false without a reason when the file system cannot do it
// (the caller writes a named temporary instead); with a reason on a failure of the
// write itself.
bool WriteUnnamed(int folder_fd, const std::string& name, const char* data, size_t size, mode_t mode,
                  std::string& temporary, std::string& why) {
#if defined(O_TMPFILE)
    if (!unnamed_temporaries.load()) return false;
    Descriptor fd(openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, CreationMode(mode)));
    if (fd.get() < 0) return false;
    flock(fd.get(), LOCK_EX);
    if (!Fill(fd.get(), data, size, mode, why)) return false;
    std::string link = "/proc/self/fd/" + std::to_string(fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(name);
        if (linkat(AT_FDCWD, link.c_str(), folder_fd, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            linkat(fd.get(), "", folder_fd, temporary.c_str(), AT_EMPTY_PATH) == 0) {
            if (fd.Close()) return true;
            why = Reason("cannot close the new file", errno);
            return false;
        }
        if (errno != EEXIST) break;
    }
    temporary.clear();
    return false;
#else
    (void)folder_fd, (void)name, (void)data, (void)size, (void)mode, (void)temporary, (void)why;
    return false;
#endif
}

// The new file under a random name of its own, made with O_EXCL (which neither follows
// a link nor opens a FIFO that stands under the name).
bool WriteNamed(int folder_fd, const std::string& name, const char* data, size_t size, mode_t mode,
                std::string& temporary, std::string& why) {
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temporary = TemporaryName(name);
        fd.reset(openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        CreationMode(mode)));
        if (fd.get() < 0 && errno != EEXIST) break;
    }
    if (fd.get() < 0) {
        why = Reason("cannot make a temporary file beside it", errno);
        temporary.clear();
        return false;
    }
    flock(fd.get(), LOCK_EX);  // held while it is written: a later write leaves it alone
    if (!Fill(fd.get(), data, size, mode, why)) return false;
    if (!fd.Close()) {
        why = Reason("cannot close the new file", errno);
        return false;
    }
    return true;
}

}  // namespace

void UseUnnamedTemporaryFiles(bool use) { unnamed_temporaries.store(use); }

bool WriteFileAtomically(const std::string& path, const char* data, size_t size, WrittenFile kind, std::string& why) {
    std::string folder, name;
    SplitPath(path, folder, name);
    if (name.empty() || name == "." || name == "..") {
        why = "not a file name";
        return false;
    }
    Descriptor folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0) {
        why = Reason("cannot open its folder", errno);
        return false;
    }
    RemoveAbandonedTemporaries(folder_fd.get(), name);
    mode_t mode = ModeFor(folder_fd.get(), name, kind);
    std::string temporary;
    why.clear();
    bool written = WriteUnnamed(folder_fd.get(), name, data, size, mode, temporary, why);
    if (!written && why.empty()) written = WriteNamed(folder_fd.get(), name, data, size, mode, temporary, why);
    if (written && renameat(folder_fd.get(), temporary.c_str(), folder_fd.get(), name.c_str()) != 0) {
        why = Reason("cannot rename the new file over it", errno);
        written = false;
    }
    if (!written) {
        if (!temporary.empty()) unlinkat(folder_fd.get(), temporary.c_str(), 0);
        return false;
    }
    fsync(folder_fd.get());  // the rename itself on the disk; some file systems refuse, harmlessly
    return true;
}

}  // namespace platform
}  // namespace qel
