// The catalogue as a start leaves it, read by every lookup until the release: an image
// (catalogue_image.h) that the start either built in pages of its own from what the
// loader loaded, or mapped from a compiled image file that matches the folder. Either
// way the lookups read the same layout in place; no lookup allocates, locks or writes
// (but the first of a language's built-in module, builtin_module.h).
#ifndef QELERROR_FROZEN_CATALOGUE_H
#define QELERROR_FROZEN_CATALOGUE_H

#include <cstddef>
#include <string>

#include "catalogue_image.h"
#include "image_writer.h"
#include "loaded_catalogue.h"
#include "support/platform.h"

namespace qel {

class FrozenCatalogue {
public:
    using Item = CatalogueImage::Item;

    FrozenCatalogue() = default;
    ~FrozenCatalogue() { Clear(); }
    FrozenCatalogue(const FrozenCatalogue&) = delete;
    FrozenCatalogue& operator=(const FrozenCatalogue&) = delete;

    // Lays out what the loader loaded. Throws std::bad_alloc, leaving it empty.
    void Build(const Catalogue& loaded, const ImageSources& sources);
    // Answers from a mapped image file, checked first but for its slots, which each
    // lookup checks chunk by chunk at their first read; false, with the reason, when it
    // cannot (the file is let go then). `origin` names it in a record of a damaged chunk.
    // `match` as CatalogueImage::Open takes it.
    bool Adopt(platform::MappedFile&& file, const std::string& origin, std::string& why,
               const CatalogueImage::Match& match = nullptr);
    void Clear();

    const CatalogueImage& image() const { return image_; }
    CatalogueImage& image() { return image_; }
    bool IsMapped() const { return file_.data() != nullptr; }

private:
    CatalogueImage image_;
    char* pages_ = nullptr;  // a built image
    size_t pages_size_ = 0;
    platform::MappedFile file_;  // a mapped one
};

}  // namespace qel

#endif
