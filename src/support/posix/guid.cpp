// GUIDs from the kernel's random source (RFC 4122 version 4).
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace qel {
namespace platform {

// Draws 16 bytes from getrandom, overwrites the version and variant bits and packs the fields
// big-endian; guid is written only after the last byte has arrived, so a false return leaves it as
// it was.
bool NewGuid(Guid& guid) {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short count is kept, and the next pass asks only for the rest.
        filled += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // Bytes 12 34 56 78 give 0x12345678 whatever the host's byte order.
    guid.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                 (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    guid.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.data4, bytes + 8, 8);
    return true;
}

}  // namespace platform
}  // namespace qel
