// Lays out the image of what the loader loaded (catalogue_image.h): a start builds it in
// memory of its own, and `qelerr compile` writes the same bytes to a file.
#ifndef QELERROR_IMAGE_WRITER_H
#define QELERROR_IMAGE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_image.h"
#include "loaded_catalogue.h"

namespace qel {

// What an image records beside the catalogue, for a later start to compare.
struct ImageSources {
    struct File {
        std::string name;  // as the folder lists it
        uint32_t identity[image::kIdentityWords];
    };
    std::vector<File> files;  // in the order they were loaded
    uint32_t loaded_files = 0;
    uint32_t builtin_rows = 0;  // BuiltinModule's row mask
    // A start's own image: the default language it answers for. Empty: an image for
    // every default language (qelerr compile), with `builtin_texts`, the "unknown" row's
    // language code, a NUL and its module description.
    std::string default_language;
    std::string builtin_texts;
};

// Writes the image into memory from `allocate` (its size, a multiple of 8; the memory
// 8-aligned and zero-filled), which throws std::bad_alloc or returns null when none can
// be had. Throws
// std::bad_alloc, also when the catalogue is too large for 32-bit offsets.
class ImageWriter {
public:
    using Allocate = std::function<char*(size_t)>;
    static char* Write(const Catalogue& catalogue, const ImageSources& sources, const Allocate& allocate,
                       size_t& size);

private:
    // `default_language` empty: for every default language.
    void Lay(const Catalogue& catalogue, const std::string& default_language);
    // The table of module `m` that a lookup without a language reads when `language` is
    // the default one, given `merged`, the module's items with the lowest language's
    // first: `merged`'s own table when that language's items win there already, its entry's
    // table when it holds every code, or a table of its own.
    uint32_t PreferringTable(uint32_t language, uint32_t entry_table, const std::vector<image::Slot>& items,
                             const std::vector<image::Slot>& merged, uint32_t merged_table);
    uint32_t Text(const char* text, size_t length);
    image::Table AddTable(const std::vector<image::Slot>& sorted);
    // Over `names` by `hash`: Fnv1a for the languages, ModuleNameHash for the modules.
    image::Table AddNameIndex(const std::vector<std::string>& names, uint32_t (*hash)(const std::string&));
    char* Finish(const ImageSources& sources, const Allocate& allocate, size_t& size);

    // The texts in the order of their offsets; each stays where the catalogue or the
    // sources hold it until the image is written.
    struct Piece {
        const char* text;
        uint32_t length;
    };
    std::vector<Piece> texts_;
    size_t text_bytes_ = 0;
    std::vector<std::string> module_names_;
    std::vector<image::Slot> slots_;
    std::vector<image::Table> tables_;
    std::vector<image::NameSlot> names_;
    std::vector<image::LanguageRecord> languages_;
    std::vector<image::ModuleRecord> modules_;
    std::vector<image::EntryRecord> entries_;
    std::vector<image::HolderRecord> holders_;
    image::Table language_index_{};
    image::Table module_index_{};
};

}  // namespace qel

#endif
