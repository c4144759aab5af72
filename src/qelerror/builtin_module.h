// The built-in "system" module: per language, the running system's own error texts.
// A start only enters the module (its description) in the languages no description
// file provides it for; each language's texts are formatted when a lookup first asks
// for them, once, and stay at the same addresses until the release.
#ifndef QELERROR_BUILTIN_MODULE_H
#define QELERROR_BUILTIN_MODULE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "loaded_catalogue.h"

namespace qel {

class BuiltinModule {
public:
    // The rows a start may enter; bit i of a row mask is row i.
    static constexpr uint32_t kRowCount = 3;
    static constexpr uint32_t kAllRows = (1u << kRowCount) - 1;

    BuiltinModule() = default;
    ~BuiltinModule() { Clear(); }
    BuiltinModule(const BuiltinModule&) = delete;
    BuiltinModule& operator=(const BuiltinModule&) = delete;

    // The rows any system builds (zh-cn and en-us), and the row of the user's default
    // language ("unknown"), which only a system of neither language builds.
    static constexpr uint32_t kAlwaysRows = 3;
    static constexpr uint32_t kUnknownRow = 2;

    // Enters module "system" in every language of `rows` whose description file has
    // not, and answers for those; returns their row mask. Out of memory, a row stays out.
    uint32_t Enter(Catalogue& catalogue, uint32_t rows);
    // Answers for the rows of `mask`, which a start from an image found entered.
    void Answer(uint32_t mask) { rows_ = mask & kAllRows; }
    // The rows a system of this default language identifier enters, before description
    // files take any.
    static uint32_t RowsOfSystem(uint16_t system_lang_id);
    static const char* LanguageOf(uint32_t row);
    static const char* DescriptionOf(uint32_t row);

    // Whether the built-in module answers for `lang`; on a hit, `msg` (and `sug`, none)
    // may be null and are written only then. Never throws: out of memory it misses, and
    // the next lookup tries again.
    bool Answers(const char* lang) const { return RowOf(lang) >= 0; }
    bool Find(const char* lang, uint32_t code, const char** msg, const char** sug) const;
    // Every text of `lang`'s row, by code (empty when the row is not answered for).
    std::vector<ErrItem> Items(const char* lang) const;

    // Lets the texts go; lookups must have ended.
    void Clear();

private:
    struct Texts;
    int RowOf(const char* lang) const;
    // The row's texts, formatted by the first caller; null out of memory.
    const Texts* TextsOf(int row) const;

    uint32_t rows_ = 0;
    mutable std::atomic<Texts*> texts_[kRowCount] = {};
};

}  // namespace qel

#endif
