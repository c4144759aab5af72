/*
 * Reads a message catalogue held as one block of bytes, pointing its record arrays into that block
 * instead of copying them. Seal writes the checksums that Open later compares. Open verifies
 * everything before the slots at once through Check, while the slots are verified one chunk at a
 * time by CheckChunk, which keeps its verdict in an array of atomics shared by concurrent lookups.
 * Find then goes from language to module, from the pair to an entry, and from the entry's code
 * table to a slot holding the text offsets. The block must stay in place and unchanged while the
 * view is open.
 */
#include "catalogue_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "code_hash.h"
#include "support/hash.h"
#include "support/qlog.h"

namespace qel {
namespace image {

// Records are read in place with the layout of the running build, so Open refuses an image whose
// tag differs from this one.
uint32_t PlatformTag() {
#if defined(_WIN32)
    return 0x32334E57u;  // "WN32"
#else
    // Adding 1 changes only the lowest byte, 'P' to 'Q', which keeps builds with 4-byte pointers
    // apart from those with 8-byte ones.
    return 0x34365850u + static_cast<uint32_t>(sizeof(void*) == 8 ? 0 : 1);  // "PX64" / "QX64"
#endif
}

// Takes 32-byte blocks over four lanes, then whole words, then single bytes, and folds the lanes
// into 32 bits. For 77 bytes that is two blocks (64), one word (up to 72) and five single bytes.
// Words are taken in the machine's byte order, so the result depends on it.
uint32_t Checksum(const char* data, size_t size) {
    // Four independent lanes, so that the multiplications overlap.
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    // The lanes start at non-zero values: a lane at 0 would stay 0 through any run of zero words.
    uint64_t lane[4] = {1, 2, 3, 4};
    size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        uint64_t words[4];
        // Copied rather than cast, as `data` may have any alignment.
        std::memcpy(words, data + at, sizeof words);
        for (int i = 0; i < 4; ++i) {
            // The multiplier is odd, so this step can be undone modulo 2^64: two different words
            // never take the same lane value to the same result.
            lane[i] = (lane[i] ^ words[i]) * k;
            // A multiplication carries changes only towards higher bits; the shift brings them
            // back down for the next round.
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
    // Starting from the length makes it part of the result, beside the bytes themselves.
    uint64_t sum = size;
    for (uint64_t l : lane) sum = (sum ^ l) * k;
    // The upper half is folded in before the cut to 32 bits, which would otherwise drop it.
    return static_cast<uint32_t>(sum ^ (sum >> 32));
}

// Fills in the checksums of a finished image, in place. The chunk sums must come first: in an
// image that Open accepts they lie before the slots, within the range the header's checksum
// covers, so writing them later would make that checksum wrong.
void Seal(char* data, size_t size) {
    if (data == nullptr || size < sizeof(Header)) return;
    Header header;
    std::memcpy(&header, data, sizeof header);
    // Widened to 64 bits so that a large offset and count cannot wrap round and seem to fit.
    const uint64_t slots_end = static_cast<uint64_t>(header.slots.offset) + uint64_t{header.slots.count} * sizeof(Slot);
    const uint64_t sums_end = static_cast<uint64_t>(header.chunks.offset) + uint64_t{header.chunks.count} * 4;
    // Where either part would reach past the buffer, no chunk sum is written; only the header's
    // checksum is.
    if (slots_end <= size && sums_end <= size) {
        for (uint64_t c = 0; c < header.chunks.count; ++c) {
            uint64_t first = c << kChunkShift;
            // The last chunk may be shorter than the others. A chunk that starts past the last
            // slot gets the sum 0.
            uint64_t last = std::min<uint64_t>(first + kChunkSlots, header.slots.count);
            uint32_t sum = first < last ? Checksum(data + header.slots.offset + first * sizeof(Slot),
                                                    static_cast<size_t>((last - first) * sizeof(Slot)))
                                        : 0;
            std::memcpy(data + header.chunks.offset + c * 4, &sum, sizeof sum);
        }
    }
    // Clamped to the buffer, so that an offset beyond it is not followed. If nothing is left after
    // the start of the covered range, the checksum is 0, as the subtraction would wrap.
    size_t end = std::min<size_t>(header.slots.offset, size);
    uint32_t sum = end > kChecksumStart ? Checksum(data + kChecksumStart, end - kChecksumStart) : 0;
    std::memcpy(data + offsetof(Header, checksum), &sum, sizeof sum);
}

}  // namespace image

namespace {

using image::kNone;

// Names are short: a loop beats a call of memcmp.
inline bool SameBytes(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Unsigned byte order, a prefix first.
int CompareNames(const char* a, size_t a_length, const char* b, size_t b_length) {
    int c = std::memcmp(a, b, a_length < b_length ? a_length : b_length);
    if (c != 0) return c;
    // The common part is equal here, so length decides: "ab" against "abc" agrees in two bytes and
    // gives -1.
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------

bool CatalogueImage::Open(const char* data, size_t size, std::string& why, Slots slots,
                          const std::string& origin) {
    // Dropping the previous image first means that every failure below leaves an empty view. No
    // lookup may be running on this object meanwhile.
    Close();
    // The header and records are read through cast pointers, so the block must start on an 8-byte
    // boundary.
    if (data == nullptr || size < sizeof(image::Header) || reinterpret_cast<uintptr_t>(data) % 8 != 0) {
        why = "too short";
        return false;
    }
    const image::Header& header = *reinterpret_cast<const image::Header*>(data);
    // Magic, version and platform come before the other fields are used, because those have their
    // known meaning only in an image of this format and layout. It also gives the caller the most
    // fitting reason.
    if (std::memcmp(header.magic, image::kMagic, sizeof header.magic) != 0) {
        why = "not an image";
        return false;
    }
    if (header.version != image::kVersion) {
        why = "format version " + std::to_string(header.version) + ", this library reads " +
              std::to_string(image::kVersion);
        return false;
    }
    if (header.platform != image::PlatformTag()) {
        why = "made for another platform";
        return false;
    }
    // The recorded size must match exactly, so both a cut file and one with bytes appended are
    // refused.
    if (header.size != size || size % 8 != 0) {
        why = "truncated or extended";
        return false;
    }
    // Checked ahead of the checksum, which runs up to this offset: it must not reach past the
    // block, nor may the length subtracted below wrap.
    if (header.slots.offset % 8 != 0 || header.slots.offset < sizeof(image::Header) || header.slots.offset > size) {
        why = "a part lies outside the image";
        return false;
    }
    if (header.checksum != image::Checksum(data + image::kChecksumStart, header.slots.offset - image::kChecksumStart)) {
        why = "checksum differs";
        return false;
    }
    // Check reads these three members, so they are set before the image is accepted and cleared
    // again by Close if it fails.
    data_ = data;
    size_ = size;
    header_ = &header;
    if (!Check(why)) {
        Close();
        return false;
    }
    // One more for the report of a damaged chunk. Out of memory, the view stays empty.
    try {
        // The extra element at index `count` is not a chunk's state but a flag telling whether
        // damage was already reported. CheckChunk sets it.
        chunk_state_.reset(new std::atomic<uint8_t>[header.chunks.count + 1]);
    } catch (const std::bad_alloc&) {
        Close();
        throw;
    }
    // Slots this process has just written start as sound; others start as unread, to be verified
    // when first needed.
    const uint8_t first = slots == Slots::kWrittenHere ? kSound : kUnread;
    // A new array of atomics is not reliably set to zero by itself, so each element is stored
    // explicitly, the report flag included.
    for (uint32_t c = 0; c < header.chunks.count; ++c) chunk_state_[c].store(first, std::memory_order_relaxed);
    chunk_state_[header.chunks.count].store(0, std::memory_order_relaxed);
    origin_ = origin;
    return true;
}

// Assigning an empty view resets every member together, so no record pointer is left pointing into
// the old block.
void CatalogueImage::Close() { *this = CatalogueImage(); }

// Proves the structure on which the lookups rely, so that they can follow offsets and indices
// without testing them again. The order matters: first the parts' ranges, then the pointers into
// them, then the records read through those pointers. Slot contents are left to ChunkSound.
bool CatalogueImage::Check(std::string& why) const {
    const image::Header& h = *header_;
    auto fits = [&](const image::Range& range, size_t record, size_t alignment) {
        // Computed in 64 bits, since offset plus count times record size can exceed 32 bits and
        // would wrap to a small, fitting value.
        uint64_t end = static_cast<uint64_t>(range.offset) + static_cast<uint64_t>(range.count) * record;
        return range.offset >= sizeof(image::Header) && range.offset % alignment == 0 && end <= size_;
    };
    // The texts must be non-empty and end in NUL. Any offset below their count is then the start
    // of a terminated string, which is why is_text needs only one comparison.
    if (!fits(h.files, sizeof(image::FileRecord), 4) || !fits(h.languages, sizeof(image::LanguageRecord), 4) ||
        !fits(h.modules, sizeof(image::ModuleRecord), 8) || !fits(h.entries, sizeof(image::EntryRecord), 4) ||
        !fits(h.holders, sizeof(image::HolderRecord), 4) ||
        !fits(h.tables, sizeof(image::Table), 4) || !fits(h.slots, sizeof(image::Slot), 4) ||
        !fits(h.names, sizeof(image::NameSlot), 4) || !fits(h.chunks, sizeof(uint32_t), 4) ||
        !fits(h.texts, 1, 1) || h.texts.count == 0 || data_[h.texts.offset + h.texts.count - 1] != '\0') {
        why = "a part lies outside the image";
        return false;
    }
    // What the header's checksum covers lies before the slots; the slots' chunks are
    // each covered by a checksum of their own.
    auto before_slots = [&](const image::Range& range, size_t record) {
        return static_cast<uint64_t>(range.offset) + static_cast<uint64_t>(range.count) * record <= h.slots.offset;
    };
    // The chunk count is the slot count divided by the chunk size, rounded up: no slots need no
    // chunk, one slot needs one, and one slot more than a full chunk needs two.
    if (!before_slots(h.files, sizeof(image::FileRecord)) || !before_slots(h.languages, sizeof(image::LanguageRecord)) ||
        !before_slots(h.modules, sizeof(image::ModuleRecord)) || !before_slots(h.entries, sizeof(image::EntryRecord)) ||
        !before_slots(h.holders, sizeof(image::HolderRecord)) || !before_slots(h.tables, sizeof(image::Table)) ||
        !before_slots(h.names, sizeof(image::NameSlot)) || !before_slots(h.chunks, sizeof(uint32_t)) ||
        h.chunks.count != (static_cast<uint64_t>(h.slots.count) + image::kChunkSlots - 1) >> image::kChunkShift) {
        why = "parts out of order";
        return false;
    }
    // The method is const but fills in the view's pointers. They are set only now that each part
    // is known to lie inside the block.
    auto* self = const_cast<CatalogueImage*>(this);
    self->files_ = reinterpret_cast<const image::FileRecord*>(data_ + h.files.offset);
    self->languages_ = reinterpret_cast<const image::LanguageRecord*>(data_ + h.languages.offset);
    self->modules_ = reinterpret_cast<const image::ModuleRecord*>(data_ + h.modules.offset);
    self->entries_ = reinterpret_cast<const image::EntryRecord*>(data_ + h.entries.offset);
    self->holders_ = reinterpret_cast<const image::HolderRecord*>(data_ + h.holders.offset);
    self->tables_ = reinterpret_cast<const image::Table*>(data_ + h.tables.offset);
    self->slots_ = reinterpret_cast<const image::Slot*>(data_ + h.slots.offset);
    self->names_ = reinterpret_cast<const image::NameSlot*>(data_ + h.names.offset);
    self->chunk_sums_ = reinterpret_cast<const uint32_t*>(data_ + h.chunks.offset);
    self->texts_ = data_ + h.texts.offset;

    const uint32_t text_bytes = h.texts.count;
    auto is_text = [&](uint32_t offset) { return offset < text_bytes; };
    auto is_name = [&](uint32_t offset, uint32_t length) {
        // The strict comparison leaves room for the NUL. With 10 text bytes and offset 6, length 3
        // passes (3 < 4) and length 4 does not. The strlen then rejects a NUL inside the name or a
        // name running on past its length.
        return offset < text_bytes && length < text_bytes - offset && std::strlen(texts_ + offset) == length;
    };
    auto bad = [&](const char* what) {
        why = what;
        return false;
    };

    if (!is_text(h.default_language)) return bad("a text lies outside the image");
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
        // Equal names are refused too: the search by halves in FindName needs strictly ascending
        // records.
        if (l > 0 && CompareNames(Text(languages_[l - 1].code), languages_[l - 1].length, Text(language.code),
                                  language.length) >= 0) {
            return bad("languages out of order");
        }
        for (uint32_t e = 0; e < language.entry_count; ++e) {
            const image::EntryRecord& entry = entries_[language.first_entry + e];
            if (entry.module >= h.modules.count || entry.table >= h.tables.count || !is_text(entry.description)) {
                return bad("a module entry points outside the image");
            }
            // Strictly ascending module numbers also mean that a language holds a module at most
            // once.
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
        if (m > 0 && CompareNames(Text(modules_[m - 1].name), modules_[m - 1].length, Text(module.name),
                                  module.length) >= 0) {
            return bad("modules out of order");
        }
        if (static_cast<uint64_t>(module.first_holder) + module.holder_count > h.holders.count) {
            return bad("a module's languages lie outside the image");
        }
        for (uint32_t i = 0; i < module.holder_count; ++i) {
            const image::HolderRecord& holder = holders_[module.first_holder + i];
            // Holders are the way back from a module to its entries, so each must name an entry of
            // this module within its language's own range. For a range starting at 10 with 4
            // entries, entry 13 passes (3 < 4) and 14 fails. Testing the lower bound first keeps
            // the subtraction from wrapping. Languages ascend strictly because FindEntry searches
            // them by halves.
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
        // Gaps between tables are allowed, overlaps are not. Their ends therefore ascend as well,
        // which the partition_point in ChunkSound needs.
        if (t > 0 && table.first < static_cast<uint64_t>(tables_[t - 1].first) + tables_[t - 1].count) {
            return bad("code tables overlap");
        }
        switch (table.kind) {
            case image::kDense:
                // Slot i of a dense table stands for code param + i, which must stay within 32
                // bits: from 0xFFFFFFFE, two slots fit, while a third would wrap to code 0.
                if (static_cast<uint64_t>(table.param) + table.count > 0x100000000ull) return bad("a dense table overflows");
                break;
            case image::kHashed:
                // A power of two lets count - 1 serve as the mask for wrapping: 8 & 7 is 0, but 6
                // & 5 is 4 and is refused. With max_probe below the count, a probe never comes
                // back to its first slot.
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
        // A sorted index has no name slots of its own; FindName searches the records directly.
        if (index->kind == image::kSorted) continue;
        if (index->kind != image::kHashed || index->count == 0 || (index->count & (index->count - 1)) != 0 ||
            index->max_probe >= index->count || static_cast<uint64_t>(index->first) + index->count > h.names.count) {
            return bad("a name index of a bad size");
        }
        uint32_t mask = index->count - 1;
        for (uint32_t i = 0; i < index->count; ++i) {
            const image::NameSlot& slot = names_[index->first + i];
            // An id is the record's number plus one, which leaves 0 to mark an empty slot. An id
            // equal to the record count is therefore still valid.
            if (slot.id == 0) continue;
            if (slot.id > records) return bad("a name index points outside the image");
            uint32_t home = HomeSlot(slot.hash, index->param, index->count);
            // The distance from the home slot wraps round the end of the index. With 8 slots, home
            // 6 and position 1 it is (1 - 6) & 7 = 3, by way of 7, 0 and 1. A name farther away
            // than max_probe would never be found.
            if (((i - home) & mask) > index->max_probe) return bad("a name out of place");
        }
    }
    // Possible only here, after the pointers are set and the language index has passed. If the
    // image lacks its default language this is -1, and Find misses for a null language.
    self->default_language_ = FindLanguage(DefaultLanguage(), std::strlen(DefaultLanguage()));
    // The hashed module index is unpacked into members of the view. With a sorted index they keep
    // the values of an empty view.
    if (h.module_index.kind == image::kHashed) {
        self->module_slots_ = names_ + h.module_index.first;
        self->module_mask_ = h.module_index.count - 1;
        self->module_seed_ = h.module_index.param;
        self->module_max_probe_ = h.module_index.max_probe;
        // The count is a power of two, so its number of trailing zero bits is its logarithm: 3 for
        // 8 slots.
        self->module_shift_ = HomeShift(static_cast<uint32_t>(__builtin_ctz(h.module_index.count)));
    }
    return true;
}

// ---- The slots, chunk by chunk --------------------------------------------------------

bool CatalogueImage::ChunkSound(uint32_t chunk) const {
    const image::Header& h = *header_;
    const uint32_t begin = chunk << image::kChunkShift;
    // The last chunk ends with the slots, not at a full chunk's length.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{begin} + image::kChunkSlots, h.slots.count));
    // The checksum shows that the bytes are as sealed; the checks below show that their values can
    // be followed, which a matching sum alone does not prove.
    if (image::Checksum(reinterpret_cast<const char*>(slots_ + begin), (end - begin) * sizeof(image::Slot)) !=
        chunk_sums_[chunk]) {
        return false;
    }
    for (uint32_t s = begin; s < end; ++s) {
        const image::Slot& slot = slots_[s];
        // An empty slot has no text offsets to check. Whether it may be empty at all depends on
        // its table's kind, further down.
        if (slot.message == kNone) continue;
        if (slot.message >= h.texts.count || (slot.suggestion != kNone && slot.suggestion >= h.texts.count) ||
            slot.language >= h.languages.count) {
            return false;
        }
    }
    // Every table with slots in the chunk: its slots there in their places. The tables
    // ascend through the slots without overlapping (checked at the opening).
    const image::Table* last = tables_ + h.tables.count;
    // Finds the first table that ends after the chunk begins. With tables over slots 0-9 and 10-29
    // and a chunk beginning at 16, the first is passed over and the second is taken.
    const image::Table* table = std::partition_point(
        tables_, last, [&](const image::Table& t) { return uint64_t{t.first} + t.count <= begin; });
    for (; table != last && table->first < end; ++table) {
        // The overlap of table and chunk, counted from the table's first slot. A table over slots
        // 10-29 and a chunk over 16-31 give positions 6 up to, but not including, 20.
        const uint32_t from = std::max(begin, table->first) - table->first;
        const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(end, uint64_t{table->first} + table->count)) - table->first;
        const image::Slot* slots = slots_ + table->first;
        for (uint32_t i = from; i < to; ++i) {
            const image::Slot& slot = slots[i];
            switch (table->kind) {
                case image::kDense:
                    // A dense table is addressed by position: with param 100, slot 5 must hold
                    // code 105 or be empty.
                    if (slot.message != kNone && slot.code != table->param + i) return false;
                    break;
                case image::kHashed:
                    // The same wrapped distance as in the name index: a code beyond max_probe
                    // steps from its home would be out of a lookup's reach.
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

// Verifies one chunk and records the verdict, so that later readers can go by the stored state.
// Damage costs only the chunk concerned; the image stays open and its other chunks still answer.
bool CatalogueImage::CheckChunk(uint32_t chunk) const {
    // The slots never change: racing lookups find the same and store the same.
    const bool sound = ChunkSound(chunk);
    chunk_state_[chunk].store(sound ? kSound : kDamaged, std::memory_order_release);
    // The exchange lets only the thread that turns the flag from 0 to 1 write the log line, so an
    // opened image is reported once however many chunks are damaged.
    if (!sound && chunk_state_[header_->chunks.count].exchange(1, std::memory_order_acq_rel) == 0) {
        QLOG(3, "CatalogueImage::CheckChunk", "The catalogue image \"%s\" is not used: %s.", origin_.c_str(),
             "a damaged part found at its first lookup");
    }
    return sound;
}

// ---- Lookups ------------------------------------------------------------------------

namespace {

// The record named `name` in an index over sorted records (`records` of `count`).
template <typename Record>
int FindName(const image::Table& index, const image::NameSlot* names, const Record* records,
             uint32_t Record::*name_of, uint32_t count, const char* texts, const char* name, size_t length,
             uint32_t hash) {
    if (index.kind == image::kHashed) {
        uint32_t mask = index.count - 1;
        uint32_t home = HomeSlot(hash, index.param, index.count);
        // The bound is inclusive: the home slot and up to max_probe slots after it are looked at.
        for (uint32_t i = 0; i <= index.max_probe; ++i) {
            const image::NameSlot& slot = names[index.first + ((home + i) & mask)];
            // An empty slot ends the search early, so an index must not have one between a name's
            // home and its place.
            if (slot.id == 0) return -1;
            const Record& record = records[slot.id - 1];
            // The cheap comparisons come first. The bytes still decide, as different names can
            // share a hash, and the equal lengths keep SameBytes within both names.
            if (slot.hash == hash && record.length == length && SameBytes(texts + record.*name_of, name, length)) {
                return static_cast<int>(slot.id - 1);
            }
        }
        return -1;
    }
    // Search by halves in the range from low up to, not including, high. The hash plays no part on
    // this path.
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        int c = CompareNames(texts + records[mid].*name_of, records[mid].length, name, length);
        if (c == 0) return static_cast<int>(mid);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return -1;
}

// The hash of a NUL-terminated name, with its length, in one pass.
uint32_t HashName(const char* name, size_t& length) {
    uint32_t hash = kFnv1aStart;
    const char* p = name;
    for (; *p != '\0'; ++p) hash = Fnv1aStep(hash, static_cast<unsigned char>(*p));
    length = static_cast<size_t>(p - name);
    return hash;
}

}  // namespace

// Takes the length from the caller and also serves Check, for the default language. Its hash must
// agree with HashName's, because both overloads search the same index.
int CatalogueImage::FindLanguage(const char* code, size_t length) const {
    if (!IsOpen()) return -1;
    return FindName(header_->language_index, names_, languages_, &image::LanguageRecord::code,
                    header_->languages.count, texts_, code, length, Fnv1a(std::string_view(code, length)));
}

// The form Find uses, getting length and hash in a single pass. It needs an open image and a
// non-null code; Find makes sure of both.
int CatalogueImage::FindLanguage(const char* code) const {
    size_t length = 0;
    uint32_t hash = HashName(code, length);
    return FindName(header_->language_index, names_, languages_, &image::LanguageRecord::code,
                    header_->languages.count, texts_, code, length, hash);
}

// Passes 0 as the hash because the sorted search compares names only, so this is meant for images
// whose module index is not hashed.
int CatalogueImage::FindModuleSorted(const char* name, size_t length) const {
    return FindName(header_->module_index, names_, modules_, &image::ModuleRecord::name, header_->modules.count,
                    texts_, name, length, 0);
}

const image::EntryRecord* CatalogueImage::FindEntry(uint32_t language, uint32_t module) const {
    // A module is held by few languages: its holders, searched by halves.
    const image::HolderRecord* first = holders_ + modules_[module].first_holder;
    uint32_t low = 0;
    uint32_t high = modules_[module].holder_count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        // With holders of languages 1, 4 and 7, a search for 4 hits at the first middle, 1. A
        // language without the module runs the range empty and gets null.
        if (first[mid].language == language) return entries_ + first[mid].entry;
        if (first[mid].language < language) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

const image::Slot* CatalogueImage::FindCodeSorted(const image::Table& table, uint32_t code) const {
    const image::Slot* slots = slots_ + table.first;
    uint32_t low = 0;
    uint32_t high = table.count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        // Each step may land in another chunk, so each is checked before its code is read. A
        // damaged chunk on the way makes the lookup a miss, even if the code itself lies in a
        // sound one.
        if (!Readable(table.first + mid)) return nullptr;
        if (slots[mid].code == code) return &slots[mid];
        if (slots[mid].code < code) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

// On a miss neither output is written, and a caller may pass null for an output it does not want.
bool CatalogueImage::Answer(const image::Slot* slot, const char** msg, const char** sug) const {
    if (slot == nullptr) return false;
    if (msg != nullptr) *msg = Text(slot->message);
    if (sug != nullptr) *sug = Text(slot->suggestion);
    return true;
}

// A null `lang` asks for the image's default language. Each step can miss: unknown language,
// unknown module, a module this language does not hold, or a code absent from the entry's table.
bool CatalogueImage::Find(const char* lang, const char* mod_name, uint32_t code, const char** msg,
                          const char** sug) const {
    if (!IsOpen()) return false;
    int language = lang == nullptr ? default_language_ : FindLanguage(lang);
    if (language < 0) return false;
    const image::ModuleRecord* module = FindModule(mod_name);
    if (module == nullptr) return false;
    // The module's number is its position in the record array, recovered here by subtracting the
    // array's start.
    const image::EntryRecord* entry =
        FindEntry(static_cast<uint32_t>(language), static_cast<uint32_t>(module - modules_));
    return entry != nullptr && Answer(FindCode(tables_[entry->table], code), msg, sug);
}

// `m` counts within language `l`'s own entries and is not a number in the image's module array;
// the entry leads to that.
CatalogueImage::Name CatalogueImage::ModuleName(uint32_t l, uint32_t m) const {
    const image::ModuleRecord& module = modules_[Entry(l, m).module];
    return Name{Text(module.name), module.length};
}

// Lists a module's messages in ascending order of code, whatever the kind of its table.
std::vector<CatalogueImage::Item> CatalogueImage::Items(uint32_t l, uint32_t m) const {
    const image::Table& table = tables_[Entry(l, m).table];
    std::vector<Item> items;
    for (uint32_t i = 0; i < table.count; ++i) {
        // A damaged chunk's items are missing here as they are from the lookups.
        if (!Readable(table.first + i)) continue;
        const image::Slot& slot = slots_[table.first + i];
        // Empty slots, such as the unused codes of a dense table, are left out.
        if (slot.message != kNone) items.push_back(Item{slot.code, Text(slot.message), Text(slot.suggestion)});
    }
    // Dense and sorted tables already lie in order of code; only a hashed one is scattered and
    // needs sorting.
    if (table.kind == image::kHashed) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.code < b.code; });
    }
    return items;
}

}  // namespace qel
