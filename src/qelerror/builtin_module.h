// The built-in "system" module: per language, the running system's own error texts.
// A start enters the module (its description) in the languages no description file
// provides it for and formats their texts then, in the locale of the start (the
// user's language as the start finds it), so that a later change of the host's
// locale changes none of them and a lookup only reads; they stay at the same
// addresses until the release.
#ifndef QELERROR_BUILTIN_MODULE_H
#define QELERROR_BUILTIN_MODULE_H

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
    // not, and answers for those with their texts formatted now; returns their row
    // mask. Out of memory, a row stays out, or answers without texts.
    uint32_t Enter(Catalogue& catalogue, uint32_t rows);
    // Answers for the rows of `mask`, which a start from an image found entered, with
    // their texts formatted now.
    void Answer(uint32_t mask);
    // The rows a system of this default language identifier enters, before description
    // files take any.
    static uint32_t RowsOfSystem(uint16_t system_lang_id);
    static const char* LanguageOf(uint32_t row);
    static const char* DescriptionOf(uint32_t row);

    // Whether the built-in module answers for `lang`; on a hit, `msg` (and `sug`, none)
    // may be null and are written only then. Only reads: never allocates nor throws.
    bool Answers(const char* lang) const { return RowOf(lang) >= 0; }
    bool Find(const char* lang, uint32_t code, const char** msg, const char** sug) const;
    // Every text of `lang`'s row, by code (empty when the row is not answered for).
    std::vector<ErrItem> Items(const char* lang) const;

    // Lets the texts go; lookups must have ended.
    void Clear();

private:
    struct Texts;
    int RowOf(const char* lang) const;
    // Formats the texts of every answered row (none are formatted yet); a row that runs
    // out of memory answers without texts.
    void FormatTexts();

    uint32_t rows_ = 0;
    Texts* texts_[kRowCount] = {};  // owned; null: no texts
};

}  // namespace qel

#endif
