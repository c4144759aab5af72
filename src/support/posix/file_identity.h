// A file's identity from what stat gave, for the listing and IdentifyFile alike.
#ifndef QELERROR_SUPPORT_POSIX_FILE_IDENTITY_H
#define QELERROR_SUPPORT_POSIX_FILE_IDENTITY_H

#include <sys/stat.h>

#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

inline void IdentityOf(const struct stat& info, FileIdentity& identity) {
    auto put = [](uint32_t* words, uint64_t value) {
        words[0] = static_cast<uint32_t>(value);
        words[1] = static_cast<uint32_t>(value >> 32);
    };
    std::memset(&identity, 0, sizeof identity);
    put(identity.words + 0, static_cast<uint64_t>(info.st_size));
    put(identity.words + 2, static_cast<uint64_t>(info.st_mtim.tv_sec));
    identity.words[4] = static_cast<uint32_t>(info.st_mtim.tv_nsec);
    // The change time cannot be set back by a program, as the modification time can.
    put(identity.words + 5, static_cast<uint64_t>(info.st_ctim.tv_sec));
    identity.words[7] = static_cast<uint32_t>(info.st_ctim.tv_nsec);
    put(identity.words + 8, static_cast<uint64_t>(info.st_ino));
}

}  // namespace platform
}  // namespace qel

#endif
