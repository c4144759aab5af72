// Catalogue image files and the pages of a built image on Linux.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../platform.h"
#include "file_identity.h"

namespace qel {
namespace platform {

namespace {

// Maps files read-only, replaces them whole, and hands out anonymous pages. MappedFile::Open takes
// a path to a mapping held until Close, while WriteFileAtomically fills a temporary file and
// renames it over the path, so an existing mapping keeps the old contents. Both hold their file in
// a Descriptor, which closes it on each early return.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Ownership passes to the caller: with fd_ at -1 the destructor closes nothing.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

uint32_t ImagePlatformTag() { return 0x34365850u + (sizeof(void*) == 8 ? 0u : 1u); }  // "PX64" / "QX64"

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    IdentityOf(info, identity);
    return true;
}

int64_t IdentityChangeTime(const FileIdentity& identity) {
    uint64_t seconds = identity.words[5] | (uint64_t{identity.words[6]} << 32);
    return static_cast<int64_t>(seconds) * 1000000000 + identity.words[7];
}

int64_t FileClockNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t FileTimeResolution(const std::string& dir) {
    // Local file systems of fine times (a kernel before 6.13 takes them from its tick);
    // any other (FAT, ramfs, NFS, SMB, FUSE, ...) may keep seconds or two.
    static const unsigned long kFine[] = {
        0xEF53,      // ext2/3/4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0x794C7630,  // overlayfs
        0x2FC12FC1,  // zfs
        0xF2F52010,  // f2fs
    };
    struct statfs info;
    if (statfs(dir.c_str(), &info) == 0) {
        for (unsigned long type : kFine) {
            if (static_cast<unsigned long>(info.f_type) == type) return 20000000;  // 20 ms: a tick of HZ=100 twice
        }
    }
    return 2000000000;
}

void SleepMilliseconds(uint32_t milliseconds) {
    struct timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool MappedFile::Open(const std::string& path, size_t max_size, bool& missing, std::string& why) {
    Close();
    missing = false;
    // O_NONBLOCK: a FIFO under the image's name must not hold the start.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        missing = errno == ENOENT;
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return false;
    }
    if (info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > max_size) {
        why = "of a size no image has";
        return false;
    }
    size_t size = static_cast<size_t>(info.st_size);
    // Room for the file's pages and one more, all zeros and read-only, then the file over
    // the first: a text whose NUL is overwritten under a start ends in that last page
    // (the rest of the file's last page reads as zeros too).
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t held = (size + page - 1) / page * page + page;
    void* region = mmap(nullptr, held, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        why = std::strerror(errno);
        return false;
    }
    void* mapped = mmap(region, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd.get(), 0);
    if (mapped == MAP_FAILED) {
        why = std::strerror(errno);
        munmap(region, held);
        return false;
    }
    data_ = static_cast<const char*>(mapped);
    size_ = size;
    held_size_ = held;
    return true;
}

void MappedFile::Close() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), held_size_);
    data_ = nullptr;
    size_ = 0;
    held_size_ = 0;
}

char* AllocatePages(size_t size) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
}

void FreePages(char* pages, size_t size) {
    if (pages != nullptr) munmap(pages, size);
}

void ReleaseFreeHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

char* AllocateLargePages(size_t size) {
#if defined(MADV_HUGEPAGE)
    // Mapped with one large page to spare, then cut to a boundary of one: the kernel
    // backs only aligned large pages with one.
    void* region = mmap(nullptr, size + kLargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without room for the spare (a limit on the address space, overcommit refused),
    // small pages serve as well.
    if (region == MAP_FAILED) return AllocatePages(size);
    char* start = static_cast<char*>(region);
    uintptr_t address = reinterpret_cast<uintptr_t>(start);
    char* aligned = start + ((kLargePageSize - address % kLargePageSize) % kLargePageSize);
    if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
    char* end = start + size + kLargePageSize;
    if (aligned + size != end) munmap(aligned + size, static_cast<size_t>(end - (aligned + size)));
    madvise(aligned, size, MADV_HUGEPAGE);  // only advice: small pages do as well
    return aligned;
#else
    return AllocatePages(size);
#endif
}

}  // namespace platform
}  // namespace qel
