// The calling thread's 64-byte block, which binds the thread to its business, and the
// business identifier copied out of one.
#ifndef QELERROR_THREAD_BLOCK_H
#define QELERROR_THREAD_BLOCK_H

#include <cstddef>
#include <cstring>
#include <string_view>

#include "support/hash.h"
#include "business_table.h"

namespace qel {

constexpr size_t kThreadBlockSize = 64;

// The calling thread's block, made on first use; null when it cannot be had.
char* GetTlsData();

// A business identifier (at most 63 bytes) copied out of a caller's text or a thread
// block.
class BizId {
public:
    explicit BizId(const char* text) {
        size_t n = strnlen(text, kThreadBlockSize - 1);
        std::memcpy(text_, text, n);
        text_[n] = '\0';
        length_ = n;
        hash_ = BusinessIdHash(std::string_view(text, n));
        head_ = BusinessKey::HeadOf(std::string_view(text, n));
    }
    // The identifier of a thread's block (GetTlsData's, all 64 bytes of it readable):
    // read in whole words, with no call.
    static BizId OfThreadBlock(const char* block) {
        BizId id;
        uint64_t words[kThreadBlockSize / 8];
        std::memcpy(words, block, kThreadBlockSize);
        size_t n = kThreadBlockSize - 1;  // at most 63 bytes, as a NUL-less block gives
        for (size_t i = 0; i < kThreadBlockSize / 8; ++i) {
            if (const uint64_t zeros = name_words::ZeroBytes(words[i])) {
                const size_t end = i * 8 + static_cast<size_t>(__builtin_ctzll(zeros)) / 8;
                if (end < n) n = end;
                break;
            }
        }
        std::memcpy(id.text_, words, kThreadBlockSize);
        id.text_[n] = '\0';
        id.length_ = n;
        const size_t rest = n % 8;
        const uint64_t tail = rest == 0 ? 0 : words[n / 8] & ((uint64_t{1} << (8 * rest)) - 1);
        id.hash_ = business_words::Hash(reinterpret_cast<const char*>(words), n, tail);
        id.head_ = n >= 8 ? words[0] : tail;
        return id;
    }

    const char* c_str() const { return text_; }
    std::string_view view() const { return std::string_view(text_, length_); }
    // BusinessIdHash of the identifier: its shard and its slot there.
    uint64_t hash() const { return hash_; }
    // How the tracker's tables look for it.
    BusinessKey key() const { return BusinessKey{hash_, head_, view()}; }

private:
    BizId() = default;

    char text_[kThreadBlockSize];
    size_t length_;
    uint64_t hash_;
    uint64_t head_;  // the first 8 bytes, zero past the end
};

}  // namespace qel

#endif
