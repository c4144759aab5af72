#include "catalogue_image.h"

#include <algorithm>
#include <cstring>
#include <new>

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
        uint32_t mask = index.count - 1;
        uint32_t home = HomeSlot(hash, index.param, index.count);
        for (uint32_t i = 0; i <= index.max_probe; ++i) {
            const image::NameSlot& slot = names[index.first + ((home + i) & mask)];
            if (slot.id == 0) return -1;
            const Record& record = records[slot.id - 1];
            if (slot.hash == hash && record.length == length && SameBytes(texts + record.*name_of, name, length)) {
                return static_cast<int>(slot.id - 1);
            }
        }
        return -1;
    }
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
    return FindName(header_->language_index, names_, languages_, &image::LanguageRecord::code,
                    header_->languages.count, texts_, code, length, Fnv1a(std::string_view(code, length)));
}

int CatalogueImage::FindLanguage(const char* code) const {
    size_t length = 0;
    uint32_t hash = LanguageCodeHash(code, length);
    return FindName(header_->language_index, names_, languages_, &image::LanguageRecord::code,
                    header_->languages.count, texts_, code, length, hash);
}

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

bool CatalogueImage::Answer(const image::Slot* slot, const char** msg, const char** sug) const {
    if (slot == nullptr) return false;
    if (msg != nullptr) *msg = Text(slot->message);
    if (sug != nullptr) *sug = Text(slot->suggestion);
    return true;
}

bool CatalogueImage::Find(const char* lang, const char* mod_name, uint32_t code, const char** msg,
                          const char** sug) const {
    if (!IsOpen()) return false;
    int language = lang == nullptr ? default_language_ : FindLanguage(lang);
    if (language < 0) return false;
    const image::ModuleRecord* module = FindModule(mod_name);
    if (module == nullptr) return false;
    const image::EntryRecord* entry =
        FindEntry(static_cast<uint32_t>(language), static_cast<uint32_t>(module - modules_));
    return entry != nullptr && Answer(FindCode(tables_[entry->table], code), msg, sug);
}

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
        if (slot.message != kNone) items.push_back(Item{slot.code, Text(slot.message), Text(slot.suggestion)});
    }
    if (table.kind == image::kHashed) {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.code < b.code; });
    }
    return items;
}

}  // namespace qel
