// The catalogue's image: the lookup tables and texts of a start in one block of bytes
// addressed by 32-bit offsets from its beginning, so that the same bytes serve whether a
// start built them in memory or mapped them from a compiled file. docs/image-format.md
// describes the layout; CatalogueImage reads it in place. What is proportional to the
// files, modules and languages is checked when a block is opened; the code slots, most
// of an image, chunk by chunk at the first lookup that reads a chunk, so that a start
// costs the same whatever the number of items, and no lookup reads outside the block.
#ifndef QELERROR_CATALOGUE_IMAGE_H
#define QELERROR_CATALOGUE_IMAGE_H

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code_hash.h"
#include "support/inlining.h"
#include "support/hash.h"

namespace qel {
namespace image {

constexpr char kMagic[8] = {'Q', 'E', 'L', 'E', 'R', 'R', 'I', 'M'};
constexpr uint32_t kVersion = 5;
constexpr uint32_t kNone = 0xFFFFFFFFu;  // no text (an empty slot, no suggestion)
// What the offsets can address; an image is never larger.
constexpr uint64_t kMaxSize = 0xFFFFFFF0u;

// The rows of the built-in module, each of which may add a module entry no file lists.
constexpr uint32_t kBuiltinRows = 3;

// The code slots are checked in chunks of this many, each against its own checksum.
constexpr uint32_t kChunkShift = 10;
constexpr uint32_t kChunkSlots = 1u << kChunkShift;

struct Range {
    uint32_t offset;
    uint32_t count;
};

enum TableKind : uint32_t {
    kDense = 0,   // slot i holds code param + i
    kHashed = 1,  // linear probing from HomeSlot(key, param, count), at most max_probe past home
    kSorted = 2,  // ascending keys, searched by halves
};

// A code table (over Slot) or a name index (over NameSlot).
struct Table {
    uint32_t kind;
    uint32_t first;  // index of its first slot
    uint32_t count;  // slots; a power of two when hashed
    uint32_t param;  // dense: the first code; hashed: the seed
    uint32_t max_probe;
};

struct Slot {
    uint32_t code;
    uint32_t message;     // text offset; kNone: an empty slot
    uint32_t suggestion;  // text offset or kNone
    uint32_t language;    // the language that holds it
};

struct NameSlot {
    uint32_t hash;  // the language index: Fnv1a of the code; the module index: ModuleNameHash of the name
    uint32_t id;    // 1 + the name's record; 0: empty
};

struct LanguageRecord {
    uint32_t code;    // text
    uint32_t length;  // of the code
    uint32_t first_entry;
    uint32_t entry_count;
};

// What a lookup without a language reads of a module, in one record: the name's first
// word to confirm it (most names are no longer), and a copy of the table it searches.
struct ModuleRecord {
    uint64_t head;  // the name's first 8 bytes, zero past its end (NameWord)
    uint32_t name;  // text
    uint32_t length;
    Table any;           // the lookup without a language: tables[any_table] as it is
    uint32_t any_table;
    uint32_t first_holder;
    uint32_t holder_count;
};

// A language that holds a module, and its entry there; a module's holders ascend by
// language.
struct HolderRecord {
    uint32_t language;
    uint32_t entry;
};

// One module of one language; a language's entries ascend by module (and so by name).
struct EntryRecord {
    uint32_t module;
    uint32_t description;  // text
    uint32_t table;
    // The table the lookup without a language reads for this module when this entry's
    // language is the default one: its items first, then each other language's in
    // ascending order (the module's own table where the lowest languages' already win).
    uint32_t any_table;
};

// What a start compares with the folder; the words are the platform's FileIdentity.
constexpr size_t kIdentityWords = 10;
struct FileRecord {
    uint32_t name;  // text
    uint32_t identity[kIdentityWords];
};

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t platform;
    uint32_t size;      // of the whole image, a multiple of 8
    uint32_t checksum;  // of every byte after this field up to the slots (Checksum)
    uint32_t loaded_files;
    // kNone: made for every default language (qelerr compile), each start choosing its
    // own; else (a start's own image) the text of the one language it was made for.
    uint32_t default_language;
    // The rows whose module "system" is the built-in one (a row mask). Made for every
    // language: rows zh-cn and en-us as any system builds them, and the "unknown" row's
    // bit when no description file provides module "system" there, so that a start on a
    // system that builds that row adds it.
    uint32_t builtin_rows;
    // kNone, or the "unknown" row's language code and then its module description, two
    // texts back to back (made for every language).
    uint32_t builtin_texts;
    Table language_index;  // over NameSlot
    Table module_index;
    Range files;
    Range languages;
    Range modules;
    Range entries;
    Range holders;
    Range tables;
    Range names;
    Range chunks;  // per chunk of kChunkSlots slots, the Checksum of its bytes
    Range slots;   // after every part above, so that the header's checksum covers those
    Range texts;   // bytes; the last is NUL
};

// The layout is the file format: these sizes do not change within a version.
static_assert(sizeof(Table) == 20 && sizeof(Slot) == 16 && sizeof(NameSlot) == 8, "image records");
static_assert(sizeof(LanguageRecord) == 16 && sizeof(ModuleRecord) == 48 && sizeof(EntryRecord) == 16 &&
                  sizeof(HolderRecord) == 8 && sizeof(FileRecord) == 44 && sizeof(Header) == 160,
              "image records");

// Of `length` bytes. The header's covers [kChecksumStart, slots.offset): the header
// and every part before the slots; each chunk of slots has its own. The texts are left
// out: they are most of an image, and a damaged text byte damages that text only,
// while the parts before them say where every text is.
constexpr size_t kChecksumStart = offsetof(Header, checksum) + sizeof(uint32_t);
uint32_t Checksum(const char* bytes, size_t length);

// Unsigned byte order, a prefix first.
inline int CompareNames(const char* a, size_t a_length, const char* b, size_t b_length) {
    int c = std::memcmp(a, b, a_length < b_length ? a_length : b_length);
    if (c != 0) return c;
    return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// Sets the chunks' checksums and then the header's in the image of `size` bytes at
// `data`, as far as its header's ranges lie inside it (any bytes may be given).
void Seal(char* data, size_t size);

}  // namespace image

// A read-only view of an image; the bytes belong to whoever maps or built them.
class CatalogueImage {
public:
    struct Name {
        const char* text;
        size_t length;
    };
    struct Item {
        uint32_t code;
        const char* message;
        const char* suggestion;  // null when the item has none
    };

    // Whether the slots are checked at their first read, or were just written by this
    // library into pages of its own (a start from the files) and are taken as they are.
    enum class Slots { kCheckAtFirstRead, kWrittenHere };

    CatalogueImage() = default;
    CatalogueImage(CatalogueImage&&) = default;
    CatalogueImage& operator=(CatalogueImage&&) = default;

    // What a caller compares before the image's checksum is read (the folder's files,
    // cheap to compare): true to go on, false with the reason to refuse. It may read
    // FileCount, File and FileName only.
    using Match = std::function<bool(const CatalogueImage& image, std::string& why)>;

    // Checks everything but the slots; false, with the reason, when anything is out of
    // place. The view is empty then. The shape first (the parts packed in their order,
    // their counts within what the files can make), then `match`, then the checksum and
    // the records, so that no start reads more than the files' share of an image it
    // refuses. A mapped image's header and every part before the slots are read from a
    // private copy of what was checked, so that bytes changed under a running start
    // never reach a lookup's indexes; the slots and texts are read in place, each offset
    // bounded at its use. `origin` names the image in the record of a damaged chunk.
    // Throws std::bad_alloc (the copy, the chunks' states).
    bool Open(const char* data, size_t size, std::string& why, Slots slots = Slots::kCheckAtFirstRead,
              const std::string& origin = std::string(), const Match& match = nullptr);
    void Close();
    bool IsOpen() const { return data_ != nullptr; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }

    const image::Header& header() const { return *header_; }
    // The text at `offset`, bounded here: null for kNone, "" for an offset past the texts
    // (bytes changed under a start after its slot was checked).
    const char* Text(uint32_t offset) const {
        if (__builtin_expect(offset < text_bytes_, 1)) return texts_ + offset;
        return offset == image::kNone ? nullptr : "";
    }
    // The language a start's own image was made for; null for an image made for every
    // default language.
    const char* DefaultLanguage() const { return Text(header_->default_language); }
    bool ForEveryLanguage() const { return header_->default_language == image::kNone; }
    // Resolves what the default language decides in an image made for every one: each
    // module's table for the lookups without a language, the default language's entry
    // first; and, when `add_unknown_row` (the running system builds the built-in module's
    // "unknown" row and the image marks it), the "unknown" language's module "system",
    // which the built-in module answers. On the private copy of the records; once, right
    // after Open. Throws std::bad_alloc.
    void ResolveFor(const char* default_language, bool add_unknown_row);
    uint32_t FileCount() const { return header_->files.count; }
    const image::FileRecord& File(uint32_t i) const { return files_[i]; }
    const char* FileName(uint32_t i) const { return Text(files_[i].name); }

    // A lookup in one language; `lang` null takes the default language.
    bool Find(const char* lang, const char* mod_name, uint32_t code, const char** msg, const char** sug) const;
    // The default language first, then the others in ascending order; `language` (may
    // be null) receives the code of the language that answered.
    bool FindAny(const char* mod_name, uint32_t code, const char** msg, const char** sug,
                 const char** language = nullptr) const;
    // FindAny's common path alone, which calls nothing (so that it needs no register
    // saves): the slot that answers, or null on a miss; null with `stopped` set where that
    // path ends (a sorted index or table, a chunk no lookup has checked yet), which
    // FindAny answers.
    const image::Slot* QuickFindAny(const char* mod_name, uint32_t code, bool& stopped) const;

    uint32_t LanguageCount() const { return IsOpen() ? header_->languages.count : 0; }
    Name Language(uint32_t l) const { return Name{Text(languages_[l].code), languages_[l].length}; }
    // The language of this code, or -1.
    int FindLanguage(const char* code, size_t length) const;
    uint32_t ModuleCount(uint32_t l) const { return languages_[l].entry_count; }
    Name ModuleName(uint32_t l, uint32_t m) const;
    const char* ModuleDescription(uint32_t l, uint32_t m) const { return Text(Entry(l, m).description); }
    // A module's items in ascending code order (for tools; it allocates).
    std::vector<Item> Items(uint32_t l, uint32_t m) const;

private:
    const image::EntryRecord& Entry(uint32_t l, uint32_t m) const {
        return entries_[languages_[l].first_entry + m];
    }
    // FindModule and FindCode are defined below, so that a lookup compiles to one
    // straight path in its caller; the sorted forms, rare, stay out of line.
    // kQuick: FindAny's common path, which sets `stopped` where the rest would call out.
    template <bool kQuick = false>
    const image::ModuleRecord* FindModule(const char* name, bool* stopped = nullptr) const;
    int FindModuleSorted(const char* name, size_t length) const;
    int FindLanguage(const char* code) const;  // NUL-terminated
    const image::EntryRecord* FindEntry(uint32_t language, uint32_t module) const;
    template <bool kQuick = false>
    const image::Slot* FindCode(const image::Table& table, uint32_t code, bool* stopped = nullptr) const;
    const image::Slot* FindCodeSorted(const image::Table& table, uint32_t code) const;
    // Whether slot `s` may be read: its chunk found sound, now or before.
    template <bool kQuick = false>
    bool Readable(uint32_t s, bool* stopped = nullptr) const;
    bool CheckChunk(uint32_t chunk) const;
    void ReportDamagedChunk() const;
    bool ChunkSound(uint32_t chunk) const;
    bool Answer(const image::Slot* slot, const char** msg, const char** sug) const;
    // Open's steps: the header's shape, then the parts' records.
    static bool CheckShape(const image::Header& h, size_t size, Slots slots, std::string& why);
    bool CheckRecords(std::string& why);
    // ResolveFor's second step, on copies of the records it changes.
    void AddUnknownRow();
    image::Header& OwnHeader() { return *reinterpret_cast<image::Header*>(front_.get()); }

    const char* data_ = nullptr;  // the image as mapped or built
    size_t size_ = 0;
    // A mapped image's header and parts before the slots, copied when it is opened.
    std::unique_ptr<uint64_t[]> front_;
    const image::Header* header_ = nullptr;  // in front_, or in data_ for a built image
    const image::FileRecord* files_ = nullptr;
    const image::LanguageRecord* languages_ = nullptr;
    const image::ModuleRecord* modules_ = nullptr;
    const image::EntryRecord* entries_ = nullptr;
    const image::HolderRecord* holders_ = nullptr;
    const image::Table* tables_ = nullptr;
    const image::Slot* slots_ = nullptr;
    const image::NameSlot* names_ = nullptr;
    const uint32_t* chunk_sums_ = nullptr;
    const char* texts_ = nullptr;
    uint32_t text_bytes_ = 0;
    int default_language_ = -1;
    // The language index (the header's, or one made again by AddUnknownRow).
    image::Table language_index_{};
    const image::NameSlot* language_names_ = nullptr;
    // The languages the slots name (the image's own), and where AddUnknownRow put its
    // language among them (kNone: nowhere), so that a slot's language is read past it.
    uint32_t slot_languages_ = 0;
    uint32_t inserted_language_ = image::kNone;
    // The records AddUnknownRow changed, in place of the copy's.
    std::vector<image::LanguageRecord> own_languages_;
    std::vector<image::EntryRecord> own_entries_;
    std::vector<image::HolderRecord> own_holders_;
    std::vector<image::Table> own_tables_;
    std::vector<image::NameSlot> own_language_names_;
    // The module index as the lookups read it, taken from the header once it is checked:
    // its first slot (null when the index is sorted), mask, seed, longest probe, and the
    // shift that makes a hash its home slot (the count being a power of two).
    const image::NameSlot* module_slots_ = nullptr;
    uint32_t module_mask_ = 0;
    uint32_t module_seed_ = 0;
    uint32_t module_max_probe_ = 0;
    uint32_t module_shift_ = 0;
    // Per chunk of slots: kUnread, kSound or kDamaged, set once by whichever lookup
    // reads it first (racing lookups find and store the same); then, one more, whether
    // a damaged chunk has been reported.
    enum ChunkState : uint8_t { kUnread = 0, kSound = 1, kDamaged = 2 };
    std::unique_ptr<std::atomic<uint8_t>[]> chunk_state_;
    std::string origin_;
};

// ---- The lookup path, inline ----------------------------------------------------------

template <bool kQuick>
inline const image::ModuleRecord* CatalogueImage::FindModule(const char* name, bool* stopped) const {
    if (module_slots_ == nullptr) {  // a sorted index, or no image open
        if constexpr (kQuick) {
            *stopped = true;
            return nullptr;
        }
        if (!IsOpen()) return nullptr;
        int found = FindModuleSorted(name, std::strlen(name));
        return found < 0 ? nullptr : &modules_[found];
    }
    // The hash, the length and the first word in one pass over the name's words.
    const NameKey key = ModuleNameKey(name);
    const uint32_t home = HomeSlotByShift(key.hash, module_seed_, module_shift_);
    for (uint32_t i = 0; i <= module_max_probe_; ++i) {
        const image::NameSlot& slot = module_slots_[(home + i) & module_mask_];
        if (slot.id == 0) return nullptr;
        if (slot.hash != key.hash) continue;
        const image::ModuleRecord& record = modules_[slot.id - 1];
        if (record.length != key.length || record.head != key.head) continue;
        if (key.length <= 8) return &record;
        // Names longer than a word: the rest, a loop (short), not a call of memcmp. The
        // name is passed on opaque to the compiler, which otherwise warns of reads past a
        // short literal on this path that such a name never takes.
        const char* text = texts_ + record.name;
        const char* rest = name;
        __asm__("" : "+r"(rest));
        size_t at = 8;
        while (at < key.length && text[at] == rest[at]) ++at;
        if (at == key.length) return &record;
    }
    return nullptr;
}

template <bool kQuick>
inline bool CatalogueImage::Readable(uint32_t s, bool* stopped) const {
    // One load from a small array and a branch that is taken once per chunk.
    uint8_t state = chunk_state_[s >> image::kChunkShift].load(std::memory_order_acquire);
    if (state == kSound) return true;
    if constexpr (kQuick) {
        if (state == kUnread) *stopped = true;
        return false;
    }
    return state == kUnread && CheckChunk(s >> image::kChunkShift);
}

template <bool kQuick>
inline const image::Slot* CatalogueImage::FindCode(const image::Table& table, uint32_t code, bool* stopped) const {
    const image::Slot* slots = slots_ + table.first;
    if (table.kind == image::kDense) {
        uint32_t at = code - table.param;  // below the first code wraps past the end
        return at < table.count && Readable<kQuick>(table.first + at, stopped) && slots[at].message != image::kNone
                   ? &slots[at]
                   : nullptr;
    }
    if (table.kind != image::kHashed) {
        if constexpr (kQuick) {
            *stopped = true;
            return nullptr;
        }
        return FindCodeSorted(table, code);
    }
    uint32_t mask = table.count - 1;
    uint32_t home = HomeSlot(code, table.param, table.count);
    for (uint32_t i = 0; i <= table.max_probe; ++i) {
        uint32_t at = (home + i) & mask;
        if (!Readable<kQuick>(table.first + at, stopped)) return nullptr;
        const image::Slot& slot = slots[at];
        if (slot.message == image::kNone) return nullptr;
        if (slot.code == code) return &slot;
    }
    return nullptr;
}

QEL_ALWAYS_INLINE
inline bool CatalogueImage::FindAny(const char* mod_name, uint32_t code, const char** msg, const char** sug,
                                    const char** language) const {
    if (!IsOpen()) return false;
    const image::ModuleRecord* module = FindModule(mod_name);
    if (module == nullptr) return false;
    const image::Slot* slot = FindCode(module->any, code);
    if (slot == nullptr) return false;
    if (language != nullptr) {
        // Bounded at its use, as the texts are: the slot's bytes may have changed since
        // its chunk was checked.
        uint32_t l = slot->language;
        if (l >= slot_languages_) return false;
        if (l >= inserted_language_) ++l;
        *language = Text(languages_[l].code);
    }
    if (msg != nullptr) *msg = Text(slot->message);
    if (sug != nullptr) *sug = Text(slot->suggestion);
    return true;
}

QEL_ALWAYS_INLINE
inline const image::Slot* CatalogueImage::QuickFindAny(const char* mod_name, uint32_t code, bool& stopped) const {
    const image::ModuleRecord* module = FindModule<true>(mod_name, &stopped);
    return module != nullptr ? FindCode<true>(module->any, code, &stopped) : nullptr;
}

}  // namespace qel

#endif
