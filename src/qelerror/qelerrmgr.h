// CQelError: the error catalogue (language table, default language, the store of
// languages, modules and codes, its description-file loader, start-up and release).
#ifndef QELERROR_QELERRMGR_H
#define QELERROR_QELERRMGR_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace qel {

struct ErrItem {
    uint32_t code;
    std::unique_ptr<char[]> message;     // never null
    std::unique_ptr<char[]> suggestion;  // null when the item has none
};

using CodeTable = std::map<uint32_t, ErrItem>;

struct ModErrInfo {
    std::string description;
    std::unique_ptr<CodeTable> codes;  // may be null: a module without codes
};

// std::less<> lets lookups search with the caller's text without building a string.
using ModuleMap = std::map<std::string, ModErrInfo, std::less<>>;
using Catalogue = std::map<std::string, ModuleMap, std::less<>>;

struct LangInfo {
    int32_t lang_id;
    std::string lang_code;
    const char* chinese_desc;  // GBK, static
};

struct LangInfoByCode {
    using is_transparent = void;
    bool operator()(const LangInfo& a, const LangInfo& b) const { return a.lang_code < b.lang_code; }
    bool operator()(const LangInfo& a, std::string_view b) const { return a.lang_code < b; }
    bool operator()(std::string_view a, const LangInfo& b) const { return a < b.lang_code; }
};

using LangTable = std::set<LangInfo, LangInfoByCode>;

class CQelError {
public:
    CQelError();
    ~CQelError();
    CQelError(const CQelError&) = delete;
    CQelError& operator=(const CQelError&) = delete;

    static CQelError& Instance();

    // Lookups; msg and sug may be null and are written only on success.
    bool GetErrInfoByLang(const char* lang, const char* mod_name, uint32_t code, const char** msg,
                          const char** sug) const;
    bool GetErrInfo(const char* mod_name, uint32_t code, const char** msg, const char** sug) const;

    int Initialize();
    void Uninitialize();
    int LoadAllModErrInfo(const std::string& dir);
    bool LoadModErrInfo(const std::string& path);
    void LoadSystemErrInfo();

    const std::string& DefaultLanguage() const { return default_lang; }
    // The row's Chinese description, or null when the code is not in the table.
    const char* ChineseDescription(const char* lang) const;

    bool IsInitialized() const { return initialized; }
    const Catalogue& Languages() const { return catalogue; }

private:
    void FillLangTable();
    void ChooseDefaultLanguage(uint16_t system_lang_id);

    bool initialized = false;
    std::string default_lang;
    LangTable lang_table;
    Catalogue catalogue;
};

}  // namespace qel

#endif
