/*
 * Answers name and code lookups on an opened image, and adapts an image made for every language to
 * the running process. A lookup turns names into record numbers through an index that is either
 * hashed or sorted, goes from language and module to an entry, then searches that entry's table
 * for the code; callers receive pointers into the image's texts, not copies. ResolveFor runs once
 * between Open and the first lookup, because it rewrites module records and may renumber
 * languages, entries and holders that the const lookups read without a lock.
 */
#include "catalogue_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "code_hash.h"
#include "support/hash.h"

// The image's lookups; its checks, when it is opened and at a chunk's first read, are
// in image_checks.cpp.
namespace qel {

// ---- Lookups ------------------------------------------------------------------------

namespace {

using image::CompareNames;
using image::kNone;

// Names are short: a loop beats a call of memcmp.
inline bool SameBytes(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The record named `name` in an index over sorted records (`records` of `count`).
template <typename Record>
int FindName(const image::Table& index, const image::NameSlot* names, const Record* records,
             uint32_t Record::*name_of, uint32_t count, const char* texts, const char* name, size_t length,
             uint32_t hash) {
    if (index.kind == image::kHashed) {
        // The count is a power of two, so the mask wraps a probe past the last slot to the first:
        // with 8 slots and home 6, the fourth probe reads (6 + 3) & 7 = 1.
        uint32_t mask = index.count - 1;
        uint32_t home = HomeSlot(hash, index.param, index.count);
        for (uint32_t i = 0; i <= index.max_probe; ++i) {
            const image::NameSlot& slot = names[index.first + ((home + i) & mask)];
            // Ids are stored one higher than the record number so that 0 can mean empty. With
            // linear probing, an empty slot on the way from home proves the name is absent.
            if (slot.id == 0) return -1;
            const Record& record = records[slot.id - 1];
            // Equal hashes do not prove equal names. The length is compared before the bytes, so
            // SameBytes stays within both names.
            if (slot.hash == hash && record.length == length && SameBytes(texts + record.*name_of, name, length)) {
                return static_cast<int>(slot.id - 1);
            }
        }
        return -1;
    }
    // The search keeps the half-open range [low, high) and needs records in CompareNames order. It
    // takes the bound from `count`, not from the index, so a sorted index may carry a count of 0.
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

// Fnv1a of a NUL-terminated language code, with its length, in one pass.
uint32_t LanguageCodeHash(const char* name, size_t& length) {
    uint32_t hash = kFnv1aStart;
    const char* p = name;
    for (; *p != '\0'; ++p) hash = Fnv1aStep(hash, static_cast<unsigned char>(*p));
    length = static_cast<size_t>(p - name);
    return hash;
}

}  // namespace

int CatalogueImage::FindLanguage(const char* code, size_t length) const {
    if (!IsOpen()) return -1;
    return FindName(language_index_, language_names_, languages_, &image::LanguageRecord::code,
                    header_->languages.count, texts_, code, length, Fnv1a(std::string_view(code, length)));
}

// The caller must have checked IsOpen, as Find does: the header is read here without a test.
int CatalogueImage::FindLanguage(const char* code) const {
    size_t length = 0;
    uint32_t hash = LanguageCodeHash(code, length);
    return FindName(language_index_, language_names_, languages_, &image::LanguageRecord::code,
                    header_->languages.count, texts_, code, length, hash);
}

// Reached from FindModule when there is no hashed module index. The hash passed is 0 because the
// search by halves never looks at it.
int CatalogueImage::FindModuleSorted(const char* name, size_t length) const {
    return FindName(header_->module_index, names_, modules_, &image::ModuleRecord::name, header_->modules.count,
                    texts_, name, length, 0);
}

// Returns null when the language does not hold the module. With holders 0, 3 and 7, asking for 4
// reads 3, then 7, and ends with low and high both 2.
const image::EntryRecord* CatalogueImage::FindEntry(uint32_t language, uint32_t module) const {
    // A module is held by few languages: its holders, searched by halves.
    const image::HolderRecord* first = holders_ + modules_[module].first_holder;
    uint32_t low = 0;
    uint32_t high = modules_[module].holder_count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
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
        // Each step may land in a different chunk, so each is checked before its code is read. An
        // unreadable slot cannot say which half to go on with, so the search ends as a miss.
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

// On a miss the caller's pointers are left as they were. Either pointer may be null when that text
// is not wanted, and a slot without a suggestion yields null for it.
bool CatalogueImage::Answer(const image::Slot* slot, const char** msg, const char** sug) const {
    if (slot == nullptr) return false;
    if (msg != nullptr) *msg = Text(slot->message);
    if (sug != nullptr) *sug = Text(slot->suggestion);
    return true;
}

bool CatalogueImage::Find(const char* lang, const char* mod_name, uint32_t code, const char** msg,
                          const char** sug) const {
    if (!IsOpen()) return false;
    // The default language is -1 until ResolveFor or the opening finds one, which makes a null
    // `lang` a miss rather than an index below the array.
    int language = lang == nullptr ? default_language_ : FindLanguage(lang);
    if (language < 0) return false;
    const image::ModuleRecord* module = FindModule(mod_name);
    if (module == nullptr) return false;
    // Records lie in one array, so the pointer difference is the module's number, which the
    // holders are searched for.
    const image::EntryRecord* entry =
        FindEntry(static_cast<uint32_t>(language), static_cast<uint32_t>(module - modules_));
    return entry != nullptr && Answer(FindCode(tables_[entry->table], code), msg, sug);
}

// Here `m` is a position among the entries of language `l`, not a module number; the entry
// supplies that number.
CatalogueImage::Name CatalogueImage::ModuleName(uint32_t l, uint32_t m) const {
    const image::ModuleRecord& module = modules_[Entry(l, m).module];
    return Name{Text(module.name), module.length};
}

std::vector<CatalogueImage::Item> CatalogueImage::Items(uint32_t l, uint32_t m) const {
    const image::Table& table = tables_[Entry(l, m).table];
    std::vector<Item> items;
    for (uint32_t i = 0; i < table.count; ++i) {
        // A damaged chunk's items are missing here as they are from the lookups.
        if (!Readable(table.first + i)) continue;
        const image::Slot& slot = slots_[table.first + i];
        // Dense tables can have gaps and hashed tables have free slots; both are marked by a
        // message of kNone.
        if (slot.message != kNone) items.push_back(Item{slot.code, Text(slot.message), Text(slot.suggestion)});
    }
    // Dense and sorted tables already ascend by code; only a hashed one lists its slots in another
    // order.
    if (table.kind == image::kHashed) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.code < b.code; });
    }
    return items;
}

}  // namespace qel

namespace qel {

// ---- What the default language decides ----------------------------------------------

void CatalogueImage::ResolveFor(const char* default_language, bool add_unknown_row) {
    // The records are changed in place below, which is allowed only on the private copy, so an
    // image without one is left alone.
    if (!IsOpen() || !ForEveryLanguage() || front_ == nullptr) return;
    // This has to come before the default language is looked up: that language may be the one
    // added here, and an insertion shifts the numbers of those after it.
    if (add_unknown_row && header_->builtin_texts != kNone) AddUnknownRow();
    default_language_ = FindLanguage(default_language, std::strlen(default_language));
    if (default_language_ < 0) return;  // no file of it: the lowest language answers first
    // The default language's entries name the table of their module that puts them first.
    auto* modules = const_cast<image::ModuleRecord*>(modules_);
    const image::LanguageRecord& language = languages_[default_language_];
    for (uint32_t e = 0; e < language.entry_count; ++e) {
        const image::EntryRecord& entry = entries_[language.first_entry + e];
        // The table record is copied into the module so that FindAny reaches it without a further
        // load; its number is kept in step because AddUnknownRow and others read it.
        modules[entry.module].any = tables_[entry.any_table];
        modules[entry.module].any_table = entry.any_table;
    }
}

void CatalogueImage::AddUnknownRow() {
    const char* code = Text(header_->builtin_texts);
    const uint32_t code_length = static_cast<uint32_t>(std::strlen(code));
    // The description follows the code's NUL: a code of 7 bytes at offset 100 puts it at 108.
    const uint32_t description = header_->builtin_texts + code_length + 1;
    // Module "system" (every image holds it, in zh-cn and en-us), by halves over the
    // modules, which ascend by name.
    uint32_t low = 0;
    uint32_t high = header_->modules.count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (CompareNames(Text(modules_[mid].name), modules_[mid].length, "system", 6) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == header_->modules.count || CompareNames(Text(modules_[low].name), modules_[low].length, "system", 6) != 0) {
        return;
    }
    const uint32_t m = low;
    image::Header& h = OwnHeader();
    // Insertions need arrays that can grow, so the work is done on vectors, and the view keeps its
    // old pointers until they are complete.
    own_languages_.assign(languages_, languages_ + h.languages.count);
    own_entries_.assign(entries_, entries_ + h.entries.count);
    own_holders_.assign(holders_, holders_ + h.holders.count);
    own_tables_.assign(tables_, tables_ + h.tables.count);

    // The language, at its place in byte order, unless files have given it modules.
    uint32_t l = 0;
    while (l < own_languages_.size() &&
           CompareNames(Text(own_languages_[l].code), own_languages_[l].length, code, code_length) < 0) {
        ++l;
    }
    const bool present = l < own_languages_.size() &&
                         CompareNames(Text(own_languages_[l].code), own_languages_[l].length, code, code_length) == 0;
    if (!present) {
        // The new language starts with no entries, at the point where the next language's begin,
        // or at the end of the entries when it comes last.
        uint32_t first = l < own_languages_.size() ? own_languages_[l].first_entry : h.entries.count;
        own_languages_.insert(own_languages_.begin() + l, image::LanguageRecord{header_->builtin_texts, code_length, first, 0});
        // Holders name languages by number, so those at or after the insertion move up: with l =
        // 1, languages 0, 1, 2 become 0, 2, 3. The slots keep their old numbers, and FindAny makes
        // the same shift when it reads them, using inserted_language_.
        for (image::HolderRecord& holder : own_holders_) holder.language += holder.language >= l ? 1 : 0;
        inserted_language_ = l;
    }
    // Its module "system", an empty table (the built-in module answers), among the
    // language's modules by number.
    image::LanguageRecord& language = own_languages_[l];
    uint32_t at = language.first_entry;
    while (at < language.first_entry + language.entry_count && own_entries_[at].module < m) ++at;
    // Only a language already present can have this entry, so nothing has been inserted yet and
    // the view is still whole on this return.
    if (at < language.first_entry + language.entry_count && own_entries_[at].module == m) return;  // a file's
    const uint32_t table = static_cast<uint32_t>(own_tables_.size());
    // With a count of 0, FindCode's range test fails before any slot is read, so the first slot
    // may lie just past the last. Appending leaves existing table numbers valid.
    own_tables_.push_back(image::Table{image::kDense, h.slots.count, 0, 0, 0});
    // Taking the module's present any_table means that choosing this language as the default
    // leaves that module's lookups without a language as they were.
    own_entries_.insert(own_entries_.begin() + at, image::EntryRecord{m, description, table, modules_[m].any_table});
    ++language.entry_count;
    for (uint32_t later = l + 1; later < own_languages_.size(); ++later) ++own_languages_[later].first_entry;
    // Done before the new holder goes in, since that one already carries `at` and would be moved
    // past its own entry.
    for (image::HolderRecord& holder : own_holders_) holder.entry += holder.entry >= at ? 1 : 0;
    // The holder, among the module's by language; the modules after it hold theirs later.
    auto* modules = const_cast<image::ModuleRecord*>(modules_);
    image::ModuleRecord& module = modules[m];
    uint32_t place = module.first_holder;
    while (place < module.first_holder + module.holder_count && own_holders_[place].language < l) ++place;
    own_holders_.insert(own_holders_.begin() + place, image::HolderRecord{l, at});
    for (uint32_t other = 0; other < h.modules.count; ++other) {
        // Module m keeps its start even when the new holder becomes its first. If its holders were
        // 4 and 5 and the new one lands at 6, the next module's start moves from 6 to 7.
        if (other != m && modules[other].first_holder >= place) ++modules[other].first_holder;
    }
    ++module.holder_count;

    // The old counts were needed above to copy and place the records, so the header changes only
    // now, together with the pointers. The vectors must not grow after this, or the pointers would
    // dangle.
    h.languages.count = static_cast<uint32_t>(own_languages_.size());
    h.entries.count = static_cast<uint32_t>(own_entries_.size());
    h.holders.count = static_cast<uint32_t>(own_holders_.size());
    h.tables.count = static_cast<uint32_t>(own_tables_.size());
    languages_ = own_languages_.data();
    entries_ = own_entries_.data();
    holders_ = own_holders_.data();
    tables_ = own_tables_.data();
    // The language index made again over the languages as they now stand.
    std::vector<uint32_t> hashes;
    for (const image::LanguageRecord& record : own_languages_) {
        hashes.push_back(Fnv1a(std::string_view(Text(record.code), record.length)));
    }
    HashPlacement placement = PlaceNames(hashes);
    // Stands when no hashed placement is found: FindName then searches the languages themselves,
    // which the insertion kept in byte order.
    language_index_ = image::Table{image::kSorted, 0, 0, 0, 0};
    if (placement.hashed) {
        own_language_names_.assign(placement.capacity, image::NameSlot{0, 0});
        for (size_t k = 0; k < hashes.size(); ++k) {
            // Hashes were gathered in record order, so k is the language's number and k + 1 its
            // id.
            own_language_names_[placement.slot_of[k]] = image::NameSlot{hashes[k], static_cast<uint32_t>(k + 1)};
        }
        language_index_ = image::Table{image::kHashed, 0, placement.capacity, placement.seed, placement.max_probe};
        language_names_ = own_language_names_.data();
    }
}

}  // namespace qel
