// A node allocator for the loader's code tables: each table takes its nodes from blocks
// of its own, so that a module's codes lie together while the image writer walks them,
// however the loader's other allocations (TinyXML's document, the texts) fall between
// them. A table's first block holds one node and each next one twice as many, so that
// a file of one item costs a few hundred bytes, not a whole block.
#ifndef QELERROR_NODE_POOL_H
#define QELERROR_NODE_POOL_H

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "loader_pages.h"

namespace qel {

// Blocks of equal-sized slots, handed out in order and taken back into a free list.
// Freed with the last allocator that shares it.
class NodePool {
public:
    // Blocks from `pages` while it gives them, else from the heap.
    explicit NodePool(LoaderPages* pages = nullptr) : pages_(pages) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* Allocate(size_t size, size_t alignment) {
        size_t slot = (size + alignment - 1) / alignment * alignment;
        if (slot_ == 0) slot_ = slot;
        if (slot != slot_) return ::operator new(size);  // not a node of this table
        if (free_ != nullptr) {
            void* reused = free_;
            free_ = *static_cast<void**>(free_);
            return reused;
        }
        if (block_ == nullptr || used_ + slot_ > block_size_) {
            size_t next = block_ == nullptr ? kFirstBlockNodes * slot_ : block_size_ * 2;
            if (next > kBlockSize) next = kBlockSize < slot_ ? slot_ : kBlockSize;
            char* block = pages_ != nullptr ? static_cast<char*>(pages_->Take(next, alignof(std::max_align_t))) : nullptr;
            if (block == nullptr) {
                owned_.reserve(owned_.size() + 1);
                owned_.emplace_back(new char[next]);
                block = owned_.back().get();
            }
            block_ = block;
            block_size_ = next;
            used_ = 0;
        }
        void* p = block_ + used_;
        used_ += slot_;
        return p;
    }

    void Deallocate(void* p, size_t size, size_t alignment) {
        size_t slot = (size + alignment - 1) / alignment * alignment;
        if (slot != slot_) {
            ::operator delete(p);
            return;
        }
        *static_cast<void**>(p) = free_;
        free_ = p;
    }

private:
    static constexpr size_t kBlockSize = 16 * 1024;  // the largest block
    static constexpr size_t kFirstBlockNodes = 1;
    LoaderPages* pages_;
    std::vector<std::unique_ptr<char[]>> owned_;  // the blocks from the heap
    char* block_ = nullptr;  // the block being filled
    size_t block_size_ = 0;
    size_t used_ = 0;
    size_t slot_ = 0;
    void* free_ = nullptr;
};

template <typename T>
class PoolAllocator {
public:
    using value_type = T;

    PoolAllocator() : pool_(std::make_shared<NodePool>()) {}
    // Nodes in `pages`, which must outlive the table.
    explicit PoolAllocator(LoaderPages* pages) : pool_(std::make_shared<NodePool>(pages)) {}
    template <typename U>
    PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool_) {}

    T* allocate(size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned node");
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(pool_->Allocate(sizeof(T), alignof(T) < sizeof(void*) ? sizeof(void*) : alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        pool_->Deallocate(p, sizeof(T), alignof(T) < sizeof(void*) ? sizeof(void*) : alignof(T));
    }

    template <typename U>
    bool operator==(const PoolAllocator<U>& other) const noexcept { return pool_ == other.pool_; }
    template <typename U>
    bool operator!=(const PoolAllocator<U>& other) const noexcept { return pool_ != other.pool_; }

private:
    template <typename U>
    friend class PoolAllocator;
    std::shared_ptr<NodePool> pool_;
};

}  // namespace qel

#endif
