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

// Paths are the file system's bytes, and so are the texts callers see.
std::string PathForRecords(const std::string& path) { return path; }

bool CallerTextOfPathPart(const std::string& part, std::string& text) {
    text = part;
    return true;
}

bool EnvironmentPath(const char* name, std::string& path) { return EnvironmentValue(name, path); }

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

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

}  // namespace

extern const bool kListsInByteOrder = true;

bool ListXmlEntries(const std::string& dir, const std::function<void(const DirEntry&)>& visit) {
    std::vector<DirEntry> entries;
    {
        DirHandle handle(dir);
        if (handle.get() == nullptr) return false;
        while (dirent* entry = readdir(handle.get())) {
            if (!EndsWithXml(entry->d_name)) continue;
            // Relative to the open folder: the kernel walks the folder's path once, not
            // once per file (most of a start from an image of many files).
            struct stat info;
            if (fstatat(dirfd(handle.get()), entry->d_name, &info, 0) != 0) continue;
            // Only regular files and directories: a FIFO or device would block or
            // mislead the XML reader.
            bool is_directory = S_ISDIR(info.st_mode);
            if (!is_directory && !S_ISREG(info.st_mode)) continue;
            entries.push_back(DirEntry{entry->d_name, is_directory});
            entries.back().identified = true;
            IdentityOf(info, entries.back().identity);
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
