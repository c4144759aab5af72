// FNV-1a: the library's hash of names and business identifiers (short texts, where it
// is fast and spreads well).
#ifndef QELERROR_SUPPORT_HASH_H
#define QELERROR_SUPPORT_HASH_H

#include <cstdint>
#include <string_view>

namespace qel {

constexpr uint32_t kFnv1aStart = 2166136261u;

constexpr uint32_t Fnv1aStep(uint32_t hash, unsigned char byte) { return (hash ^ byte) * 16777619u; }

constexpr uint32_t Fnv1a(std::string_view bytes) {
    uint32_t hash = kFnv1aStart;
    for (char c : bytes) hash = Fnv1aStep(hash, static_cast<unsigned char>(c));
    return hash;
}

}  // namespace qel

#endif
