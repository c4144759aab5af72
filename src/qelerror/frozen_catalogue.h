// The catalogue as a start leaves it, built once at the end of the start and read by
// every lookup until the release: texts in one arena addressed by 32-bit offsets,
// module and language names numbered once (open-addressing name indexes), and per
// language and module a code table that is a direct array where the codes are dense
// and an open-addressing hash where they are sparse. The answer of the lookups without
// a language (the default language first, then the others in ascending order) is
// computed here once per module and code. A hit reads the name index and one slot; no
// lookup allocates, locks or writes.
#ifndef QELERROR_FROZEN_CATALOGUE_H
#define QELERROR_FROZEN_CATALOGUE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct ModErrInfo;
using ModuleMap = std::map<std::string, ModErrInfo, std::less<>>;
using Catalogue = std::map<std::string, ModuleMap, std::less<>>;

// Names to dense numbers, found by their NUL-terminated text in one probe mostly.
class NameIndex {
public:
    // The number of `name`, given it anew when it has none.
    int Add(std::string_view name);
    // The number of `name`, or -1.
    int Find(const char* name) const;
    const std::string& Name(int id) const { return names_[static_cast<size_t>(id)]; }
    int size() const { return static_cast<int>(names_.size()); }
    void Clear();

private:
    struct Slot {
        uint32_t hash;
        int32_t id;  // -1: empty
    };
    void Rehash(size_t capacity);

    std::vector<Slot> slots_;  // a power of two, at most half full
    std::vector<std::string> names_;
};

class FrozenCatalogue {
public:
    struct Item {
        uint32_t code;
        const char* message;
        const char* suggestion;  // null when the item has none
    };
    struct Module {
        std::string name;
        const char* description;
        int id;  // in the module index
    };
    struct Language {
        std::string code;
        std::vector<Module> modules;  // ascending byte order of the names
    };

    // Builds from what the loader loaded; `default_language` answers first in the
    // lookups without a language. Throws std::bad_alloc, leaving it empty.
    void Build(const Catalogue& loaded, const std::string& default_language);
    void Clear();

    // A lookup in one language (`lang` null: the default language).
    bool Find(const char* lang, const char* mod_name, uint32_t code, const char** msg, const char** sug) const;
    // A lookup in the default language, then in the others in ascending order; the
    // language that answered, or null.
    const std::string* FindAny(const char* mod_name, uint32_t code, const char** msg, const char** sug) const;

    // Ascending byte order of the codes.
    const std::vector<Language>& languages() const { return languages_; }
    const Language* FindLanguage(std::string_view code) const;
    // A module's items in ascending code order (for tools; it allocates).
    std::vector<Item> Items(const Language& language, const Module& module) const;

private:
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;
    struct Slot {
        uint32_t code;
        uint32_t message;     // kNoText: an empty slot
        uint32_t suggestion;  // kNoText: none
        uint32_t language;    // the language that holds it
    };
    class CodeTable {
    public:
        // `items` ascending by code, each code once.
        void Build(const std::vector<Slot>& items);
        const Slot* Find(uint32_t code) const {
            if (dense_) {
                uint32_t at = code - base_;  // below base_ wraps past the end
                if (at >= slots_.size()) return nullptr;
                const Slot& slot = slots_[at];
                return slot.message != kNoText ? &slot : nullptr;
            }
            for (uint32_t at = Hash(code) & mask_;; at = (at + 1) & mask_) {
                const Slot& slot = slots_[at];
                if (slot.message == kNoText) return nullptr;
                if (slot.code == code) return &slot;
            }
        }
        std::vector<Slot> Sorted() const;

    private:
        static uint32_t Hash(uint32_t code) { return (code * 0x9E3779B1u) >> 7; }
        std::vector<Slot> slots_;
        uint32_t base_ = 0;
        uint32_t mask_ = 0;
        bool dense_ = true;
    };

    uint32_t Store(const char* text, size_t length);
    const char* Text(uint32_t offset) const { return offset == kNoText ? nullptr : arena_.data() + offset; }
    bool Answer(const Slot* slot, const char** msg, const char** sug) const;

    std::vector<char> arena_;
    NameIndex modules_;
    NameIndex language_index_;       // numbers in the order of languages_
    std::vector<Language> languages_;
    std::vector<std::vector<CodeTable>> tables_;  // [language][module]
    std::vector<CodeTable> any_language_;         // [module]: the lookup without a language
    int default_language_ = -1;
};

}  // namespace qel

#endif
