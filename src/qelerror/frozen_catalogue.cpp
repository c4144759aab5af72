#include "frozen_catalogue.h"

#include <new>

namespace qel {

void FrozenCatalogue::Build(const Catalogue& loaded, const ImageSources& sources) {
    Clear();
    size_t size = 0;
    char* pages = ImageWriter::Write(
        loaded, sources,
        [&](size_t bytes) {
            // Large pages for all but a small image: the writer fills them at once (one
            // fault per large page where small ones took thousands), and the lookups then
            // miss the TLB less.
            pages_size_ = bytes;
            pages_ = platform::AllocateFittingPages(pages_size_);
            return pages_;
        },
        size);
    std::string why;
    if (pages == nullptr || !image_.Open(pages, size, why, CatalogueImage::Slots::kWrittenHere)) {
        // What this library wrote it reads; anything else is a fault of the writer.
        Clear();
        throw std::bad_alloc();
    }
}

bool FrozenCatalogue::Adopt(platform::MappedFile&& file, const std::string& origin, std::string& why,
                            const CatalogueImage::Match& match) {
    Clear();
    if (!image_.Open(file.data(), file.size(), why, CatalogueImage::Slots::kCheckAtFirstRead, origin, match)) {
        file.Close();
        return false;
    }
    file_ = std::move(file);
    return true;
}

void FrozenCatalogue::Clear() {
    image_.Close();
    platform::FreePages(pages_, pages_size_);
    pages_ = nullptr;
    pages_size_ = 0;
    file_.Close();
}

}  // namespace qel
