/*
 * Draws two 64-bit words from the system's random source, or from the caller's fallback if that
 * throws, and spells them out in the given alphabet.
 */
#include "random_name.h"

#include <atomic>
#include <cstring>
#include <random>

namespace qel {

std::string RandomNameSuffix(const char* letters, FallbackSeed fallback) {
    static std::atomic<uint64_t> counter{0};
    uint64_t bits[2] = {0, 0};
    try {
        std::random_device device;
        for (uint64_t& word : bits) word = (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        fallback(bits);
        bits[1] ^= counter.fetch_add(1);
    }
    // Must not be 0, since it divides below.
    const uint64_t count = std::strlen(letters);
    std::string suffix;
    for (int i = 0; i < 12; ++i) {
        uint64_t& word = bits[i % 2];
        suffix += letters[word % count];
        word /= count;
    }
    return suffix;
}

}  // namespace qel
