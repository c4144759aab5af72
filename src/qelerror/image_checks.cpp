// The image's checks: its checksums, what Open checks before a lookup reads it, and each
// chunk of slots at its first read (docs/image-format.md, "How it is checked").
#include <algorithm>
#include <cstring>
#include <new>

#include "catalogue_image.h"
#include "code_hash.h"
#include "support/platform.h"
#include "support/qlog.h"

namespace qel {
namespace image {

uint32_t Checksum(const char* data, size_t size) {
    // Four independent lanes, so that the multiplications overlap.
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {1, 2, 3, 4};
    size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        uint64_t words[4];
        std::memcpy(words, data + at, sizeof words);
        for (int i = 0; i < 4; ++i) {
            lane[i] = (lane[i] ^ words[i]) * k;
            lane[i] ^= lane[i] >> 29;
        }
    }
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        lane[0] = (lane[0] ^ word) * k;
        lane[0] ^= lane[0] >> 29;
    }
    for (; at < size; ++at) lane[1] = (lane[1] ^ static_cast<unsigned char>(data[at])) * k;
    uint64_t sum = size;
    for (uint64_t l : lane) sum = (sum ^ l) * k;
    return static_cast<uint32_t>(sum ^ (sum >> 32));
}

void Seal(char* data, size_t size) {
    if (data == nullptr || size < sizeof(Header)) return;
    Header header;
    std::memcpy(&header, data, sizeof header);
    const uint64_t slots_end = static_cast<uint64_t>(header.slots.offset) + uint64_t{header.slots.count} * sizeof(Slot);
    const uint64_t sums_end = static_cast<uint64_t>(header.chunks.offset) + uint64_t{header.chunks.count} * 4;
    if (slots_end <= size && sums_end <= size) {
        for (uint64_t c = 0; c < header.chunks.count; ++c) {
            uint64_t first = c << kChunkShift;
            uint64_t last = std::min<uint64_t>(first + kChunkSlots, header.slots.count);
            uint32_t sum = first < last ? Checksum(data + header.slots.offset + first * sizeof(Slot),
                                                    static_cast<size_t>((last - first) * sizeof(Slot)))
                                        : 0;
            std::memcpy(data + header.chunks.offset + c * 4, &sum, sizeof sum);
        }
    }
    size_t end = std::min<size_t>(header.slots.offset, size);
    uint32_t sum = end > kChecksumStart ? Checksum(data + kChecksumStart, end - kChecksumStart) : 0;
    std::memcpy(data + offsetof(Header, checksum), &sum, sizeof sum);
}

}  // namespace image

using image::kNone;

// ---- Opening -----------------------------------------------------------------------

bool CatalogueImage::CheckShape(const image::Header& h, size_t size, Slots slots, std::string& why) {
    if (std::memcmp(h.magic, image::kMagic, sizeof h.magic) != 0) {
        why = "not an image";
        return false;
    }
    if (h.version != image::kVersion) {
        why = "format version " + std::to_string(h.version) + ", this library reads " + std::to_string(image::kVersion);
        return false;
    }
    if (h.platform != platform::ImagePlatformTag()) {
        why = "made for another platform";
        return false;
    }
    if (h.size != size || size % 8 != 0) {
        why = "truncated or extended";
        return false;
    }
    // The parts back to back in their order, each at the next multiple of 8, the texts
    // ending the image: what the writer lays out, and nothing a header can stretch.
    struct Part {
        const image::Range& range;
        size_t record;
    };
    const Part parts[] = {
        {h.files, sizeof(image::FileRecord)},   {h.languages, sizeof(image::LanguageRecord)},
        {h.modules, sizeof(image::ModuleRecord)}, {h.entries, sizeof(image::EntryRecord)},
        {h.holders, sizeof(image::HolderRecord)}, {h.tables, sizeof(image::Table)},
        {h.names, sizeof(image::NameSlot)},       {h.chunks, sizeof(uint32_t)},
        {h.slots, sizeof(image::Slot)},           {h.texts, 1},
    };
    uint64_t at = (sizeof(image::Header) + 7) / 8 * 8;
    for (const Part& part : parts) {
        const uint64_t end = uint64_t{part.range.offset} + uint64_t{part.range.count} * part.record;
        if (part.range.offset != at || end > size) {
            why = end > size ? "a part lies outside the image" : "parts out of order";
            return false;
        }
        at = (end + 7) / 8 * 8;
    }
    if (at != size || h.texts.count == 0 ||
        h.chunks.count != (uint64_t{h.slots.count} + image::kChunkSlots - 1) >> image::kChunkShift) {
        why = "parts out of order";
        return false;
    }
    // Every module entry of a compiled image comes from a file it lists or from a row of
    // the built-in module; the parts before the slots are no larger than those make
    // them, so that a start reads no more of an image than its files' share.
    if (slots == Slots::kCheckAtFirstRead) {
        const uint64_t entries = h.entries.count;
        if (entries > uint64_t{h.files.count} + image::kBuiltinRows || h.languages.count > entries ||
            h.modules.count > entries || h.holders.count != entries || h.tables.count < entries + h.modules.count ||
            h.tables.count > 2 * entries + h.modules.count ||
            h.names.count > 16 * (uint64_t{h.languages.count} + h.modules.count) + 64) {
            why = "more records than its files make";
            return false;
        }
    }
    return true;
}

bool CatalogueImage::Open(const char* data, size_t size, std::string& why, Slots slots, const std::string& origin,
                          const Match& match) {
    Close();
    if (data == nullptr || size < sizeof(image::Header) || reinterpret_cast<uintptr_t>(data) % 8 != 0) {
        why = "too short";
        return false;
    }
    image::Header header;
    std::memcpy(&header, data, sizeof header);
    if (!CheckShape(header, size, slots, why)) return false;
    // A mapped file may change under the start: what is checked here is read from a
    // copy of its own. A built image lives in pages nothing else writes.
    const char* front = data;
    if (slots == Slots::kCheckAtFirstRead) {
        front_.reset(new uint64_t[(header.slots.offset + 7) / 8]);
        std::memcpy(front_.get(), data, header.slots.offset);
        std::memcpy(front_.get(), &header, sizeof header);  // the header as checked
        front = reinterpret_cast<const char*>(front_.get());
    }
    const image::Header& h = *reinterpret_cast<const image::Header*>(front);
    data_ = data;
    size_ = size;
    header_ = &h;
    files_ = reinterpret_cast<const image::FileRecord*>(front + h.files.offset);
    languages_ = reinterpret_cast<const image::LanguageRecord*>(front + h.languages.offset);
    modules_ = reinterpret_cast<const image::ModuleRecord*>(front + h.modules.offset);
    entries_ = reinterpret_cast<const image::EntryRecord*>(front + h.entries.offset);
    holders_ = reinterpret_cast<const image::HolderRecord*>(front + h.holders.offset);
    tables_ = reinterpret_cast<const image::Table*>(front + h.tables.offset);
    names_ = reinterpret_cast<const image::NameSlot*>(front + h.names.offset);
    chunk_sums_ = reinterpret_cast<const uint32_t*>(front + h.chunks.offset);
    slots_ = reinterpret_cast<const image::Slot*>(data + h.slots.offset);
    texts_ = data + h.texts.offset;
    text_bytes_ = h.texts.count;
    bool sound = true;
    try {
        sound = match == nullptr || match(*this, why);
    } catch (...) {
        Close();
        throw;
    }
    if (sound && h.checksum != image::Checksum(front + image::kChecksumStart, h.slots.offset - image::kChecksumStart)) {
        why = "checksum differs";
        sound = false;
    }
    if (!sound || !CheckRecords(why)) {
        Close();
        return false;
    }
    // One more for the report of a damaged chunk. Out of memory, the view stays empty.
    try {
        chunk_state_.reset(new std::atomic<uint8_t>[h.chunks.count + 1]);
    } catch (const std::bad_alloc&) {
        Close();
        throw;
    }
    const uint8_t first = slots == Slots::kWrittenHere ? kSound : kUnread;
    for (uint32_t c = 0; c < h.chunks.count; ++c) chunk_state_[c].store(first, std::memory_order_relaxed);
    chunk_state_[h.chunks.count].store(0, std::memory_order_relaxed);
    origin_ = origin;
    return true;
}

void CatalogueImage::Close() { *this = CatalogueImage(); }

bool CatalogueImage::CheckRecords(std::string& why) {
    const image::Header& h = *header_;
    // The texts' last byte is read in place: a NUL there ends every text (and bytes
    // changed later are bounded by the mapping's own zeros past the file's end).
    if (texts_[h.texts.count - 1] != '\0') {
        why = "a part lies outside the image";
        return false;
    }
    const uint32_t text_bytes = h.texts.count;
    auto is_text = [&](uint32_t offset) { return offset < text_bytes; };
    auto is_name = [&](uint32_t offset, uint32_t length) {
        return offset < text_bytes && length < text_bytes - offset && std::strlen(texts_ + offset) == length;
    };
    auto bad = [&](const char* what) {
        why = what;
        return false;
    };

    if (h.default_language != kNone && !is_text(h.default_language)) return bad("a text lies outside the image");
    // The "unknown" row's code and description, back to back.
    if (h.builtin_texts != kNone &&
        (!is_text(h.builtin_texts) || !is_text(h.builtin_texts + static_cast<uint32_t>(std::strlen(texts_ + h.builtin_texts)) + 1))) {
        return bad("a text lies outside the image");
    }
    if (h.loaded_files > h.files.count) return bad("more files loaded than read");
    for (uint32_t f = 0; f < h.files.count; ++f) {
        if (!is_text(files_[f].name)) return bad("a text lies outside the image");
    }
    for (uint32_t l = 0; l < h.languages.count; ++l) {
        const image::LanguageRecord& language = languages_[l];
        if (!is_name(language.code, language.length)) return bad("a name lies outside the image");
        if (static_cast<uint64_t>(language.first_entry) + language.entry_count > h.entries.count) {
            return bad("a language's modules lie outside the image");
        }
        if (l > 0 && image::CompareNames(Text(languages_[l - 1].code), languages_[l - 1].length, Text(language.code),
                                         language.length) >= 0) {
            return bad("languages out of order");
        }
        for (uint32_t e = 0; e < language.entry_count; ++e) {
            const image::EntryRecord& entry = entries_[language.first_entry + e];
            if (entry.module >= h.modules.count || entry.table >= h.tables.count || entry.any_table >= h.tables.count ||
                !is_text(entry.description)) {
                return bad("a module entry points outside the image");
            }
            if (e > 0 && entries_[language.first_entry + e - 1].module >= entry.module) {
                return bad("a language's modules out of order");
            }
        }
    }
    for (uint32_t m = 0; m < h.modules.count; ++m) {
        const image::ModuleRecord& module = modules_[m];
        if (!is_name(module.name, module.length) || module.any_table >= h.tables.count) {
            return bad("a module points outside the image");
        }
        // The lookups confirm a name by its first word and search the copy of its table.
        if (module.head != NameWord(Text(module.name), module.length, 0) ||
            std::memcmp(&module.any, &tables_[module.any_table], sizeof module.any) != 0) {
            return bad("a module's record differs from its name or table");
        }
        if (m > 0 && image::CompareNames(Text(modules_[m - 1].name), modules_[m - 1].length, Text(module.name),
                                         module.length) >= 0) {
            return bad("modules out of order");
        }
        if (static_cast<uint64_t>(module.first_holder) + module.holder_count > h.holders.count) {
            return bad("a module's languages lie outside the image");
        }
        for (uint32_t i = 0; i < module.holder_count; ++i) {
            const image::HolderRecord& holder = holders_[module.first_holder + i];
            if (holder.language >= h.languages.count || holder.entry >= h.entries.count ||
                entries_[holder.entry].module != m || holder.entry < languages_[holder.language].first_entry ||
                holder.entry - languages_[holder.language].first_entry >= languages_[holder.language].entry_count ||
                (i > 0 && holders_[module.first_holder + i - 1].language >= holder.language)) {
                return bad("a module's languages do not match its entries");
            }
        }
    }
    // The tables' shapes here, their slots at their first read (ChunkSound). The
    // tables follow each other through the slots, so that a chunk finds its own.
    for (uint32_t t = 0; t < h.tables.count; ++t) {
        const image::Table& table = tables_[t];
        if (static_cast<uint64_t>(table.first) + table.count > h.slots.count) {
            return bad("a code table lies outside the image");
        }
        if (t > 0 && table.first < static_cast<uint64_t>(tables_[t - 1].first) + tables_[t - 1].count) {
            return bad("code tables overlap");
        }
        switch (table.kind) {
            case image::kDense:
                if (static_cast<uint64_t>(table.param) + table.count > 0x100000000ull) return bad("a dense table overflows");
                break;
            case image::kHashed:
                if (table.count == 0 || (table.count & (table.count - 1)) != 0 || table.max_probe >= table.count) {
                    return bad("a hashed table of a bad size");
                }
                break;
            case image::kSorted:
                break;
            default:
                return bad("a table of an unknown kind");
        }
    }
    for (const image::Table* index : {&h.language_index, &h.module_index}) {
        uint32_t records = index == &h.language_index ? h.languages.count : h.modules.count;
        if (index->kind == image::kSorted) continue;
        if (index->kind != image::kHashed || index->count == 0 || (index->count & (index->count - 1)) != 0 ||
            index->max_probe >= index->count || static_cast<uint64_t>(index->first) + index->count > h.names.count) {
            return bad("a name index of a bad size");
        }
        uint32_t mask = index->count - 1;
        for (uint32_t i = 0; i < index->count; ++i) {
            const image::NameSlot& slot = names_[index->first + i];
            if (slot.id == 0) continue;
            if (slot.id > records) return bad("a name index points outside the image");
            uint32_t home = HomeSlot(slot.hash, index->param, index->count);
            if (((i - home) & mask) > index->max_probe) return bad("a name out of place");
        }
    }
    language_index_ = h.language_index;
    language_names_ = names_;
    slot_languages_ = h.languages.count;
    default_language_ = DefaultLanguage() != nullptr ? FindLanguage(DefaultLanguage(), std::strlen(DefaultLanguage())) : -1;
    if (h.module_index.kind == image::kHashed) {
        module_slots_ = names_ + h.module_index.first;
        module_mask_ = h.module_index.count - 1;
        module_seed_ = h.module_index.param;
        module_max_probe_ = h.module_index.max_probe;
        module_shift_ = HomeShift(static_cast<uint32_t>(__builtin_ctz(h.module_index.count)));
    }
    return true;
}

// ---- The slots, chunk by chunk --------------------------------------------------------

bool CatalogueImage::ChunkSound(uint32_t chunk) const {
    const image::Header& h = *header_;
    const uint32_t begin = chunk << image::kChunkShift;
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{begin} + image::kChunkSlots, h.slots.count));
    if (image::Checksum(reinterpret_cast<const char*>(slots_ + begin), (end - begin) * sizeof(image::Slot)) !=
        chunk_sums_[chunk]) {
        return false;
    }
    for (uint32_t s = begin; s < end; ++s) {
        const image::Slot& slot = slots_[s];
        if (slot.message == kNone) continue;
        if (slot.message >= h.texts.count || (slot.suggestion != kNone && slot.suggestion >= h.texts.count) ||
            slot.language >= slot_languages_) {
            return false;
        }
    }
    // Every table with slots in the chunk: its slots there in their places. The tables
    // ascend through the slots without overlapping (checked at the opening).
    const image::Table* last = tables_ + h.tables.count;
    const image::Table* table = std::partition_point(
        tables_, last, [&](const image::Table& t) { return uint64_t{t.first} + t.count <= begin; });
    for (; table != last && table->first < end; ++table) {
        const uint32_t from = std::max(begin, table->first) - table->first;
        const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(end, uint64_t{table->first} + table->count)) - table->first;
        const image::Slot* slots = slots_ + table->first;
        for (uint32_t i = from; i < to; ++i) {
            const image::Slot& slot = slots[i];
            switch (table->kind) {
                case image::kDense:
                    if (slot.message != kNone && slot.code != table->param + i) return false;
                    break;
                case image::kHashed:
                    if (slot.message != kNone &&
                        ((i - HomeSlot(slot.code, table->param, table->count)) & (table->count - 1)) > table->max_probe) {
                        return false;
                    }
                    break;
                default:  // sorted: ascending, without empty slots (the one before may lie in another chunk)
                    if (slot.message == kNone || (i > 0 && slots[i - 1].code >= slot.code)) return false;
                    break;
            }
        }
    }
    return true;
}

bool CatalogueImage::CheckChunk(uint32_t chunk) const {
    // Racing lookups find the same and store the same (unless the file's bytes change
    // meanwhile: then each stores what it found, and every read stays bounded).
    const bool sound = ChunkSound(chunk);
    chunk_state_[chunk].store(sound ? kSound : kDamaged, std::memory_order_release);
    if (!sound && chunk_state_[header_->chunks.count].exchange(1, std::memory_order_acq_rel) == 0) {
        // On a lookup's path, which keeps the caller's errno (and last-error code): the
        // record may set them (a closed standard error, a host's logger).
        platform::CallerErrorState caller_state;
        ReportDamagedChunk();
    }
    return sound;
}

void CatalogueImage::ReportDamagedChunk() const {
    // The image stays in use; only the damaged part's codes are missing.
    std::string folder = origin_.substr(0, origin_.find_last_of("/\\"));
    std::string remedy = "its codes there answer as missing until \"qelerr compile --dir " + folder +
                         "\" makes it again";
    QLOG(3, "CatalogueImage::CheckChunk", "The catalogue image \"%s\" has a damaged part: %s.", origin_.c_str(),
         remedy.c_str());
}

}  // namespace qel
