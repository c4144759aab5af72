// CQelError itself: the language table, the default language and the lookups (the
// process-wide instance lives with the life cycle).
#include "qelerrmgr.h"

#include <cstring>

#include "support/platform.h"

namespace qel {

namespace {

struct LangRow {
    int32_t lang_id;
    const char* lang_code;
    const char* chinese_desc;  // GBK
};

// The low ten bits of an id are the primary language and the bits above them the regional variant:
// 0x0804 and 0x0C04 both give 0x04, 0x0409 and 0x0809 both give 0x09. ChooseDefaultLanguage relies
// on this when no row matches exactly.
const LangRow kLangRows[] = {
    {0x0804, "zh-cn", "\xd6\xd0\xce\xc4\xa3\xa8\xbc\xf2\xcc\xe5\xa3\xac\xd6\xd0\xb9\xfa\xa3\xa9"},
    {0x0404, "zh-tw", "\xd6\xd0\xce\xc4\xa3\xa8\xb7\xb1\xcc\xe5\xa3\xac\xcc\xa8\xcd\xe5\xa3\xa9"},
    {0x0C04, "zh-hk", "\xd6\xd0\xce\xc4\xa3\xa8\xb7\xb1\xcc\xe5\xa3\xac\xcf\xe3\xb8\xdb\xa3\xa9"},
    {0x1004, "zh-sg", "\xd6\xd0\xce\xc4\xa3\xa8\xd0\xc2\xbc\xd3\xc6\xc2\xa3\xa9"},
    {0x1404, "zh-mo", "\xd6\xd0\xce\xc4\xa3\xa8\xb0\xc4\xc3\xc5\xa3\xa9"},
    {0x0409, "en-us", "\xd3\xa2\xd3\xef\xa3\xa8\xc3\xc0\xb9\xfa\xa3\xa9"},
    {0x0809, "en-gb", "\xd3\xa2\xd3\xef\xa3\xa8\xd3\xa2\xb9\xfa\xa3\xa9"},
    {0x1009, "en-ca", "\xd3\xa2\xd3\xef\xa3\xa8\xbc\xd3\xc4\xc3\xb4\xf3\xa3\xa9"},
    {0x0C09, "en-au", "\xd3\xa2\xd3\xef\xa3\xa8\xb0\xc4\xb4\xf3\xc0\xfb\xd1\xc7\xa3\xa9"},
    {0x1809, "en-ie", "\xd3\xa2\xd3\xef\xa3\xa8\xb0\xae\xb6\xfb\xc0\xbc\xa3\xa9"},
};

}  // namespace

// The table is filled first because choosing the default language searches it.
CQelError::CQelError() {
    FillLangTable();
    ChooseSystemLanguage(platform::SystemDefaultLangId());
}

// Has an effect only before initialization; afterwards both the stored system id and the default
// language stay as they are.
void CQelError::ChooseSystemLanguage(uint16_t system_lang_id) {
    if (initialized) return;
    system_lang_id_ = system_lang_id;
    ChooseDefaultLanguage(system_lang_id);
}

// An exception that left a destructor would end the process, so whatever Uninitialize throws is
// dropped here.
CQelError::~CQelError() {
    try {
        Uninitialize();
    } catch (...) {
    }
}

// ---- Language table and default language -------------------------------------

void CQelError::FillLangTable() {
    for (const LangRow& row : kLangRows) {
        lang_table.insert(LangInfo{row.lang_id, row.lang_code, row.chinese_desc});
    }
}

// An exact match wins, so 0x0C04 gives "zh-hk". Otherwise the primary language decides: 0x2009 has
// no row, but 0x2009 & 0x3FF is 0x09, which gives "en-us"; 0x0407 leaves 0x07 and gives "unknown".
void CQelError::ChooseDefaultLanguage(uint16_t system_lang_id) {
    for (const LangInfo& info : lang_table) {
        if (static_cast<uint16_t>(info.lang_id) == system_lang_id) {
            default_lang = info.lang_code;
            return;
        }
    }
    switch (system_lang_id & 0x3FF) {
        case 0x04: default_lang = "zh-cn"; break;
        case 0x09: default_lang = "en-us"; break;
        default: default_lang = "unknown"; break;
    }
}

// Null for a language without a row. `lang` itself must not be null, since the string_view is
// built by reading up to its terminator.
const char* CQelError::ChineseDescription(const char* lang) const {
    auto row = lang_table.find(std::string_view(lang));
    return row == lang_table.end() ? nullptr : row->chinese_desc;
}

// ---- Lookups ------------------------------------------------------------------

bool CQelError::GetErrInfoByLang(const char* lang, const char* mod_name, uint32_t code,
                                 const char** msg, const char** sug) const {
    // On this path `msg` and `sug` are left untouched.
    if (!initialized) return false;
    // A null `lang` stands for the default language here. Once the built-in table answers for a
    // language its result is final: a code it lacks is not looked up in the image.
    if (IsSystemModule(mod_name) && builtin.Answers(lang != nullptr ? lang : default_lang.c_str())) {
        return builtin.Find(lang != nullptr ? lang : default_lang.c_str(), code, msg, sug);
    }
    return frozen.image().Find(lang, mod_name, code, msg, sug);
}

// Asks the default language first, then the image's others in index order: with three languages
// and the default at index 1, the order is 1, 0, 2. `*language` is set only when a text is found.
bool CQelError::FindSystemErrInfo(uint32_t code, const char** msg, const char** sug, const char** language) const {
    const CatalogueImage& image = frozen.image();
    if (!image.IsOpen()) return false;
    int preferred = image.FindLanguage(default_lang.c_str(), default_lang.size());
    auto ask = [&](uint32_t l) {
        const char* lang = image.Language(l).text;
        bool found = builtin.Answers(lang) ? builtin.Find(lang, code, msg, sug)
                                           : image.Find(lang, "system", code, msg, sug);
        if (found) *language = lang;
        return found;
    };
    if (preferred >= 0 && ask(static_cast<uint32_t>(preferred))) return true;
    for (uint32_t l = 0; l < image.LanguageCount(); ++l) {
        // When the default language is not in the image, `preferred` is negative and equals no
        // index, so no language is skipped.
        if (static_cast<int>(l) != preferred && ask(l)) return true;
    }
    return false;
}

// Picks between built-in table and image by the same test as GetErrInfoByLang, so that a listing
// agrees with the lookups.
std::vector<FrozenCatalogue::Item> CQelError::Items(uint32_t l, uint32_t m) const {
    const CatalogueImage& image = frozen.image();
    const char* lang = image.Language(l).text;
    if (!builtin.Answers(lang) || !IsSystemModule(image.ModuleName(l, m).text)) return image.Items(l, m);
    std::vector<FrozenCatalogue::Item> items;
    for (const ErrItem& item : builtin.Items(lang)) items.push_back(FrozenCatalogue::Item{item.code, item.message, item.suggestion});
    return items;
}

}  // namespace qel
