// The seeded hash of the catalogue's code and name tables, and how a table of keys is
// placed so that no key lies more than a bounded number of slots past its home.
//
// A table is built once, for the keys at hand, with linear probing: seed 0 first, and
// while the longest probe exceeds the bound, the next seed; after kSeedTries seeds at
// one capacity the capacity doubles (once). When no seed holds, the caller keeps the
// keys sorted and searches them by halves. So a lookup reads at most kMaxProbe + 1
// slots of a hashed table and log2(n) + 1 of a sorted one, whatever codes a file holds.
#ifndef QELERROR_CODE_HASH_H
#define QELERROR_CODE_HASH_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

// The longest probe a hashed table may have (0: every key in its home slot).
constexpr uint32_t kMaxProbe = 24;
constexpr uint32_t kSeedTries = 16;

// The home slot of `key` in a table of `count` slots: the high bits of the key times the
// seed, an odd multiplier (multiplicative hashing, one multiplication to mix and one to
// scale).
inline uint32_t HomeSlot(uint32_t key, uint32_t seed, uint32_t count) {
    return static_cast<uint32_t>((static_cast<uint64_t>(key * seed) * count) >> 32);
}

// HomeSlot for a table of 2^`bits` slots, with the shift HomeShift gives: the same slot
// by one shift in place of the second multiplication.
inline uint32_t HomeShift(uint32_t bits) { return 32 - bits; }
inline uint32_t HomeSlotByShift(uint32_t key, uint32_t seed, uint32_t shift) {
    return static_cast<uint32_t>(static_cast<uint64_t>(key * seed) >> shift);
}

inline uint32_t SeedOfTry(uint32_t attempt) { return (0x9E3779B9u + attempt * 0x7F4A7C16u) | 1u; }

struct HashPlacement {
    bool hashed = false;            // false: no seed held the bound; keep the keys sorted
    uint32_t seed = 0;
    uint32_t capacity = 0;          // a power of two
    uint32_t max_probe = 0;
    std::vector<uint32_t> slot_of;  // per key, its slot
};

// Places `keys` (equal keys allowed) in a power-of-two table at most 1 / `spread` full,
// no key more than `bound` slots past its home.
inline HashPlacement PlaceKeys(const std::vector<uint32_t>& keys, uint32_t bound = kMaxProbe, size_t spread = 2) {
    HashPlacement placement;
    size_t capacity = 16;
    while (capacity < keys.size() * spread) capacity *= 2;
    std::vector<unsigned char> used;  // per slot: 0 empty, else 1
    for (int growth = 0; growth < 2; ++growth, capacity *= 2) {
        if (capacity > 0x80000000u) break;
        uint32_t mask = static_cast<uint32_t>(capacity - 1);
        for (uint32_t attempt = 0; attempt < kSeedTries; ++attempt) {
            uint32_t seed = SeedOfTry(attempt + growth * kSeedTries);
            used.assign(capacity, 0);
            placement.slot_of.assign(keys.size(), 0);
            uint32_t longest = 0;
            bool held = true;
            for (size_t k = 0; k < keys.size() && held; ++k) {
                uint32_t home = HomeSlot(keys[k], seed, static_cast<uint32_t>(capacity));
                uint32_t probe = 0;
                while (used[(home + probe) & mask] != 0) ++probe;
                if (probe > bound) held = false;
                if (probe > longest) longest = probe;
                used[(home + probe) & mask] = 1;
                placement.slot_of[k] = (home + probe) & mask;
            }
            if (!held) continue;
            placement.hashed = true;
            placement.seed = seed;
            placement.capacity = static_cast<uint32_t>(capacity);
            placement.max_probe = longest;
            return placement;
        }
    }
    placement = HashPlacement();
    return placement;
}

// A name index is read by every lookup and is small: a quarter full at most, and the
// shortest longest probe the seeds give, so that most names are found in their home slot.
// A try with a small bound gives up at the first key past it, so the search stays short.
inline HashPlacement PlaceNames(const std::vector<uint32_t>& hashes) {
    for (uint32_t bound = 0; bound < kMaxProbe; ++bound) {
        HashPlacement placement = PlaceKeys(hashes, bound, 4);
        if (placement.hashed) return placement;
    }
    return PlaceKeys(hashes, kMaxProbe, 4);
}

}  // namespace qel

#endif
