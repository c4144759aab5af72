// Executable path and description-file listing on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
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

// A listed name and what its stat found.
struct Listed {
    std::string name;
    bool found = false;
    struct stat info {};
};

// Each relative to the open folder: the kernel walks the folder's path once, not once
// per file.
void StatEach(int dir_fd, Listed* first, Listed* last) {
    for (; first != last; ++first) first->found = fstatat(dir_fd, first->name.c_str(), &first->info, 0) == 0;
}

// A stat is a walk of the kernel's name cache, most of a start from an image of a
// folder of many files: such a folder's names are stat'ed by a few threads at once, as
// version-control tools check their working trees. One helper per kNamesPerHelper
// names, at most kMaxHelpers, each with an equal part; the calling thread takes the
// first part and whatever part a thread could not be made for.
constexpr size_t kNamesPerHelper = 128;
constexpr size_t kMaxHelpers = 5;

void StatAll(int dir_fd, std::vector<Listed>& listed) {
    const size_t count = listed.size();
    size_t helpers = std::min(kMaxHelpers, count / kNamesPerHelper);
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores != 0) helpers = std::min<size_t>(helpers, cores - 1);
    const size_t parts = helpers + 1;
    auto part = [&](size_t p) { return listed.data() + count * p / parts; };
    std::vector<std::thread> started;
    if (helpers > 0) {
        try {
            started.reserve(helpers);
        } catch (...) {
            helpers = 0;
        }
    }
    // The helpers take none of the host's signals: they are made with every signal
    // blocked, and the calling thread's mask is put back at once.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    bool masked = helpers > 0 && pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
    for (size_t p = 1; masked && p <= helpers; ++p) {
        try {
            started.emplace_back(StatEach, dir_fd, part(p), part(p + 1));
        } catch (...) {
            break;  // no thread to be had (a limit, a sandbox): the rest here
        }
    }
    if (masked) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    StatEach(dir_fd, part(0), part(1));
    StatEach(dir_fd, part(1 + started.size()), part(parts));
    for (std::thread& helper : started) helper.join();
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
            // Only regular files and directories: a FIFO or device would block or
            // mislead the XML reader.
            if (!name.found) continue;
            bool is_directory = S_ISDIR(name.info.st_mode);
            if (!is_directory && !S_ISREG(name.info.st_mode)) continue;
            entries.push_back(DirEntry{name.name, is_directory});
            entries.back().identified = true;
            IdentityOf(name.info, entries.back().identity);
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
