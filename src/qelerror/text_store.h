// The loader's copies of the texts it reads, in the loader's pages or in blocks of their
// own: one allocation per block instead of one per text, all freed together.
#ifndef QELERROR_TEXT_STORE_H
#define QELERROR_TEXT_STORE_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "loader_pages.h"

namespace qel {

class TextStore {
public:
    TextStore() = default;
    // Texts packed into `pages` while it gives them (then into blocks of the store's
    // own); those are good until `pages` is released.
    explicit TextStore(LoaderPages* pages) : pages_(pages) {}

    // A NUL-terminated copy of `length` bytes of `text`, good until Clear; throws
    // std::bad_alloc.
    const char* Copy(const char* text, size_t length) {
        size_t need = length + 1;
        char* copy = pages_ != nullptr ? static_cast<char*>(pages_->Take(need, 1)) : nullptr;
        if (copy == nullptr && need > kBlockSize / 4) {
            // A large text has a block alone, placed before the block being filled.
            std::unique_ptr<char[]> own(new char[need]);
            copy = own.get();
            blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
        } else if (copy == nullptr) {
            if (need > capacity_ - used_) {
                std::unique_ptr<char[]> block(new char[kBlockSize]);
                blocks_.push_back(std::move(block));
                used_ = 0;
                capacity_ = kBlockSize;
            }
            copy = blocks_.back().get() + used_;
            used_ += need;
        }
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        return copy;
    }

    void Clear() {
        std::vector<std::unique_ptr<char[]>>().swap(blocks_);
        used_ = 0;
        capacity_ = 0;
    }

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    LoaderPages* pages_ = nullptr;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;      // in the last block
    size_t capacity_ = 0;  // of the last block
};

}  // namespace qel

#endif
