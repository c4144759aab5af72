// CQelError itself: the process-wide instance, the language table, the default
// language and the lookups.
#include "qelerrmgr.h"

#include "support/immortal.h"
#include "support/platform.h"

namespace qel {

namespace {

// Never destroyed by exit handlers; destroyed at unload.
Immortal<CQelError> catalogue_singleton;

struct LangRow {
    int32_t lang_id;
    const char* lang_code;
    const char* chinese_desc;  // GBK
};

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

CQelError& CQelError::Instance() { return catalogue_singleton.get(); }
void CQelError::DestroyInstance() { catalogue_singleton.Destroy(); }

CQelError::CQelError() {
    FillLangTable();
    ChooseDefaultLanguage(platform::SystemDefaultLangId());
}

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

const char* CQelError::ChineseDescription(const char* lang) const {
    auto row = lang_table.find(std::string_view(lang));
    return row == lang_table.end() ? nullptr : row->chinese_desc;
}

// ---- Lookups ------------------------------------------------------------------

bool CQelError::GetErrInfoByLang(const char* lang, const char* mod_name, uint32_t code,
                                 const char** msg, const char** sug) const {
    return initialized && frozen.image().Find(lang, mod_name, code, msg, sug);
}

bool CQelError::GetErrInfo(const char* mod_name, uint32_t code, const char** msg,
                           const char** sug) const {
    return initialized && frozen.image().FindAny(mod_name, code, msg, sug);
}

const char* CQelError::FindErrInfo(const char* mod_name, uint32_t code, const char** msg,
                                   const char** sug) const {
    const char* language = nullptr;
    return initialized && frozen.image().FindAny(mod_name, code, msg, sug, &language) ? language : nullptr;
}

}  // namespace qel
