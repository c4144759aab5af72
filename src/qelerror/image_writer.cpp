/*
 * Turns a loaded catalogue into one contiguous block that lookups read in place. Write drives a
 * short-lived writer: Lay gathers records, code tables and name indexes in vectors, then Finish
 * adds the source files' texts, fixes every offset, asks the caller for memory, copies the parts
 * and seals them. Records refer to one another by index and to texts by offset, so the order in
 * which parts are appended is what makes those numbers right. Texts stay in the catalogue, the
 * sources or the writer's module names until Finish copies them, so none of these may change in
 * between. Exceeding a size limit or getting no memory throws std::bad_alloc.
 */
#include "image_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "code_hash.h"
#include "support/hash.h"
#include "support/platform.h"

namespace qel {

namespace {

// A message of kNone marks a slot as empty, since code 0 could belong to a real item.
constexpr image::Slot kEmptySlot{0, image::kNone, image::kNone, 0};

// The next multiple of 8, so 13 gives 16 and 16 stays 16. CheckShape repeats this rounding and
// rejects an image whose parts start elsewhere.
size_t RoundUp8(size_t n) { return (n + 7) / 8 * 8; }

}  // namespace

// Returns the offset the text will have within the texts part, counting one NUL after each: texts
// of 2 and 5 bytes get offsets 0 and 3 and leave the total at 9. The pointer is kept, not the
// bytes, so a temporary string must not be passed.
uint32_t ImageWriter::Text(const char* text, size_t length) {
    // Noted here and copied once, into the image itself, when it is written.
    if (text_bytes_ + length + 1 >= image::kMaxSize) throw std::bad_alloc();
    uint32_t offset = static_cast<uint32_t>(text_bytes_);
    texts_.push_back(Piece{text, static_cast<uint32_t>(length)});
    text_bytes_ += length + 1;
    return offset;
}

// Appends the items' slots to slots_ and returns the table that describes them; the caller must
// add it to tables_ before making another, because CheckRecords wants tables to ascend through the
// slots. The items must ascend by code without duplicates: the span is taken from the first and
// last, and a sorted table is stored as it comes.
image::Table ImageWriter::AddTable(const std::vector<image::Slot>& sorted) {
    // Checked before the form is chosen, with room for four slots an item plus 16; a dense table
    // takes at most two an item plus 16.
    if (slots_.size() + sorted.size() * 4 + 16 >= image::kMaxSize / sizeof(image::Slot)) throw std::bad_alloc();
    image::Table table{image::kDense, static_cast<uint32_t>(slots_.size()), 0, 0, 0};
    // An empty list becomes a dense table of no slots; front() and back() below need at least one
    // item.
    if (sorted.empty()) return table;
    // Counted in 64 bits, because codes 0 and 0xFFFFFFFF span 2^32 slots, which would wrap to 0 in
    // 32.
    uint64_t span = static_cast<uint64_t>(sorted.back().code) - sorted.front().code + 1;
    // Direct where that costs at most about twice the slots.
    if (span <= 2 * static_cast<uint64_t>(sorted.size()) + 16) {
        // Codes 100, 101 and 105 span 6, within the limit of 22: param is 100, code 105 lands in
        // slot 5 and slots 2 to 4 stay empty.
        table.count = static_cast<uint32_t>(span);
        table.param = sorted.front().code;
        slots_.resize(slots_.size() + span, kEmptySlot);
        for (const image::Slot& slot : sorted) slots_[table.first + (slot.code - table.param)] = slot;
        return table;
    }
    std::vector<uint32_t> keys;
    keys.reserve(sorted.size());
    for (const image::Slot& slot : sorted) keys.push_back(slot.code);
    HashPlacement placement = PlaceKeys(keys);
    // Without a hash placement the items go in as they are, with no gaps: ChunkSound rejects an
    // empty slot in a sorted table.
    if (!placement.hashed) {
        table.kind = image::kSorted;
        table.count = static_cast<uint32_t>(sorted.size());
        slots_.insert(slots_.end(), sorted.begin(), sorted.end());
        return table;
    }
    table.kind = image::kHashed;
    table.count = placement.capacity;
    table.param = placement.seed;
    table.max_probe = placement.max_probe;
    slots_.resize(slots_.size() + placement.capacity, kEmptySlot);
    // slot_of runs parallel to the keys, so item k goes where key k was placed.
    for (size_t k = 0; k < sorted.size(); ++k) slots_[table.first + placement.slot_of[k]] = sorted[k];
    return table;
}

// Builds the hash index over names, which must be in the order of the records they stand for. Its
// first counts from the start of names_, not slots_. If no placement is found, the index is an
// empty one of kind kSorted, whose slots CheckRecords does not look at.
image::Table ImageWriter::AddNameIndex(const std::vector<std::string>& names, uint32_t (*hash)(const std::string&)) {
    std::vector<uint32_t> hashes;
    hashes.reserve(names.size());
    for (const std::string& name : names) hashes.push_back(hash(name));
    HashPlacement placement = PlaceNames(hashes);
    if (!placement.hashed) return image::Table{image::kSorted, 0, 0, 0, 0};
    image::Table index{image::kHashed, static_cast<uint32_t>(names_.size()), placement.capacity, placement.seed,
                       placement.max_probe};
    names_.resize(names_.size() + placement.capacity, image::NameSlot{0, 0});
    for (size_t k = 0; k < names.size(); ++k) {
        // Ids are one more than the record's number, because id 0 marks an empty slot.
        names_[index.first + placement.slot_of[k]] = image::NameSlot{hashes[k], static_cast<uint32_t>(k + 1)};
    }
    return index;
}

// Works in two passes: first by language, giving every module entry a table of its own items, then
// by module, merging those items into a table that answers across languages. Expects a fresh
// writer, since numbers are taken from the vectors' sizes.
void ImageWriter::Lay(const Catalogue& catalogue, const std::string& default_language) {
    // Modules numbered in ascending byte order of their names, so that a language's
    // modules, listed by name, ascend by number too.
    std::vector<std::string>& module_names = module_names_;  // the texts point into it until written
    for (const auto& language : catalogue) {
        for (const auto& module : language.second) module_names.push_back(module.first);
    }
    // A module held by several languages was pushed once for each. After this the list is fixed,
    // and a name's position is its module number: "b", "a", "b" becomes a = 0, b = 1.
    std::sort(module_names.begin(), module_names.end());
    module_names.erase(std::unique(module_names.begin(), module_names.end()), module_names.end());
    auto module_id = [&](const std::string& name) {
        return static_cast<uint32_t>(std::lower_bound(module_names.begin(), module_names.end(), name) -
                                     module_names.begin());
    };

    // Sized ahead, so that no vector holds twice what it needs at the start's peak.
    size_t entry_count = 0;
    size_t item_count = 0;
    for (const auto& language : catalogue) {
        entry_count += language.second.size();
        for (const auto& module : language.second) {
            if (module.second.codes != nullptr) item_count += module.second.codes->size();
        }
    }
    // Two texts an item, for message and suggestion, and some spare for those Finish adds.
    texts_.reserve(catalogue.size() + entry_count + item_count * 2 + module_names.size() + 64);
    entries_.reserve(entry_count);
    holders_.reserve(entry_count);
    tables_.reserve(entry_count + module_names.size());
    languages_.reserve(catalogue.size());
    modules_.reserve(module_names.size());
    slots_.reserve(item_count * 2);

    // Per module, the entries (language order) that hold it, each with its items.
    std::vector<std::vector<uint32_t>> holders(module_names.size());
    std::vector<std::vector<image::Slot>> entry_items;
    std::vector<uint32_t> entry_language;
    entry_items.reserve(entry_count);
    entry_language.reserve(entry_count);
    std::vector<std::string> language_codes;
    for (const auto& language : catalogue) {
        uint32_t l = static_cast<uint32_t>(languages_.size());
        language_codes.push_back(language.first);
        // The text points at the catalogue's own key rather than the copy in language_codes, which
        // is gone by the time Finish copies texts. The entries' start is read before the loop
        // below appends them.
        languages_.push_back(image::LanguageRecord{Text(language.first.data(), language.first.size()),
                                                   static_cast<uint32_t>(language.first.size()),
                                                   static_cast<uint32_t>(entries_.size()),
                                                   static_cast<uint32_t>(language.second.size())});
        for (const auto& module : language.second) {
            uint32_t m = module_id(module.first);
            const std::string& description = module.second.description;
            // A description is read up to its first NUL, as the lists give it.
            uint32_t text = Text(description.c_str(), std::strlen(description.c_str()));
            std::vector<image::Slot> items;
            // A module without codes still gets an entry, with its description and an empty table.
            if (module.second.codes != nullptr) {
                items.reserve(module.second.codes->size());
                for (const auto& item : *module.second.codes) {
                    const ErrItem& entry = item.second;
                    uint32_t message = Text(entry.message, entry.message_length);
                    // A null suggestion is stored as kNone, which keeps it distinct from an empty
                    // one, whose text gets an offset.
                    uint32_t suggestion =
                        entry.suggestion != nullptr ? Text(entry.suggestion, entry.suggestion_length) : image::kNone;
                    items.push_back(image::Slot{item.first, message, suggestion, l});
                }
            }
            holders[m].push_back(static_cast<uint32_t>(entries_.size()));
            // The table's number is the size of tables_ before the next line adds it. The final 0
            // holds the place of any_table, set once the module's items are merged.
            entries_.push_back(image::EntryRecord{m, text, static_cast<uint32_t>(tables_.size()), 0});
            tables_.push_back(AddTable(items));
            entry_items.push_back(std::move(items));
            entry_language.push_back(l);
        }
    }

    // Without a language: the default language's items first, then each other
    // language's in ascending order, for the codes not answered yet. For every default
    // language: the languages in ascending order, and each entry names the table that
    // puts its own language first (PreferringTable).
    const bool every_language = default_language.empty();
    auto found = std::lower_bound(language_codes.begin(), language_codes.end(), default_language);
    // kNone equals no language's number, so the partition below then leaves the order alone.
    uint32_t preferred = !every_language && found != language_codes.end() && *found == default_language
                             ? static_cast<uint32_t>(found - language_codes.begin())
                             : image::kNone;
    for (uint32_t m = 0; m < module_names.size(); ++m) {
        std::vector<uint32_t>& order = holders[m];
        uint32_t first_holder = static_cast<uint32_t>(holders_.size());
        // Recorded before the partition, because CheckRecords requires a module's holders to
        // ascend by language.
        for (uint32_t e : order) holders_.push_back(image::HolderRecord{entry_language[e], e});
        // With language 2 preferred, holders of languages 0, 1, 2, 3 are merged as 2, 0, 1, 3.
        std::stable_partition(order.begin(), order.end(),
                              [&](uint32_t e) { return entry_language[e] == preferred; });
        // Each entry's items ascend by code (a loaded module's codes are ordered): the
        // entries merged one by one into what the entries before them answer, which
        // keep a code that both hold (a union takes equal elements from its first range).
        auto by_code = [](const image::Slot& x, const image::Slot& y) { return x.code < y.code; };
        std::vector<image::Slot> merged;
        std::vector<image::Slot> next;
        for (uint32_t e : order) {
            const std::vector<image::Slot>& items = entry_items[e];
            next.clear();
            next.reserve(merged.size() + items.size());
            // If language 0 holds codes 1 and 3 and language 1 holds 1 and 2, the result is 1 and
            // 3 from language 0 and 2 from language 1.
            std::set_union(merged.begin(), merged.end(), items.begin(), items.end(), std::back_inserter(next), by_code);
            merged.swap(next);
        }
        const std::string& name = module_names[m];
        const image::Table any = AddTable(merged);
        const uint32_t any_table = static_cast<uint32_t>(tables_.size());
        modules_.push_back(image::ModuleRecord{NameWord(name.data(), name.size(), 0), Text(name.data(), name.size()),
                                               static_cast<uint32_t>(name.size()), any, any_table, first_holder,
                                               static_cast<uint32_t>(order.size())});
        // Must come before the loop below: any_table was taken as the size of tables_, and
        // PreferringTable may append more.
        tables_.push_back(any);
        for (uint32_t e : order) {
            entries_[e].any_table = every_language ? PreferringTable(entry_language[e], entries_[e].table,
                                                                     entry_items[e], merged, any_table)
                                                   : any_table;
        }
    }
    language_index_ = AddNameIndex(language_codes, [](const std::string& code) { return Fnv1a(code); });
    module_index_ = AddNameIndex(module_names, [](const std::string& name) { return ModuleNameHash(name.data(), name.size()); });
}

// Picks the table that answers a module's codes with the given language first, adding a new one
// only if neither existing table serves. With language 0 holding codes 1 and 3 and language 1
// holding 1 and 2, language 0 shares the merged table, while language 1 needs a new one: 1 and 2
// its own, 3 from language 0. An entry without items gets the merged table.
uint32_t ImageWriter::PreferringTable(uint32_t language, uint32_t entry_table, const std::vector<image::Slot>& items,
                                      const std::vector<image::Slot>& merged, uint32_t merged_table) {
    // Where no lower language holds a code of this one, its items win in `merged` already.
    bool wins = true;
    auto at = merged.begin();
    for (const image::Slot& item : items) {
        while (at->code < item.code) ++at;  // every item is in `merged`
        if (at->language != language) {
            wins = false;
            break;
        }
    }
    if (wins) return merged_table;
    if (items.size() == merged.size()) return entry_table;  // it holds every code
    auto by_code = [](const image::Slot& x, const image::Slot& y) { return x.code < y.code; };
    std::vector<image::Slot> preferring;
    preferring.reserve(merged.size());
    // The language's own items are the first range here, so they win the codes that both hold.
    std::set_union(items.begin(), items.end(), merged.begin(), merged.end(), std::back_inserter(preferring), by_code);
    tables_.push_back(AddTable(preferring));
    return static_cast<uint32_t>(tables_.size() - 1);
}

// Runs after Lay. All remaining texts must be noted before the parts are placed, as the texts part
// is sized from text_bytes_. The block returned is the one allocate gave, and size is the image's
// length in it.
char* ImageWriter::Finish(const ImageSources& sources, const Allocate& allocate, size_t& size) {
    std::vector<image::FileRecord> files;
    files.reserve(sources.files.size());
    for (const ImageSources::File& file : sources.files) {
        image::FileRecord record{};
        record.name = Text(file.name.data(), file.name.size());
        std::memcpy(record.identity, file.identity, sizeof record.identity);
        files.push_back(record);
    }
    const bool every_language = sources.default_language.empty();
    uint32_t default_language =
        every_language ? image::kNone : Text(sources.default_language.data(), sources.default_language.size());
    // Passed with its full size, so a NUL inside it is kept: CheckRecords looks for a second text
    // right after the first one's NUL.
    uint32_t builtin_texts = every_language && !sources.builtin_texts.empty()
                                 ? Text(sources.builtin_texts.data(), sources.builtin_texts.size())
                                 : image::kNone;

    image::Header header{};
    std::memcpy(header.magic, image::kMagic, sizeof header.magic);
    header.version = image::kVersion;
    header.platform = platform::ImagePlatformTag();
    header.loaded_files = sources.loaded_files;
    header.default_language = default_language;
    header.builtin_rows = sources.builtin_rows;
    header.builtin_texts = builtin_texts;
    header.language_index = language_index_;
    header.module_index = module_index_;

    size_t at = RoundUp8(sizeof(image::Header));
    // Gives a part its offset and moves on to the next multiple of 8: five 4-byte records at 104
    // end at 124, and the next part starts at 128. The calls below must follow the order of the
    // parts in CheckShape.
    auto place = [&](image::Range& range, size_t count, size_t record) {
        range.offset = static_cast<uint32_t>(at);
        range.count = static_cast<uint32_t>(count);
        at = RoundUp8(at + count * record);
        if (at >= image::kMaxSize) throw std::bad_alloc();
    };
    place(header.files, files.size(), sizeof(image::FileRecord));
    place(header.languages, languages_.size(), sizeof(image::LanguageRecord));
    place(header.modules, modules_.size(), sizeof(image::ModuleRecord));
    place(header.entries, entries_.size(), sizeof(image::EntryRecord));
    place(header.holders, holders_.size(), sizeof(image::HolderRecord));
    place(header.tables, tables_.size(), sizeof(image::Table));
    place(header.names, names_.size(), sizeof(image::NameSlot));
    // One checksum per started chunk, none without slots. Nothing is copied into this part; Seal
    // computes it.
    place(header.chunks, (slots_.size() + image::kChunkSlots - 1) >> image::kChunkShift, sizeof(uint32_t));
    place(header.slots, slots_.size(), sizeof(image::Slot));
    place(header.texts, text_bytes_, 1);
    size = at;
    header.size = static_cast<uint32_t>(size);

    char* out = allocate(size);
    if (out == nullptr) throw std::bad_alloc();
    auto copy = [&](const image::Range& range, const void* from, size_t bytes) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (bytes != 0) std::memcpy(out + range.offset, from, bytes);
    };
    copy(header.files, files.data(), files.size() * sizeof(image::FileRecord));
    copy(header.languages, languages_.data(), languages_.size() * sizeof(image::LanguageRecord));
    copy(header.modules, modules_.data(), modules_.size() * sizeof(image::ModuleRecord));
    copy(header.entries, entries_.data(), entries_.size() * sizeof(image::EntryRecord));
    copy(header.holders, holders_.data(), holders_.size() * sizeof(image::HolderRecord));
    copy(header.tables, tables_.data(), tables_.size() * sizeof(image::Table));
    copy(header.names, names_.data(), names_.size() * sizeof(image::NameSlot));
    copy(header.slots, slots_.data(), slots_.size() * sizeof(image::Slot));
    char* text = out + header.texts.offset;
    // Copied in the order they were noted, so each piece lands at the offset Text returned for it.
    for (const Piece& piece : texts_) {
        if (piece.length != 0) std::memcpy(text, piece.text, piece.length);
        text += piece.length + 1;  // the NUL: the memory came zero-filled
    }
    // Seal finds the slots and their checksums through the header in the block, so the header and
    // slots must be there first.
    std::memcpy(out, &header, sizeof header);
    image::Seal(out, size);
    return out;
}

char* ImageWriter::Write(const Catalogue& catalogue, const ImageSources& sources, const Allocate& allocate,
                         size_t& size) {
    // Lay and Finish must see the same default language, or the merged tables would not fit what
    // the header says.
    ImageWriter writer;
    writer.Lay(catalogue, sources.default_language);
    return writer.Finish(sources, allocate, size);
}

}  // namespace qel
