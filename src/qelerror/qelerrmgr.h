// CQelError: the error catalogue (language table, default language, the loader's store
// of languages, modules and codes, its description-file loader, start-up and release).
#ifndef QELERROR_QELERRMGR_H
#define QELERROR_QELERRMGR_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_module.h"
#include "description_files.h"
#include "frozen_catalogue.h"
#include "loaded_catalogue.h"
#include "support/immortal.h"
#include "support/inlining.h"
#include "text_store.h"

namespace qel {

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

// Why the loader refused a description file.
enum class LoadProblem {
    kEmptyName,      // level 1 "Input the file name is empty."
    kBadName,        // level 1 "The file name ... is not correct."
    kModuleThere,    // level 1 "This module(...) has been there."
    kNotWellFormed,  // level 3 "Loading the XML file ... is failed."
    kNoRoot,         // level 3 "Could not find "QelError"."
    kNoItems,        // level 5 "Could not find the "Item" of module."
    kTooLarge,       // level 3 "The XML file ... is larger than ... bytes.", then kNotWellFormed's
                     // record; `detail` is the limit in bytes
    kUnreadable,     // level 3 "Loading the XML file ... is failed.": the platform failed part way
};

// What the loader meets, for tools that report on description files. The catalogue
// loads the same way with or without one; rows and columns are TinyXML's (from 1).
class LoadObserver {
public:
    virtual ~LoadObserver() = default;
    // The scan passed over an entry (a sub-directory, or a file IsUnreadSystemFile names).
    virtual void EntryPassedOver(const std::string& /*name*/, bool /*is_directory*/) {}
    // The file's module was entered under its language; what follows reads its items.
    virtual void FileFiled(const std::string& /*path*/, const std::string& /*module*/,
                           const std::string& /*language*/) {}
    // `detail` is TinyXML's error text for kNotWellFormed, module and language otherwise.
    virtual void FileRejected(const std::string& /*path*/, LoadProblem /*problem*/, int /*row*/,
                              int /*column*/, const std::string& /*detail*/) {}
    virtual void ItemPassedOver(int /*row*/, int /*column*/, bool /*lacks_code*/) {}
    // An item read: `entered` is false when an earlier item of its code won.
    virtual void ItemRead(int /*row*/, int /*column*/, const char* /*code_text*/, uint32_t /*code*/,
                          const char* /*message*/, const char* /*suggestion*/, bool /*entered*/) {}
};

// Whether the compiled image of a folder serves a start here, and if not, why.
struct ImageVerdict {
    enum class Kind {
        kNoImage,  // the folder has none (a start writes no record)
        kMatches,  // a start answers from it
        kRefused,  // a start reads the files, and its record says why
    };
    Kind kind = Kind::kNoImage;
    std::string path;    // the image's, as records name it
    std::string why;     // kRefused: the file or the fact that differs
    std::string remedy;  // the command that makes it again ("qelerr compile --dir DIR")
    uint32_t builtin_rows = 0;  // kMatches: the built-in module's rows the start answers for
};

class CQelError {
public:
    CQelError();
    ~CQelError();
    CQelError(const CQelError&) = delete;
    CQelError& operator=(const CQelError&) = delete;

    // The process-wide instance (library_lifecycle.cpp, which destroys it at unload).
    static CQelError& Instance();
    // Whether `mod_name` names the built-in module, whose lookups take a path of their
    // own (its texts apart from the image); every lookup only reads.
    static bool IsBuiltinModule(const char* mod_name) { return IsSystemModule(mod_name); }

    // Lookups; msg and sug may be null and are written only on success.
    bool GetErrInfoByLang(const char* lang, const char* mod_name, uint32_t code, const char** msg,
                          const char** sug) const;
    QEL_ALWAYS_INLINE
    bool GetErrInfo(const char* mod_name, uint32_t code, const char** msg, const char** sug) const {
        if (!initialized) return false;
        const char* language = nullptr;
        if (IsSystemModule(mod_name)) return FindSystemErrInfo(code, msg, sug, &language);
        // Without asking which language answered: on a table read from memory, a load
        // that waits for the slot is a large share of the lookup.
        return frozen.image().FindAny(mod_name, code, msg, sug);
    }
    // The message (`kMessage`) or suggestion of a lookup without a language on the
    // catalogue's common path alone, which calls nothing: true with `text` (null on a
    // miss or an absent suggestion), or false where GetErrInfo must answer (the built-in
    // module, no start made, the image's rarer paths).
    template <bool kMessage>
    QEL_ALWAYS_INLINE
    bool QuickText(const char* mod_name, uint32_t code, const char*& text) const {
        if (!initialized || IsSystemModule(mod_name)) return false;
        bool stopped = false;
        const image::Slot* slot = frozen.image().QuickFindAny(mod_name, code, stopped);
        if (slot == nullptr) return !stopped;
        text = frozen.image().Text(kMessage ? slot->message : slot->suggestion);
        return true;
    }
    // GetErrInfo that also tells which language answered (null when none did).
    const char* FindErrInfo(const char* mod_name, uint32_t code, const char** msg, const char** sug) const {
        const char* language = nullptr;
        if (!initialized) return nullptr;
        if (IsSystemModule(mod_name)) return FindSystemErrInfo(code, msg, sug, &language) ? language : nullptr;
        return frozen.image().FindAny(mod_name, code, msg, sug, &language) ? language : nullptr;
    }

    // In a fork's child whose parent had another thread inside a start or a release:
    // the instance is made anew, not started, with the same default language and
    // settings; the old one is left as the fork found it, never freed (library_lifecycle.cpp).
    static void MakeAnewInForkChild();

    int Initialize();
    // Initialize with the description files of `dir` in place of the host's folder.
    int InitializeFrom(const std::string& dir);
    // A start from the files of `dir` that builds the image `qelerr compile` writes,
    // made for every default language (rows zh-cn and en-us of the built-in module, and
    // the "unknown" row's mark). A file changed within the clock's resolution before it
    // was read could change again unseen by its identity: then the start is released,
    // waits for the clock to pass, and loads again, a few times at most; `racy` names a
    // file still that new after the last (a time ahead of the clock), else is empty.
    int InitializeForImage(const std::string& dir, std::string& racy);
    void Uninitialize();
    int LoadAllModErrInfo(const std::string& dir);
    // The same, noting each file read with its identity, for an image of the start.
    int LoadAllModErrInfo(const std::string& dir, std::vector<ImageSources::File>* files);
    bool LoadModErrInfo(const std::string& path);

    const std::string& DefaultLanguage() const { return default_lang; }
    // The system language the default language and the built-in module's rows follow:
    // the platform's at load; a tool or test may choose another while not started.
    void ChooseSystemLanguage(uint16_t system_lang_id);
    uint16_t SystemLanguage() const { return system_lang_id_; }
    // The row's Chinese description, or null when the code is not in the table.
    const char* ChineseDescription(const char* lang) const;

    // What a start from `dir` would make of the folder's image, without starting: the
    // same checks in the same order, the image mapped and let go again.
    ImageVerdict JudgeImage(const std::string& dir) const;

    bool IsInitialized() const { return initialized; }
    // Whether a start may answer from the folder's compiled image (on by default); the
    // tools that judge the description files themselves turn it off.
    void SetImageUse(bool use) { use_image = use; }
    // Whether the start answered from the folder's compiled image.
    bool StartedFromImage() const { return frozen.IsMapped(); }
    void SetLoadObserver(LoadObserver* observer) { load_observer = observer; }
    // What the loader has loaded and a start has not frozen yet (empty after a start).
    const Catalogue& Loaded() const { return catalogue; }
    // What a start answers from, until the release (the built-in module's texts aside).
    const FrozenCatalogue& Frozen() const { return frozen; }
    // The items of language `l`'s module `m` of the frozen catalogue, by code, the
    // built-in module's with them.
    std::vector<FrozenCatalogue::Item> Items(uint32_t l, uint32_t m) const;

private:
    // Whether `mod_name` is "system", the built-in module's name, compared in place.
    static bool IsSystemModule(const char* mod_name) {
        const char* name = "system";
        if (mod_name == nullptr) return false;
        for (; *name != '\0'; ++name, ++mod_name) {
            if (*mod_name != *name) return false;
        }
        return *mod_name == '\0';
    }
    bool LoadModErrInfoOrThrow(const std::string& path);
    // Files of `dir` (none when null), then the built-in module; returns the file count.
    int Start(const std::string* dir, bool for_image = false);
    // Answers from the image in `dir` when it matches the folder and the running
    // system; false (with one record when an image is there) otherwise.
    bool StartFromImage(const std::string& dir, int& loaded);
    // Maps and checks `dir`'s image into `into`: true when it serves, else `into` empty
    // and `verdict` says why.
    bool OpenImage(const std::string& dir, FrozenCatalogue& into, ImageVerdict& verdict) const;
    void FillLangTable();
    void ChooseDefaultLanguage(uint16_t system_lang_id);
    // GetErrInfo of module "system": the default language, then the others in order,
    // each from its description file or the built-in texts.
    bool FindSystemErrInfo(uint32_t code, const char** msg, const char** sug, const char** language) const;

    bool initialized = false;
    uint16_t system_lang_id_ = 0x0409;
    std::string default_lang;
    LangTable lang_table;
    LoaderPages loader_pages;  // the memory of `catalogue`'s codes and texts
    Catalogue catalogue;       // the loader's store, until a start freezes it
    TextStore loaded_texts{&loader_pages};  // the texts of `catalogue`
    // The text of the file being loaded. One buffer for all the files of a start: a
    // buffer per file would take fresh pages each time, the loader's store having
    // filled the space the last one left.
    std::string loader_text;
    FrozenCatalogue frozen;   // the lookups' form, built at the end of a start
    BuiltinModule builtin;    // the built-in module's languages and texts
    LoadObserver* load_observer = nullptr;
    bool use_image = true;
};

// The process-wide instance's storage, made at load time and destroyed at unload by
// library_lifecycle.cpp; seen here so that an export reaches it without a call.
extern Immortal<CQelError> catalogue_instance;
inline CQelError& CQelError::Instance() { return catalogue_instance.get(); }

// The name of the compiled image in a description-file folder; the scan never loads it.
extern const char kImageFileName[];

}  // namespace qel

#endif
