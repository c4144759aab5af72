// The catalogue's exports: start and stop by reference count, lookups, languages and
// the two lists. Each export checks its arguments in order, asks CQelError and turns
// every miss (and anything thrown) into "" or 0.
#include "qelerror.h"

#include <cstring>
#include <string>

#include "support/inlining.h"
#include "support/qlog.h"
#include "export_boundary.h"
#include "qelerrmgr.h"
#include "start_count.h"

using qel::AtBoundary;
using qel::AtReadingBoundary;
using qel::CQelError;
using qel::kEmptyText;

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : kEmptyText; }

// Whether a lookup's `argument` is null; then writes its record. A macro, so that the
// record carries the call site's line, and its format names the argument
// ("The input parameter @lang is null."): hosts group records by their format.
#define IS_NULL_ARGUMENT(argument, function, format) ((argument) == nullptr && (QLOG(4, (function), format), true))

// The message (`kMessage`) or suggestion of a lookup in the default language (`lang`
// null) or in `lang`; "" on a miss. Inline in each export, so that a lookup is one path
// from the export to the catalogue's table.
template <bool kMessage>
inline const char* LookUpText(const char* lang, const char* mod_name, uint32_t code) {
    const char* text = nullptr;
    const char** msg = kMessage ? &text : nullptr;
    const char** sug = kMessage ? nullptr : &text;
    const CQelError& catalogue = CQelError::Instance();
    bool found = lang == nullptr ? catalogue.GetErrInfo(mod_name, code, msg, sug)
                                 : catalogue.GetErrInfoByLang(lang, mod_name, code, msg, sug);
    return found ? OrEmpty(text) : kEmptyText;
}

// Whether a lookup of `mod_name`, its other arguments given, only reads the catalogue's
// image: a null argument writes its record, and the built-in module's texts lie apart.
bool OnlyReads(const char* mod_name) { return mod_name != nullptr && !CQelError::IsBuiltinModule(mod_name); }

// The lookups without a language, in two parts. The first answers most lookups: a
// module other than the built-in one, read from the catalogue on a path that calls
// nothing, throws nothing and leaves errno alone, so that it needs neither the
// boundary nor the register saves of a function that calls. Null where it stops: the
// export's whole path then runs, in a function of its own called last, which
// writes the null argument's record from the export's own lines.
template <bool kMessage>
QEL_ALWAYS_INLINE inline const char* QuickLookUp(const char* mod_name, uint32_t code) {
    const char* text = nullptr;
    if (mod_name == nullptr || !CQelError::Instance().QuickText<kMessage>(mod_name, code, text)) return nullptr;
    return OrEmpty(text);
}

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------------

extern "C" QELERR_API int QELERR_CALL QelErr_Init(void) {
    return AtBoundary(0, [] {
        QLOG_ROUTINE(3, "QelErr_Init", "The qelerror module initialization.");
        // A start that ran out of memory keeps what it loaded and can be released.
        return qel::CountStart([] { return CQelError::Instance().Initialize(); });
    });
}

extern "C" QELERR_API void QELERR_CALL QelErr_Uninit(void) {
    AtBoundary(0, [] {
        QLOG_ROUTINE(3, "QelErr_Uninit", "The qelerror module release.");
        qel::CountRelease([] { CQelError::Instance().Uninitialize(); });
        return 0;
    });
}

// ---- Lookups ---------------------------------------------------------------------------

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetErrorMessage(const char* mod_name, uint32_t code) {
    if (const char* text = QuickLookUp<true>(mod_name, code)) return text;
    return [](const char* name, uint32_t number) QEL_NOINLINE {
        return AtReadingBoundary(OnlyReads(name), kEmptyText, [&] {
            if (IS_NULL_ARGUMENT(name, "QelErr_GetErrorMessage", "The input parameter @mod_name is null.")) {
                return kEmptyText;
            }
            return LookUpText<true>(nullptr, name, number);
        });
    }(mod_name, code);
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetErrorSuggestion(const char* mod_name, uint32_t code) {
    if (const char* text = QuickLookUp<false>(mod_name, code)) return text;
    return [](const char* name, uint32_t number) QEL_NOINLINE {
        return AtReadingBoundary(OnlyReads(name), kEmptyText, [&] {
            if (IS_NULL_ARGUMENT(name, "QelErr_GetErrorSuggestion", "The input parameter @mod_name is null.")) {
                return kEmptyText;
            }
            return LookUpText<false>(nullptr, name, number);
        });
    }(mod_name, code);
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetErrorMessageEx(const char* lang,
                                                                      const char* mod_name,
                                                                      uint32_t code) {
    return AtReadingBoundary(lang != nullptr && OnlyReads(mod_name), kEmptyText, [&] {
        if (IS_NULL_ARGUMENT(lang, "QelErr_GetErrorMessageEx", "The input parameter @lang is null.") ||
            IS_NULL_ARGUMENT(mod_name, "QelErr_GetErrorMessageEx", "The input parameter @mod_name is null.")) {
            return kEmptyText;
        }
        return LookUpText<true>(lang, mod_name, code);
    });
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetErrorSuggestionEx(const char* lang,
                                                                         const char* mod_name,
                                                                         uint32_t code) {
    return AtReadingBoundary(lang != nullptr && OnlyReads(mod_name), kEmptyText, [&] {
        if (IS_NULL_ARGUMENT(lang, "QelErr_GetErrorSuggestionEx", "The input parameter @lang is null.") ||
            IS_NULL_ARGUMENT(mod_name, "QelErr_GetErrorSuggestionEx", "The input parameter @mod_name is null.")) {
            return kEmptyText;
        }
        return LookUpText<false>(lang, mod_name, code);
    });
}

extern "C" QELERR_API int QELERR_CALL QelErr_GetErrorInfo(const char* lang, const char* mod_name,
                                                         uint32_t code, const char** msg,
                                                         const char** sug) {
    bool only_reads = lang != nullptr && OnlyReads(mod_name) && msg != nullptr && sug != nullptr;
    return AtReadingBoundary(only_reads, 0, [&] {
        const char* function = "QelErr_GetErrorInfo";
        if (IS_NULL_ARGUMENT(lang, function, "The input parameter @lang is null.") ||
            IS_NULL_ARGUMENT(mod_name, function, "The input parameter @mod_name is null.") ||
            IS_NULL_ARGUMENT(msg, function, "The input parameter @msg is null.") ||
            IS_NULL_ARGUMENT(sug, function, "The input parameter @sug is null.")) {
            return 0;
        }
        const char* found_msg = nullptr;
        const char* found_sug = nullptr;
        if (!CQelError::Instance().GetErrInfoByLang(lang, mod_name, code, &found_msg, &found_sug)) return 0;
        *msg = OrEmpty(found_msg);
        *sug = OrEmpty(found_sug);
        return 1;
    });
}

// ---- Languages -------------------------------------------------------------------------

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetDefaultLanguage(void) {
    return AtBoundary(kEmptyText, [] { return CQelError::Instance().DefaultLanguage().c_str(); });
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetChineseDescOfLang(const char* lang) {
    return AtBoundary(kEmptyText, [&] {
        if (lang == nullptr) return kEmptyText;
        const char* description = CQelError::Instance().ChineseDescription(lang);
        return description != nullptr ? description : lang;
    });
}

// ---- Lists -----------------------------------------------------------------------------

namespace {

// Measures (buff null) or copies whole entries 0 to `entries` - 1; `entry_size` and
// `write_entry` give each entry's size and bytes. Returns the number of entries
// measured or copied.
template <typename SizeOf, typename Write>
int MeasureOrCopy(uint32_t entries, char* buff, int* buff_len, SizeOf entry_size, Write write_entry) {
    int count = 0;
    if (buff == nullptr) {
        long long total = 0;
        for (uint32_t entry = 0; entry < entries; ++entry) {
            total += entry_size(entry);
            ++count;
        }
        *buff_len = total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
        return count;
    }
    long long total = 0;
    char* position = buff;
    for (uint32_t entry = 0; entry < entries; ++entry) {
        long long size = entry_size(entry);
        total += size;
        if (*buff_len < total) break;
        write_entry(entry, position);
        position += size;
        ++count;
    }
    return count;
}

}  // namespace

extern "C" QELERR_API int QELERR_CALL QelErr_GetLanguageList(char* buff, int* buff_len) {
    return AtBoundary(0, [&] {
        if (buff_len == nullptr) {
            QLOG(5, "QelErr_GetLanguageList", "The output parameter @buff_len is null.");
            return 0;
        }
        if (buff != nullptr && *buff_len <= 0) {
            QLOG(5, "QelErr_GetLanguageList", "The input parameter @buff_len=%d is less than zero.", *buff_len);
            return 0;
        }
        const CQelError& catalogue = CQelError::Instance();
        const qel::CatalogueImage& image = catalogue.Frozen().image();
        if (!catalogue.IsInitialized() || image.LanguageCount() == 0) {
            *buff_len = 0;
            return 0;
        }
        return MeasureOrCopy(
            image.LanguageCount(), buff, buff_len,
            [&](uint32_t l) { return static_cast<long long>(image.Language(l).length) + 1; },
            [&](uint32_t l, char* out) {
                qel::CatalogueImage::Name code = image.Language(l);
                std::memcpy(out, code.text, code.length + 1);
            });
    });
}

extern "C" QELERR_API int QELERR_CALL QelErr_GetModuleList(const char* lang, char* buff, int* buff_len) {
    return AtBoundary(0, [&] {
        if (lang == nullptr || buff_len == nullptr) {
            QLOG(5, "QelErr_GetModuleList", "The input parameter @lang or @buff_len is null.");
            return 0;
        }
        if (buff != nullptr && *buff_len <= 0) {
            QLOG(5, "QelErr_GetModuleList", "The input parameter @buff_len=%d is less than zero.", *buff_len);
            return 0;
        }
        const CQelError& catalogue = CQelError::Instance();
        const qel::CatalogueImage& image = catalogue.Frozen().image();
        int language = catalogue.IsInitialized() ? image.FindLanguage(lang, std::strlen(lang)) : -1;
        if (language < 0 || image.ModuleCount(static_cast<uint32_t>(language)) == 0) {
            if (buff != nullptr) {
                buff[0] = '\0';
            } else {
                *buff_len = 0;
            }
            return 0;
        }
        uint32_t l = static_cast<uint32_t>(language);
        return MeasureOrCopy(
            image.ModuleCount(l), buff, buff_len,
            [&](uint32_t m) {
                return static_cast<long long>(image.ModuleName(l, m).length + std::strlen(image.ModuleDescription(l, m))) + 2;
            },
            [&](uint32_t m, char* out) {
                qel::CatalogueImage::Name name = image.ModuleName(l, m);
                const char* description = image.ModuleDescription(l, m);
                size_t length = std::strlen(description);
                std::memcpy(out, name.text, name.length);
                out[name.length] = '|';
                std::memcpy(out + name.length + 1, description, length + 1);
            });
    });
}
