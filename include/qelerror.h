/*
 * qelerror: error catalogue and component error tracking.
 *
 * Catalogue: texts are looked up by module name and numeric code, in the default
 * language (with fallback to the other loaded languages) or in one named language.
 * They come from description files <module>.<language>.xml in the folder "qelerror"
 * beside the host executable (or the folder the host names: QelErr_SetCatalogueDir,
 * QELERROR_CATALOGUE_DIR), plus the built-in module "system" of the platform's own
 * error texts. Returned texts belong to the library and stay valid until the
 * last QelErr_Uninit; no text-returning function returns NULL.
 *
 * Component error tracking: a thread binds itself to a business identifier; the
 * components report errors against it; the library keeps one XML document per
 * business (newest error first, one entry per component) and hands it back as XML
 * text or as a _COMERRSTACK_ record. Results: 0 success, 1 bad argument, 2 out of
 * memory, 3 buffer too small, 5 document lacks a needed part, 6 the calling thread
 * has no business identifier, 7 the identifier is not known, 8 identifier mismatch,
 * -1 a platform service failed; the configuration calls also 9 the library is
 * started, 10 an encoding the platform does not know (QelErr_ResultText names each).
 *
 * Texts passed in for component names and error texts, and those returned in
 * _COMERRSTACK_, are in the callers' encoding: GBK (code page 936) unless the host
 * names another (QelErr_SetCallerEncoding; on Linux also QELERROR_CALLER_ENCODING or
 * the codeset of the locale the host set, see QelErr_SetCallerEncoding); the XML
 * documents hold UTF-8.
 *
 * Threads: the catalogue takes no lock. Lookups, lists and language calls may run on
 * many threads at once, but never while QelErr_Init starts or the last QelErr_Uninit
 * stops the catalogue, and QelErr_Init/QelErr_Uninit never at the same time. Tracking
 * calls may come from any thread at any time; the binding to a business is per thread.
 * No function throws; failures are results.
 *
 * Never end a thread that may be inside a library call with TerminateThread: it can
 * leave a lock of the tracker, or of the C runtime's heap, held for ever, and later
 * calls of other threads, for other businesses too, then wait for ever. Nothing can
 * make such an end safe (Windows documents TerminateThread as unsafe for this very
 * reason); let threads return.
 *
 * Compiles as C99 and as C++98 or later.
 */
#ifndef QELERROR_H
#define QELERROR_H

/* The version of this header and of the library it comes with (kept equal to the
 * build's project version by a test). */
#define QELERROR_VERSION_MAJOR 1
#define QELERROR_VERSION_MINOR 1
#define QELERROR_VERSION_PATCH 0
#define QELERROR_VERSION_STRING "1.1.0"

#include <stdarg.h>
#include <stdint.h>

#if defined(_WIN32)
#define QELERR_CALL __stdcall
#if defined(QELERROR_BUILDING)
/* The module-definition file names the exports, each under its plain name. */
#define QELERR_API
#else
#define QELERR_API __declspec(dllimport)
#endif
#else
#define QELERR_CALL
#if defined(QELERROR_BUILDING)
#define QELERR_API __attribute__((visibility("default")))
#else
#define QELERR_API
#endif
#endif

/* The recording functions take printf formats: GCC and clang check each call's
 * arguments against its format (-Wformat, in -Wall), and Microsoft's code analysis
 * (/analyze) does where its annotations are known (<sal.h>, which the C runtime's
 * headers bring). */
#if defined(__GNUC__) || defined(__clang__)
#define QELERR_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#else
#define QELERR_PRINTF_FORMAT(format_index, first_argument)
#endif
#if defined(_Printf_format_string_)
#define QELERR_FORMAT_STRING _Printf_format_string_
#else
#define QELERR_FORMAT_STRING
#endif

/* Result codes of component error tracking. */
#define QELERR_OK 0
#define QELERR_INVALID_ARGUMENT 1
#define QELERR_NO_MEMORY 2
#define QELERR_BUFFER_TOO_SMALL 3
#define QELERR_BAD_DOCUMENT 5
#define QELERR_NO_BUSINESS_ID 6
#define QELERR_UNKNOWN_BUSINESS_ID 7
#define QELERR_BUSINESS_ID_MISMATCH 8
#define QELERR_PLATFORM_FAILURE (-1)
/* Results of the configuration calls only (this library's own extensions, below). */
#define QELERR_STARTED 9      /* the library is started: the setting is for a later start */
#define QELERR_UNSUPPORTED 10 /* this platform does not know the encoding named */

#define QELERR_STACK_MAX_ENTRIES 10

/*
 * One error of an error stack; 336 bytes. Texts are NUL-terminated GBK; the library
 * cuts them to at most 31 and 255 bytes, never inside a character, and fills the rest
 * of each field with NUL. The timestamp of an error the library recorded (or took
 * from a record) is the time it was made from, also in the hour that the end of
 * summer time repeats.
 */
typedef struct _COMERRENTRY_ {
    char business_id[32]; /* offset 0 */
    char com_name[32];    /* offset 32 */
    int64_t timestamp;    /* offset 64: seconds since 1970-01-01 UTC; 0 when unknown */
    int32_t error_code;   /* offset 72 */
    char error_msg[256];  /* offset 76 */
    char reserved[4];     /* offset 332: not read; 0 when the library fills it */
} _COMERRENTRY_;

/*
 * Up to ten errors of one business, in document order (newest first for recorded
 * errors); 3368 bytes. The caller allocates it.
 *
 * Records outside the format: when SetComponentErrorStack is given a count above
 * 10, only the ten entries the record holds are read (the record is cut to ten).
 * A text field without a NUL in its bytes is read up to the end of the field and
 * never beyond it.
 */
typedef struct _COMERRSTACK_ {
    uint8_t count;        /* offset 0: valid entries, 0 to 10 */
    uint8_t reserved[7];  /* offset 1: not read; 0 when the library fills it */
    _COMERRENTRY_ entries[QELERR_STACK_MAX_ENTRIES]; /* offset 8 */
} _COMERRSTACK_;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lifecycle -------------------------------------------------------------- */

/* Starts the catalogue (reference-counted). The call that starts it loads every
 * description file and builds the "system" module, and returns the number of files
 * loaded; every other call returns 0. Must not overlap QelErr_Uninit or lookups.
 * A file nested deeper than 256 levels, with an element of more than 256 attributes,
 * or with bytes not valid in the encoding the parser reads it in (UTF-8 after a
 * byte-order mark or a declaration naming UTF-8 or no encoding) is not loaded. */
QELERR_API int QELERR_CALL QelErr_Init(void);

/* Counts down; the call that reaches 0 frees the catalogue and every text handed
 * out. Extra calls are absorbed. */
QELERR_API void QELERR_CALL QelErr_Uninit(void);

/* ---- Lookups (return "" when not found, never NULL) --------------------------- */

/* Message of (mod_name, code): default language first, then every other loaded
 * language in ascending order of its code. Codes compare as unsigned 32-bit. */
QELERR_API const char* QELERR_CALL QelErr_GetErrorMessage(const char* mod_name, uint32_t code);

/* Suggestion, decided by the same language as the message; "" when that item has none. */
QELERR_API const char* QELERR_CALL QelErr_GetErrorSuggestion(const char* mod_name, uint32_t code);

/* Message in language `lang` only (case-sensitive code such as "en-us"); no other
 * language is tried. */
QELERR_API const char* QELERR_CALL QelErr_GetErrorMessageEx(const char* lang, const char* mod_name,
                                                            uint32_t code);

/* Suggestion in language `lang` only. */
QELERR_API const char* QELERR_CALL QelErr_GetErrorSuggestionEx(const char* lang, const char* mod_name,
                                                               uint32_t code);

/* Both texts in language `lang`. Returns 1 and sets *msg and *sug (never NULL, ""
 * for a missing suggestion), or 0 with *msg and *sug untouched. */
QELERR_API int QELERR_CALL QelErr_GetErrorInfo(const char* lang, const char* mod_name, uint32_t code,
                                               const char** msg, const char** sug);

/* ---- Languages -------------------------------------------------------------- */

/* The default language code, chosen from the system language at load; the text is
 * the library's and stays the same until unload. Works before QelErr_Init. */
QELERR_API const char* QELERR_CALL QelErr_GetDefaultLanguage(void);

/* Chinese description (GBK, the library's text) of a code of the built-in language
 * table ("zh-cn", "en-us", ...); `lang` itself when the code is not in the table (case
 * matters); "" for NULL. Works in every state. */
QELERR_API const char* QELERR_CALL QelErr_GetChineseDescOfLang(const char* lang);

/* Loaded language codes, each followed by a NUL, back to back. With buff NULL:
 * *buff_len receives the size needed and the result is the number of entries. With a
 * buffer of *buff_len bytes (> 0): copies the whole entries that fit, returns how many,
 * and leaves *buff_len and the rest of the buffer as they were. 0 with *buff_len set to
 * 0 before the start; 0 for a NULL buff_len or a buffer with *buff_len <= 0. */
QELERR_API int QELERR_CALL QelErr_GetLanguageList(char* buff, int* buff_len);

/* Modules of `lang` as "name|description" entries, each followed by a NUL; the same
 * buffer protocol as QelErr_GetLanguageList. An unknown language (or before the start)
 * gives 0 and clears buff[0], or sets *buff_len to 0 for a size query. */
QELERR_API int QELERR_CALL QelErr_GetModuleList(const char* lang, char* buff, int* buff_len);

/* ---- Business identifiers ----------------------------------------------------- */

/* Writes a fresh 32-character upper-case hexadecimal identifier and its NUL into
 * biz_id (at least 33 bytes). 0, 1 for NULL, -1 when no GUID can be made. */
QELERR_API int QELERR_CALL QelErr_CreateBusinessID(char* biz_id);

/* Binds the calling thread to biz_id (1 to 63 bytes) and starts the business afresh
 * (errors recorded earlier under it are dropped). Results:
 *   0  bound and entered; with biz_id NULL, the thread is unbound;
 *   1  biz_id is empty or 64 bytes or longer: the thread is unbound;
 *   2  no memory to enter the business: nothing changed (the thread keeps the
 *      binding it had, the business is not entered, its earlier errors stay);
 *  -1  no thread block can be had: nothing changed. */
QELERR_API int QELERR_CALL QelErr_SetBusinessID(const char* biz_id);

/* Binds the calling thread to a business another thread started, without touching
 * its errors. Results 0, 1 and -1 as QelErr_SetBusinessID (it needs no memory). */
QELERR_API int QELERR_CALL QelErr_SetAsynBusinessID(const char* biz_id);

/* The calling thread's identifier ("" when unbound). Valid until the thread ends;
 * its text changes with the thread's binding. */
QELERR_API const char* QELERR_CALL QelErr_GetBusinessID(void);

/* ---- Recording ---------------------------------------------------------------- */

/* Records an error of component com_name against the thread's business; the text
 * is format expanded printf-style (cut after 1023 bytes). Name and text are in the
 * callers' encoding (GBK unless the host names another).
 * Replaces the component's earlier entry and puts the new one first. 0, 1, 2, 5,
 * 6, 7. Takes variable arguments, so it uses the C calling convention.
 * A business's report text never grows past 4 MiB (4,194,304 bytes), so that
 * QelErr_SetComponentErrorXml takes back whatever QelErr_GetComponentErrorXml gave:
 * a recording that would make it longer drops the business's oldest errors (the
 * last ones of its document) until it fits; an error that alone would not fit (a
 * component name of megabytes) is refused with 1 and nothing changes. */
QELERR_API int QelErr_SetComponentError(const char* com_name, int error_code, QELERR_FORMAT_STRING const char* format,
                                        ...) QELERR_PRINTF_FORMAT(3, 4);

/* Replaces the business's document with a whole document given as UTF-8 XML text
 * (checked first; a "SUCCESS" document stores nothing). 0, 1, 2, 5, 6, 7, 8.
 * Limits: a text longer than 4 MiB (4,194,304 bytes), or that the library would
 * print longer as report text (each element on its own line, indented, special
 * characters as entities), with elements nested deeper
 * than 256 levels, with an element of more than 256 attributes, or with bytes that
 * are not well-formed UTF-8 is refused as not well-formed (1) before it is parsed,
 * and nothing changes; so is one whose character references name no character
 * (a surrogate such as &#xD800;, or a number past &#x10FFFF;). */
QELERR_API int QELERR_CALL QelErr_SetComponentErrorXml(const char* error_msg);

/* Replaces the business's document with one built from the record (count 0 does
 * nothing). entries[0].business_id must equal the thread's identifier. 0, 1, 2, 6, 7, 8. */
QELERR_API int QELERR_CALL QelErr_SetComponentErrorStack(_COMERRSTACK_* stack);

/* Fills the record from the business's document (at most ten errors). 0, 1, 5, 6, 7. */
QELERR_API int QELERR_CALL QelErr_GetComponentErrorStack(_COMERRSTACK_* stack);

/* The business's document as printed XML text (UTF-8). *len receives the size needed
 * including the NUL. buff NULL with buff_len 0 is a size query. 0, 1 (len NULL),
 * 2 (no memory to print it; nothing written, *len untouched), 3 (too small; nothing
 * written), 6, 7. A business without errors gives 0, the empty text "" and *len 1. */
QELERR_API int QELERR_CALL QelErr_GetComponentErrorXml(char* buff, int buff_len, int* len);

/* ---- Reset, remove, clear (always 0) ------------------------------------------ */

/* Drops the business's errors; the business stays known and the thread bound. */
QELERR_API int QELERR_CALL QelErr_ResetComponentError(void);

/* Forgets the thread's business and unbinds the thread. */
QELERR_API int QELERR_CALL QelErr_RemoveComponentError(void);

/* Forgets every business of the process and unbinds the calling thread. */
QELERR_API int QELERR_CALL QelErr_ClearComponentError(void);

/* ---- Configuration: this library's own extensions ------------------------------
 *
 * A host sets the log sink, the catalogue folder and the encoding of its texts by
 * these calls, before its first QelErr_Init (or at any time where a call says so);
 * the environment settings are the fallback for hosts that cannot be changed. Each
 * call is safe from any thread, returns a result code (QelErr_ResultText names it)
 * and is exported like the others: the QelErr_ name in the standard call convention,
 * the C++ name below without the prefix. */

/* A host's log handler. It receives each record as a host's qlog_write does: the
 * level (1, 3, 4 or 5), the module ("qelerror"), the printf format (hosts may group
 * records by it) and the format's values as a va_list: the source file, the line and
 * the function of the "<%s(%d) - %s> " every format begins with, then the format's
 * own values; vsnprintf(buffer, size, format, values) gives the record's text. The
 * va_list is valid only during the call. */
typedef void(QELERR_CALL* QelErr_LogHandler)(void* context, int level, const char* module, const char* format,
                                             va_list values);

/* Sends every record from now on to handler(context, ...), from whatever thread
 * writes it (while the catalogue starts, inside the tracker's calls, in the library's
 * load and unload notifications). A handler set wins over a qlog_write of the process
 * (or qlog.dll beside the program), which wins over the built-in writer to standard
 * error. NULL returns to that default. Any time, from any thread; always 0. A handler
 * may call the library, also to write a record: records the handler's own calls write
 * reach it too, nested up to 8 deep on a thread, deeper ones go to the default. A
 * record that another thread is writing while the handler is changed may still reach
 * the handler set before: keep what `context` points to alive until no record can. */
QELERR_API int QELERR_CALL QelErr_SetLogHandler(QelErr_LogHandler handler, void* context);

/* The folder the next start reads its description files (and catalogue image) from,
 * in place of QELERROR_CATALOGUE_DIR and of "qelerror" beside the executable: a call
 * wins over the environment, which wins over the folder beside the executable. The
 * path is absolute (Linux "/..."; Windows "X:\..." or "\\server\...") in the
 * caller's narrow encoding (the ANSI code page on Windows). NULL returns to the
 * default. 0; 1 for an empty or relative path (nothing changes); 9 while the library
 * is started (or starting): stop it with the last QelErr_Uninit first; 2 no memory. */
QELERR_API int QELERR_CALL QelErr_SetCatalogueDir(const char* path);

/* The encoding of the texts callers pass and receive in tracking calls (component
 * names, error texts, the fields of _COMERRSTACK_), in place of the default rule:
 * "GBK" (also "CP936", "GB2312", "GB18030": read as GBK) or "UTF-8" ("UTF8") on both
 * platforms, case-insensitive; on Linux also any other codeset iconv knows
 * ("ISO-8859-1", "EUC-JP"), converted through it. NULL returns to the default: on
 * Windows GBK; on Linux QELERROR_CALLER_ENCODING, else the codeset of the locale the
 * host set (nl_langinfo(CODESET) under the global locale at the first tracking call
 * that converts, when its LC_CTYPE is other than "C"/"POSIX"), else GBK. Any time,
 * from any thread, for the conversions from then on (documents hold UTF-8 whatever
 * the callers' encoding). 0; 10 for a name this platform does not know (nothing
 * changes); 2 no memory. */
QELERR_API int QELERR_CALL QelErr_SetCallerEncoding(const char* name);

/* A static English text for a result code of any call ("success", "the calling thread
 * is bound to no business", ...); "unknown result code" for a code no call gives.
 * Never NULL; valid for the process's life. */
QELERR_API const char* QELERR_CALL QelErr_ResultText(int code);

#ifdef __cplusplus
} /* extern "C" */

/* The two forms that return std::string hand over an object of the library's own C++
 * standard library (GCC's libstdc++): a caller built with Microsoft's compiler has
 * another std::string, so for it they are hidden; it uses the buffer forms
 * (CreateBusinessID(char*), GetComponentErrorXml(char*, int, int*)). */
#if !defined(_MSC_VER)
#define QELERR_STD_STRING_FORMS 1
#include <string>
#endif

/* The same operations with C++ names (the caller removes the arguments). Results,
 * ownership and thread rules are those of the QelErr_ functions named. On Windows
 * they are exported under both GCC's (mingw) and Microsoft's names. */

/* As QelErr_CreateBusinessID: 33 bytes or more at biz_id; 0, 1 or -1. */
QELERR_API int CreateBusinessID(char* const biz_id);
#if defined(QELERR_STD_STRING_FORMS)
/* A fresh identifier by value; empty when none could be made. */
QELERR_API std::string CreateBusinessID();
#endif
/* create true: as QelErr_SetBusinessID; false: as QelErr_SetAsynBusinessID. */
QELERR_API int SetBusinessID(const char* biz_id, bool create);
/* The same function as QelErr_GetBusinessID. */
QELERR_API const char* GetBusinessID();
/* As QelErr_SetComponentError: the expanded text is recorded as it is. */
QELERR_API int SetComponentError(const char* com_name, int error_code, QELERR_FORMAT_STRING const char* format, ...)
    QELERR_PRINTF_FORMAT(3, 4);
/* As QelErr_SetComponentErrorXml. */
QELERR_API int SetComponentErrorXml(const char* error_msg);
/* As QelErr_SetComponentErrorStack. */
QELERR_API int SetComponentErrorStack(_COMERRSTACK_* stack);
/* As QelErr_GetComponentErrorStack. */
QELERR_API int GetComponentErrorStack(_COMERRSTACK_* stack);
/* As QelErr_GetComponentErrorXml. */
QELERR_API int GetComponentErrorXml(char* buff, int buff_len, int* len);
#if defined(QELERR_STD_STRING_FORMS)
/* The report text by value; empty when the thread is unbound, the business unknown or
 * without errors. */
QELERR_API std::string GetComponentErrorXml();
#endif
/* As QelErr_ResetComponentError. */
QELERR_API int ResetComponentError();
/* As QelErr_RemoveComponentError. */
QELERR_API int RemoveComponentError();
/* The same function as QelErr_ClearComponentError. */
QELERR_API int ClearComponentError();
/* This library's own extensions: as QelErr_SetLogHandler, QelErr_SetCatalogueDir,
 * QelErr_SetCallerEncoding and QelErr_ResultText. */
QELERR_API int SetLogHandler(QelErr_LogHandler handler, void* context);
QELERR_API int SetCatalogueDir(const char* path);
QELERR_API int SetCallerEncoding(const char* name);
QELERR_API const char* ResultText(int code);
#endif

#endif /* QELERROR_H */
