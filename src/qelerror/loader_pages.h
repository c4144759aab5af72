// The memory of the loader's store (its texts and code-table nodes) during a start:
// handed out from mappings of its own and given back whole when the start has laid
// the store out. Kept off the heap, the store neither takes the space each file's
// document leaves (so the next document finds it again instead of fresh pages) nor
// stays behind as free heap that must be trimmed; its own mappings fill by large pages
// where the system gives them.
#ifndef QELERROR_LOADER_PAGES_H
#define QELERROR_LOADER_PAGES_H

#include <cstddef>
#include <vector>

#include "support/platform.h"

namespace qel {

class LoaderPages {
public:
    LoaderPages() = default;
    ~LoaderPages() { Release(); }
    LoaderPages(const LoaderPages&) = delete;
    LoaderPages& operator=(const LoaderPages&) = delete;

    // `size` bytes at a multiple of `alignment` (a power of two, at most a page), good
    // until Release; null when no pages can be had (the caller uses the heap then).
    // Throws std::bad_alloc.
    void* Take(size_t size, size_t alignment) {
        size_t at = (used_ + alignment - 1) & ~(alignment - 1);
        if (chunks_.empty() || at + size > chunks_.back().size) {
            // A small start stays in small pages; a large one fills large pages, one
            // mapping each; a request larger than a quarter of a chunk has its own.
            if (size > kMostAlone) return nullptr;
            size_t grown = chunks_.empty() ? kFirstChunkSize : chunks_.back().size * 2;
            if (grown > platform::kLargePageSize) grown = platform::kLargePageSize;
            bool alone = size > grown / 4;
            size_t want = alone ? size : grown;
            chunks_.reserve(chunks_.size() + 1);
            char* pages = platform::AllocateFittingPages(want);
            if (pages == nullptr) return nullptr;
            if (alone && !chunks_.empty()) {
                // Placed before the chunk being filled, which goes on.
                chunks_.insert(chunks_.end() - 1, Chunk{pages, want});
                return pages;
            }
            chunks_.push_back(Chunk{pages, want});
            at = 0;
        }
        used_ = at + size;
        return chunks_.back().pages + at;
    }

    // The bytes of the mappings held.
    size_t MappedBytes() const {
        size_t bytes = 0;
        for (const Chunk& chunk : chunks_) bytes += chunk.size;
        return bytes;
    }

    void Release() {
        for (const Chunk& chunk : chunks_) platform::FreePages(chunk.pages, chunk.size);
        std::vector<Chunk>().swap(chunks_);
        used_ = 0;
    }

private:
    static constexpr size_t kFirstChunkSize = 256 * 1024;
    static constexpr size_t kMostAlone = size_t{1} << 30;  // beyond any text a file may hold
    struct Chunk {
        char* pages;
        size_t size;
    };
    std::vector<Chunk> chunks_;
    size_t used_ = 0;  // in the last chunk
};

}  // namespace qel

#endif
