#include "frozen_catalogue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "qelerrmgr.h"
#include "support/hash.h"

namespace qel {

namespace {

// The hash of a NUL-terminated name, with its length, in one pass.
uint32_t HashName(const char* name, size_t& length) {
    uint32_t hash = kFnv1aStart;
    const char* p = name;
    for (; *p != '\0'; ++p) hash = Fnv1aStep(hash, static_cast<unsigned char>(*p));
    length = static_cast<size_t>(p - name);
    return hash;
}

}  // namespace

// ---- Name index ---------------------------------------------------------------------

int NameIndex::Find(const char* name) const {
    if (slots_.empty()) return -1;
    size_t length = 0;
    uint32_t hash = HashName(name, length);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.id < 0) return -1;
        if (slot.hash != hash) continue;
        const std::string& candidate = names_[static_cast<size_t>(slot.id)];
        if (candidate.size() == length && std::memcmp(candidate.data(), name, length) == 0) return slot.id;
    }
}

int NameIndex::Add(std::string_view name) {
    uint32_t hash = Fnv1a(name);
    if (!slots_.empty()) {
        size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask; slots_[at].id >= 0; at = (at + 1) & mask) {
            if (slots_[at].hash == hash && names_[static_cast<size_t>(slots_[at].id)] == name) return slots_[at].id;
        }
    }
    if ((names_.size() + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(16, slots_.size() * 2));
    names_.emplace_back(name);
    int id = static_cast<int>(names_.size() - 1);
    size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at].id >= 0) at = (at + 1) & mask;
    slots_[at] = Slot{hash, id};
    return id;
}

void NameIndex::Rehash(size_t capacity) {
    std::vector<Slot> slots(capacity, Slot{0, -1});
    for (const Slot& slot : slots_) {
        if (slot.id < 0) continue;
        size_t at = slot.hash & (capacity - 1);
        while (slots[at].id >= 0) at = (at + 1) & (capacity - 1);
        slots[at] = slot;
    }
    slots_.swap(slots);
}

void NameIndex::Clear() {
    std::vector<Slot>().swap(slots_);
    std::vector<std::string>().swap(names_);
}

// ---- Code tables ----------------------------------------------------------------------

void FrozenCatalogue::CodeTable::Build(const std::vector<Slot>& items) {
    slots_.clear();
    dense_ = true;
    base_ = 0;
    if (items.empty()) return;
    uint64_t span = static_cast<uint64_t>(items.back().code) - items.front().code + 1;
    // Direct where that costs at most about twice the slots; a hash otherwise.
    if (span <= 2 * static_cast<uint64_t>(items.size()) + 16) {
        base_ = items.front().code;
        slots_.assign(static_cast<size_t>(span), Slot{0, kNoText, kNoText, 0});
        for (const Slot& item : items) slots_[item.code - base_] = item;
        return;
    }
    dense_ = false;
    size_t capacity = 16;
    while (capacity < items.size() * 2) capacity *= 2;
    slots_.assign(capacity, Slot{0, kNoText, kNoText, 0});
    mask_ = static_cast<uint32_t>(capacity - 1);
    for (const Slot& item : items) {
        uint32_t at = Hash(item.code) & mask_;
        while (slots_[at].message != kNoText) at = (at + 1) & mask_;
        slots_[at] = item;
    }
}

std::vector<FrozenCatalogue::Slot> FrozenCatalogue::CodeTable::Sorted() const {
    std::vector<Slot> items;
    for (const Slot& slot : slots_) {
        if (slot.message != kNoText) items.push_back(slot);
    }
    if (!dense_) {
        std::sort(items.begin(), items.end(), [](const Slot& a, const Slot& b) { return a.code < b.code; });
    }
    return items;
}

// ---- Building ----------------------------------------------------------------------------

uint32_t FrozenCatalogue::Store(const char* text, size_t length) {
    if (arena_.size() + length + 1 >= kNoText) throw std::bad_alloc();
    uint32_t offset = static_cast<uint32_t>(arena_.size());
    arena_.insert(arena_.end(), text, text + length + 1);
    return offset;
}

void FrozenCatalogue::Build(const Catalogue& loaded, const std::string& default_language) {
    Clear();
    try {
        // The arena holds every text once; reserved whole, so that it never moves and
        // the pointers to the descriptions stay good.
        size_t bytes = 0;
        for (const auto& language : loaded) {
            for (const auto& module : language.second) {
                bytes += module.second.description.size() + 1;
                if (module.second.codes == nullptr) continue;
                for (const auto& item : *module.second.codes) {
                    bytes += item.second.message_length + 1;
                    if (item.second.suggestion != nullptr) bytes += item.second.suggestion_length + 1;
                }
            }
        }
        arena_.reserve(bytes);
        std::vector<std::vector<std::vector<Slot>>> items;  // [language][module]
        for (const auto& language : loaded) {
            int language_id = language_index_.Add(language.first);
            languages_.push_back(Language{language.first, {}});
            items.emplace_back();
            for (const auto& module : language.second) {
                int id = modules_.Add(module.first);
                const std::string& text = module.second.description;
                const char* description = Text(Store(text.c_str(), std::strlen(text.c_str())));
                languages_.back().modules.push_back(Module{module.first, description, id});
                if (items.back().size() <= static_cast<size_t>(id)) items.back().resize(static_cast<size_t>(id) + 1);
                if (module.second.codes == nullptr) continue;
                std::vector<Slot>& slots = items.back()[static_cast<size_t>(id)];
                slots.reserve(module.second.codes->size());
                for (const auto& item : *module.second.codes) {
                    const ErrItem& entry = item.second;
                    uint32_t message = Store(entry.message, entry.message_length);
                    uint32_t suggestion =
                        entry.suggestion != nullptr ? Store(entry.suggestion, entry.suggestion_length) : kNoText;
                    slots.push_back(Slot{item.first, message, suggestion, static_cast<uint32_t>(language_id)});
                }
            }
        }
        size_t module_count = static_cast<size_t>(modules_.size());
        tables_.resize(languages_.size());
        for (size_t l = 0; l < languages_.size(); ++l) {
            items[l].resize(module_count);
            tables_[l].resize(module_count);
            for (size_t m = 0; m < module_count; ++m) tables_[l][m].Build(items[l][m]);
        }
        // Without a language: the default language's items, then each other language's
        // in ascending order, for the codes not answered yet.
        default_language_ = language_index_.Find(default_language.c_str());
        std::vector<size_t> order;
        if (default_language_ >= 0) order.push_back(static_cast<size_t>(default_language_));
        for (size_t l = 0; l < languages_.size(); ++l) {
            if (static_cast<int>(l) != default_language_) order.push_back(l);
        }
        any_language_.resize(module_count);
        for (size_t m = 0; m < module_count; ++m) {
            std::vector<Slot> merged;
            for (size_t l : order) merged.insert(merged.end(), items[l][m].begin(), items[l][m].end());
            std::stable_sort(merged.begin(), merged.end(), [](const Slot& a, const Slot& b) { return a.code < b.code; });
            merged.erase(std::unique(merged.begin(), merged.end(),
                                     [](const Slot& a, const Slot& b) { return a.code == b.code; }),
                         merged.end());
            any_language_[m].Build(merged);
        }
    } catch (...) {
        Clear();
        throw;
    }
}

void FrozenCatalogue::Clear() {
    std::vector<char>().swap(arena_);
    modules_.Clear();
    language_index_.Clear();
    std::vector<Language>().swap(languages_);
    std::vector<std::vector<CodeTable>>().swap(tables_);
    std::vector<CodeTable>().swap(any_language_);
    default_language_ = -1;
}

// ---- Lookups ------------------------------------------------------------------------------

bool FrozenCatalogue::Answer(const Slot* slot, const char** msg, const char** sug) const {
    if (slot == nullptr) return false;
    if (msg != nullptr) *msg = Text(slot->message);
    if (sug != nullptr) *sug = Text(slot->suggestion);
    return true;
}

bool FrozenCatalogue::Find(const char* lang, const char* mod_name, uint32_t code, const char** msg,
                           const char** sug) const {
    int language = lang == nullptr ? default_language_ : language_index_.Find(lang);
    if (language < 0) return false;
    int module = modules_.Find(mod_name);
    if (module < 0) return false;
    return Answer(tables_[static_cast<size_t>(language)][static_cast<size_t>(module)].Find(code), msg, sug);
}

const std::string* FrozenCatalogue::FindAny(const char* mod_name, uint32_t code, const char** msg,
                                            const char** sug) const {
    int module = modules_.Find(mod_name);
    if (module < 0) return nullptr;
    const Slot* slot = any_language_[static_cast<size_t>(module)].Find(code);
    if (!Answer(slot, msg, sug)) return nullptr;
    return &languages_[slot->language].code;
}

const FrozenCatalogue::Language* FrozenCatalogue::FindLanguage(std::string_view code) const {
    auto found = std::lower_bound(languages_.begin(), languages_.end(), code,
                                  [](const Language& language, std::string_view c) { return language.code < c; });
    return found != languages_.end() && found->code == code ? &*found : nullptr;
}

std::vector<FrozenCatalogue::Item> FrozenCatalogue::Items(const Language& language, const Module& module) const {
    size_t l = static_cast<size_t>(&language - languages_.data());
    std::vector<Item> items;
    for (const Slot& slot : tables_[l][static_cast<size_t>(module.id)].Sorted()) {
        items.push_back(Item{slot.code, Text(slot.message), Text(slot.suggestion)});
    }
    return items;
}

}  // namespace qel
