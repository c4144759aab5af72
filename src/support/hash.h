// The library's hashes of short texts: FNV-1a for language codes, and word-wise hashes
// for business identifiers and module names, whose lookups are the hot paths.
#ifndef QELERROR_SUPPORT_HASH_H
#define QELERROR_SUPPORT_HASH_H

#include <cstddef>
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

// ---- Module names, eight bytes at a time ---------------------------------------------
//
// A name is taken as little-endian 64-bit words of its bytes (at least one word; the
// last one filled with zero bytes past the name's end), each mixed in with one
// multiplication; the hash is the high half of the last product. A name holds no NUL,
// so its words tell its length too. A name of up to 8 bytes costs one multiplication,
// where a byte-wise hash makes a chain of one per byte. ModuleNameHash gives the hash
// of bytes of a known length (the image's writer); ModuleNameKey the same hash, with
// the length and first word, for a NUL-terminated name it reads in aligned words (the
// lookups). Both targets use 64-bit words: the i686 build pays three 32-bit
// multiplications per word and gives the same values.

struct NameKey {
    uint32_t hash;
    uint32_t length;
    uint64_t head;  // the name's first 8 bytes, zero past its end
};

constexpr uint64_t kNameStart = 0x243F6A8885A308D3ull;
constexpr uint64_t kNameMultiplier = 0x9E3779B97F4A7C15ull;

// The product of one word; the next word is mixed into it with its high bits folded down.
constexpr uint64_t NameStep(uint64_t hash, uint64_t word) { return (hash ^ word) * kNameMultiplier; }
constexpr uint64_t NameCarry(uint64_t product) { return product ^ (product >> 29); }
constexpr uint32_t NameFinish(uint64_t product) { return static_cast<uint32_t>(product >> 32); }

// The word of `bytes[at, at + 8)`, zero past `length` (little-endian: the first byte low).
constexpr uint64_t NameWord(const char* bytes, size_t length, size_t at) {
    uint64_t word = 0;
    for (size_t i = 0; i < 8 && at + i < length; ++i) {
        word |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return word;
}

constexpr uint32_t ModuleNameHash(const char* bytes, size_t length) {
    uint64_t product = NameStep(kNameStart, NameWord(bytes, length, 0));
    for (size_t at = 8; at < length; at += 8) product = NameStep(NameCarry(product), NameWord(bytes, length, at));
    return NameFinish(product);
}

namespace name_words {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The lowest set bit marks the word's first zero byte exactly (higher ones may be false).
inline uint64_t ZeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// Where the word's first zero byte begins, as a bit index (8 times its byte's index), or
// kNoZero when it has none. Bytes after that zero byte are never the name's and may hold
// anything, bytes no program wrote included: nothing here lets them decide a branch or a
// value. A count of trailing zeros depends only on the bits up to the first set one,
// the bytes up to the NUL, and memcheck reads it so, bit by bit (bit 57 stands in for a
// zero past the word's last byte).
constexpr unsigned kNoZero = 57;
inline unsigned FirstZeroBit(uint64_t word) {
    const uint64_t marks = (ZeroBytes(word) >> 7) | (uint64_t{1} << kNoZero);  // a zero byte's mark at its bit 0
    return static_cast<unsigned>(__builtin_ctzll(marks));
}
// The word's bits below `bit` (at most 56), the others zero: a mask made from the index,
// so that the bytes it drops are zero whatever they held.
inline uint64_t BitsBelow(uint64_t word, unsigned bit) { return word & ((uint64_t{1} << bit) - 1); }

#if defined(__has_attribute)
#if __has_attribute(no_sanitize)
#define QEL_WHOLE_WORD_READ __attribute__((no_sanitize("address", "thread")))
#endif
#endif
#ifndef QEL_WHOLE_WORD_READ
#define QEL_WHOLE_WORD_READ __attribute__((no_sanitize_address, no_sanitize_thread))
#endif

// The 8-byte word at `at`, an 8-aligned address holding at least one byte of the name or
// its NUL. The word may hold bytes past the NUL, which are not the name's: they are read
// but never used (dropped by BitsBelow). This is safe: memory is mapped and protected in
// whole pages, a page's size is a multiple of 8, and an aligned word never crosses a
// page, so a word that holds one readable byte is readable whole. The sanitizers see
// bytes outside the object and are told to leave this one read alone (memcheck allows
// an aligned read that begins inside an object, and marks the rest undefined).
// The compiler is also kept from knowing which object `at` points into, so that it
// neither warns of nor reasons about the bytes past it.
QEL_WHOLE_WORD_READ inline uint64_t LoadWholeWord(const char* at) {
    __asm__("" : "+r"(at));
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
}


// The `count` bytes (0 to 7) at `bytes` as a little-endian word, zero above them. Read
// in the one or two aligned words that hold them, readable whole (LoadWholeWord), so
// that a short text is taken in a few operations and never read past its own page.
inline uint64_t TailBytes(const char* bytes, size_t count) {
    if (count == 0) return 0;
    const unsigned offset = static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes) & 7);
    const char* base = bytes - offset;
    uint64_t word = LoadWholeWord(base) >> (8 * offset);
    if (offset + count > 8) word |= LoadWholeWord(base + 8) << (64 - 8 * offset);  // offset > 0 here
    return word & ((uint64_t{1} << (8 * count)) - 1);
}

// The first 8 bytes of the `length` bytes at `bytes` as a little-endian word, zero past
// their end: a text's head, which tells most texts apart in one comparison.
inline uint64_t FirstBytes(const char* bytes, size_t length) {
    if (length < 8) return TailBytes(bytes, length);
    // The compiler is kept from knowing the object, as in business_words::Hash: where it
    // sees a short literal it warns of the read this branch never makes for it.
    __asm__("" : "+r"(bytes));
    uint64_t word;
    __builtin_memcpy(&word, bytes, 8);
    return word;
}

}  // namespace name_words

// ---- Business identifiers ----------------------------------------------------------
//
// A word at a time (an identifier is 32 bytes as the library makes them), every byte
// mixed down to the low bits, which choose the tracker's shard, and up to the high
// ones, which choose the slot in the shard's table: identifiers that differ in their
// last byte alone go to different shards.
namespace business_words {

// The hash of an identifier of `size` bytes whose last (partial or empty) word is `tail`.
inline uint64_t Hash(const char* id, size_t size, uint64_t tail) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = 0x243F6A8885A308D3ull ^ size;
    // The compiler is kept from knowing the object `id` points into: where it sees a
    // short literal it warns of reads in a loop that never runs.
    __asm__("" : "+r"(id));
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint64_t word;
        __builtin_memcpy(&word, id + at, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    hash = (hash ^ tail) * kMultiplier;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return hash;
}

}  // namespace business_words

// Its last partial word read in the aligned words that hold it (name_words::TailBytes),
// not byte by byte.
inline uint64_t BusinessIdHash(std::string_view id) {
    const size_t whole = id.size() & ~size_t{7};
    return business_words::Hash(id.data(), id.size(), name_words::TailBytes(id.data() + whole, id.size() - whole));
}

// ModuleNameHash of the NUL-terminated `name`, with its length and first word; whatever the
// name's alignment, the same value (the words are the name's own, shifted into place).
inline NameKey ModuleNameKey(const char* name) {
    using namespace name_words;
    const unsigned offset = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name) & 7);
    const unsigned shift = offset * 8;  // the bits of the first word that come before the name
    const char* at = name - offset;
    // The bytes before the name are not its NUL.
    uint64_t word = LoadWholeWord(at) | ((uint64_t{1} << shift) - 1);
    unsigned zero = FirstZeroBit(word);
    if (zero != kNoZero) {
        const uint64_t part = BitsBelow(word, zero) >> shift;  // the name's bytes, from 0
        const uint32_t length = zero / 8 - offset;
        return NameKey{NameFinish(NameStep(kNameStart, part)), length, part};
    }
    uint64_t part = word >> shift;  // the name's bytes so far, from 0
    uint64_t product = 0;
    uint64_t head = 0;
    for (bool first = true;; first = false) {
        at += 8;
        word = LoadWholeWord(at);
        zero = FirstZeroBit(word);
        const uint64_t kept = zero != kNoZero ? BitsBelow(word, zero) : word;
        // The next 8 of the name's bytes: what is left of the word before, then the low
        // `offset` bytes of this one (none when the name is aligned; two shifts, so that
        // none of them is by 64).
        const uint64_t next = part | ((kept << 1) << (63 - shift));
        if (first) head = next;
        product = NameStep(first ? kNameStart : NameCarry(product), next);
        if (zero != kNoZero) {
            const unsigned nul = zero / 8;
            const uint32_t length = static_cast<uint32_t>(at - name) + nul;
            // The NUL lies after the bytes taken into `next`: the rest of this word is a
            // last, partial word of the name.
            if (nul > offset) product = NameStep(NameCarry(product), kept >> shift);
            return NameKey{NameFinish(product), length, head};
        }
        part = kept >> shift;
    }
}

}  // namespace qel

#endif
