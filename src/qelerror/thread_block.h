// The calling thread's 64-byte block, which binds the thread to its business, and the
// business identifier copied out of one.
#ifndef QELERROR_THREAD_BLOCK_H
#define QELERROR_THREAD_BLOCK_H

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qel {

constexpr size_t kThreadBlockSize = 64;

// The calling thread's block, made on first use; null when it cannot be had.
char* GetTlsData();

// A business identifier copied out of a thread block (at most 63 bytes).
class BizId {
public:
    explicit BizId(const char* block) {
        size_t n = strnlen(block, kThreadBlockSize - 1);
        std::memcpy(text_, block, n);
        text_[n] = '\0';
        length_ = n;
    }
    const char* c_str() const { return text_; }
    std::string_view view() const { return std::string_view(text_, length_); }

private:
    char text_[kThreadBlockSize];
    size_t length_;
};

}  // namespace qel

#endif
