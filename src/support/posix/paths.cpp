// Executable path and description-file listing on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../platform.h"
#include "file_identity.h"

namespace qel {
namespace platform {

const char kPathSeparator = '/';

bool EnvironmentValue(const char* name, std::string& value) {
    const char* found = secure_getenv(name);
    if (found == nullptr) return false;
    value = found;
    return true;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool ExecutablePath(std::string& path) {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            path.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string NormalizedFolder(const std::string& path) { return path; }

// Paths are the file system's bytes, and so are the texts callers see.
std::string PathForRecords(const std::string& path) { return path; }

bool CallerTextOfPathPart(const std::string& part, std::string& text) {
    text = part;
    return true;
}

bool EnvironmentPath(const char* name, std::string& path) { return EnvironmentValue(name, path); }

bool HeldPathOfCallerText(const char* text, std::string& path) {
    path = text;
    return true;
}

bool ReadOnlyFile::Open(const std::string& path) {
    Close();
    // O_NONBLOCK: a FIFO or a device put in a file's place opens at once, and is then
    // refused as not a regular file; on a regular file it changes nothing.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

std::ptrdiff_t ReadOnlyFile::Read(char* buffer, size_t size) {
    if (handle_ < 0) return -1;
    for (;;) {
        ssize_t n = read(static_cast<int>(handle_), buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

void ReadOnlyFile::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
}

namespace {

bool EndsWithXml(const char* name) {
    size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'x' && (ext[2] | 0x20) == 'm' &&
           (ext[3] | 0x20) == 'l';
}

class DirHandle {
public:
    explicit DirHandle(const std::string& dir) : dir_(opendir(dir.c_str())) {}
    ~DirHandle() {
        if (dir_ != nullptr) closedir(dir_);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// A listed name and what its stat found.
struct Listed {
    std::string name;
    bool found = false;
    struct stat info {};
};

// Each relative to the open folder: the kernel walks the folder's path once, not once
// per file. On the calling thread: the library starts no thread of its own.
void StatAll(int dir_fd, std::vector<Listed>& listed) {
    for (Listed& name : listed) name.found = fstatat(dir_fd, name.name.c_str(), &name.info, 0) == 0;
}

}  // namespace

extern const bool kListsInByteOrder = true;

bool ListXmlEntries(const std::string& dir, const std::function<void(const DirEntry&)>& visit) {
    std::vector<DirEntry> entries;
    {
        DirHandle handle(dir);
        if (handle.get() == nullptr) return false;
        std::vector<Listed> listed;
        while (dirent* entry = readdir(handle.get())) {
            if (EndsWithXml(entry->d_name)) listed.push_back(Listed{entry->d_name});
        }
        StatAll(dirfd(handle.get()), listed);
        for (const Listed& name : listed) {
            // A name that is no regular file or folder (a dangling link, a link loop, a
            // FIFO, a device) is listed unidentified: the loader's open refuses it and
            // says so, as for every file that does not load.
            bool is_directory = name.found && S_ISDIR(name.info.st_mode);
            entries.push_back(DirEntry{name.name, is_directory});
            if (name.found && (is_directory || S_ISREG(name.info.st_mode))) {
                entries.back().identified = true;
                IdentityOf(name.info, entries.back().identity);
            }
        }
    }
    if (entries.empty()) return false;
    // Ascending byte order, so that which of two files of one module and language
    // wins does not depend on the file system.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const DirEntry& entry : entries) visit(entry);
    return true;
}

}  // namespace platform
}  // namespace qel
