#include "qelerrmgr.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "support/immortal.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/util.h"
#include "support/xml_guard.h"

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

struct SystemModuleRow {
    const char* lang_code;
    uint32_t lang_id;
    const char* description;
};

const SystemModuleRow kSystemModuleRows[] = {
    {"zh-cn", 0x0804, "\xcf\xb5\xcd\xb3\xb4\xed\xce\xf3\xc2\xeb"},  // GBK
    {"en-us", 0x0409, "System Error Code"},
    {"unknown", 0x0400, "System Error Code"},  // the user's default language
};

constexpr uint32_t kSystemMessageIds = 16000;
constexpr int kSystemMessageBuffer = 2048;

bool IsCodeSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// strtoul on a 32-bit unsigned long: leading space and a sign accepted, "0x" or "0X"
// skipped in base 16 when a digit follows, stops at the first non-digit, out of range
// gives 4294967295, a minus sign negates modulo 2^32.
CodeReading ReadCode(const char* text, int base) {
    CodeReading reading;
    const char* p = text;
    while (IsCodeSpace(*p)) ++p;
    if (p != text) reading.quirk = CodeQuirk::kLeadingSpace;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        if (reading.quirk == CodeQuirk::kNone) reading.quirk = CodeQuirk::kSign;
    }
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (DigitValue(p[2]) < 16) {
            p += 2;
        } else if (reading.quirk == CodeQuirk::kNone) {
            reading.quirk = CodeQuirk::kNoDigits;
        }
    }
    const char* digits = p;
    uint64_t value = 0;
    bool overflow = false;
    for (; DigitValue(*p) < base; ++p) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    reading.rest = p;
    if (reading.quirk == CodeQuirk::kNone) {
        if (p == digits) {
            reading.quirk = CodeQuirk::kNoDigits;
        } else if (overflow) {
            reading.quirk = CodeQuirk::kOutOfRange;
        } else if (*p != '\0') {
            reading.quirk = text[0] == '0' && text[1] == 'X' ? CodeQuirk::kUpperCaseHexPrefix : CodeQuirk::kTrailingText;
        }
    }
    if (overflow) {
        reading.value = 0xFFFFFFFFu;
    } else {
        uint32_t result = static_cast<uint32_t>(value);
        reading.value = negative ? static_cast<uint32_t>(0u - result) : result;
    }
    return reading;
}

// Why a file that the parser never saw was refused, with the line and column of the
// place (1-based, as TinyXML counts).
struct Refusal {
    TextProblem text = TextProblem::kNone;  // the file's text could not be had
    XmlRefusal reason = XmlRefusal::kNone;
    int row = 0;
    int column = 0;
};

// What TiXmlDocument::LoadFile does (read the file, up to a NUL; line ends to "\n";
// parse with the default encoding), with the text checked before the parser sees it.
bool LoadGuarded(TiXmlDocument& document, const std::string& path, Refusal& refusal) {
    std::string text;
    if (!ReadDescriptionText(path, text, &refusal.text)) {
        if (refusal.text == TextProblem::kCannotOpen) return document.LoadFile(path);  // it sets the error
        return false;
    }
    XmlCheck check = CheckXmlText(text.c_str(), text.size(), XmlEncoding::kDetected);
    if (check.refusal != XmlRefusal::kNone) {
        refusal.reason = check.refusal;
        refusal.row = 1;
        size_t line_start = 0;
        for (size_t i = 0; i < check.offset; ++i) {
            if (text[i] != '\n') continue;
            ++refusal.row;
            line_start = i + 1;
        }
        refusal.column = 1 + static_cast<int>(check.offset - line_start);
        return false;
    }
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}


}  // namespace

CodeReading ReadCodeAttribute(const char* text) {
    return ReadCode(text, (text[0] == '0' && text[1] == 'x') ? 16 : 10);
}

uint32_t ParseCodeAttribute(const char* text) { return ReadCodeAttribute(text).value; }

bool ReadDescriptionText(const std::string& path, std::string& text, TextProblem* problem) {
    TextProblem unasked;
    TextProblem& why = problem != nullptr ? *problem : unasked;
    why = TextProblem::kNone;
    text.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenForReading(path), &std::fclose);
    if (file == nullptr) {
        why = TextProblem::kCannotOpen;
        return false;
    }
    // Straight into the text, a step at a time (never a buffer on the stack: hosts start
    // the library on small stacks), and no further than a NUL or one byte past the limit,
    // whatever size the file claims: a sparse file of zeros costs one step.
    constexpr size_t kStep = 64 * 1024;
    for (;;) {
        size_t had = text.size();
        size_t want = std::min(kStep, kMaxDescriptionFileBytes + 1 - had);
        text.resize(had + want);
        size_t n = std::fread(&text[had], 1, want, file.get());
        text.resize(had + n);
        if (const void* nul = std::memchr(text.data() + had, '\0', n)) {
            text.resize(static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
            break;
        }
        if (text.size() > kMaxDescriptionFileBytes) {
            why = TextProblem::kTooLarge;
            text.clear();
            return false;
        }
        if (n < want) {
            if (std::ferror(file.get()) == 0) break;
            why = TextProblem::kReadError;
            text.clear();
            return false;
        }
    }
    size_t out = text.find('\r');
    if (out == std::string::npos) out = text.size();
    for (size_t in = out; in < text.size(); ++in) {
        if (text[in] != '\r') {
            text[out++] = text[in];
            continue;
        }
        text[out++] = '\n';
        if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
    }
    text.resize(out);
    return true;
}

DescriptionFileName SplitDescriptionPath(const std::string& path) {
    DescriptionFileName name;
    std::string::size_type p1 = path.rfind('.');
    std::string::size_type p2 = (p1 == std::string::npos || p1 == 0) ? std::string::npos
                                                                     : path.rfind('.', p1 - 1);
    if (p1 == std::string::npos || p1 == 0 || p2 == std::string::npos || p2 == 0) return name;
    std::string::size_type p3 = path.rfind(platform::kPathSeparator, p2 - 1);
    std::string::size_type module_start = p3 == std::string::npos ? 0 : p3 + 1;
    name.valid = true;
    name.language = path.substr(p2 + 1, p1 - p2 - 1);
    name.module = path.substr(module_start, p2 - module_start);
    if (name.module.compare(0, 7, "system.") == 0) name.module = "system";
    return name;
}

bool HasDescriptionFileExtension(const std::string& name) {
    if (name.size() < 4) return false;
    const char* ext = name.c_str() + name.size() - 4;
    return ext[0] == '.' && (ext[1] == 'x' || ext[1] == 'X') && (ext[2] == 'm' || ext[2] == 'M') &&
           (ext[3] == 'l' || ext[3] == 'L');
}

bool IsUnreadSystemFile(const std::string& name) {
    return name.compare(0, 7, "system.") == 0 && name.compare(7, 3, "win") != 0;
}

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

// ---- Description files ----------------------------------------------------------

bool CQelError::LoadModErrInfo(const std::string& path) {
    // A file that runs out of memory does not count; what it entered stays, so the
    // catalogue remains usable and releasable.
    try {
        return LoadModErrInfoOrThrow(path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CQelError::LoadModErrInfoOrThrow(const std::string& path) {
    static const char kFunction[] = "CQelError::LoadModErrInfo";
    LoadObserver none;
    LoadObserver& observer = load_observer != nullptr ? *load_observer : none;
    if (path.empty()) {
        QLOG(1, kFunction, "Input the file name is empty.");
        observer.FileRejected(path, LoadProblem::kEmptyName, 0, 0, std::string());
        return false;
    }
    DescriptionFileName name = SplitDescriptionPath(path);
    // Callers name modules and languages in their own code page: a file whose name that
    // cannot hold could never be asked for.
    if (!name.valid || !platform::CallerTextOfPathPart(name.module, name.module) ||
        !platform::CallerTextOfPathPart(name.language, name.language)) {
        QLOG(1, kFunction, "The file name \"%s\" is not correct.", platform::PathForRecords(path).c_str());
        observer.FileRejected(path, LoadProblem::kBadName, 0, 0, std::string());
        return false;
    }
    const std::string& language = name.language;
    const std::string& module = name.module;

    ModuleMap& modules = catalogue[language];
    auto added = modules.try_emplace(module, ModErrInfo{std::string(), std::make_unique<CodeTable>()});
    if (!added.second) {
        QLOG(1, kFunction, "This module(name:%s, language:%s) has been there.", module.c_str(),
             language.c_str());
        observer.FileRejected(path, LoadProblem::kModuleThere, 0, 0, module + '.' + language);
        return false;
    }
    ModErrInfo& info = added.first->second;
    observer.FileFiled(path, module, language);

    TiXmlDocument document;
    Refusal refusal;
    if (!LoadGuarded(document, path, refusal)) {
        if (refusal.text == TextProblem::kTooLarge) {
            QLOG(3, kFunction, "The XML file \"%s\" is larger than %d bytes.",
                 platform::PathForRecords(path).c_str(), static_cast<int>(kMaxDescriptionFileBytes));
        }
        QLOG(3, kFunction, "Loading the XML file \"%s\" is failed.", platform::PathForRecords(path).c_str());
        if (refusal.text == TextProblem::kTooLarge) {
            observer.FileRejected(path, LoadProblem::kTooLarge, 0, 0, std::to_string(kMaxDescriptionFileBytes));
        } else if (refusal.text == TextProblem::kReadError) {
            observer.FileRejected(path, LoadProblem::kUnreadable, 0, 0, std::string());
        } else if (refusal.reason != XmlRefusal::kNone) {
            observer.FileRejected(path, LoadProblem::kNotWellFormed, refusal.row, refusal.column,
                                  XmlRefusalText(refusal.reason));
        } else {
            observer.FileRejected(path, LoadProblem::kNotWellFormed, document.ErrorRow(), document.ErrorCol(),
                                  document.ErrorDesc());
        }
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("QelError");
    if (root == nullptr) {
        QLOG(3, kFunction, "Could not find \"QelError\".");
        const TiXmlElement* other = document.FirstChildElement();
        observer.FileRejected(path, LoadProblem::kNoRoot, other != nullptr ? other->Row() : 0,
                              other != nullptr ? other->Column() : 0,
                              other != nullptr ? other->Value() : "");
        return false;
    }
    if (const char* description = root->Attribute("Description")) info.description = description;
    const TiXmlElement* item = root->FirstChildElement("Item");
    if (item == nullptr) {
        QLOG(5, kFunction, "Could not find the \"Item\" of module.");
        observer.FileRejected(path, LoadProblem::kNoItems, root->Row(), root->Column(), std::string());
        return false;
    }
    for (; item != nullptr; item = item->NextSiblingElement("Item")) {
        const char* code_text = item->Attribute("Code");
        const char* message = item->Attribute("Description");
        const char* suggestion = item->Attribute("Suggestion");
        if (code_text == nullptr || message == nullptr) {
            QLOG(5, kFunction, "Could not find the Code (or Description) of Item.");
            observer.ItemPassedOver(item->Row(), item->Column(), code_text == nullptr);
            continue;
        }
        uint32_t code = ParseCodeAttribute(code_text);
        // The first item of a code wins; one search finds both the answer and the place.
        auto place = info.codes->lower_bound(code);
        bool entered = place == info.codes->end() || place->first != code;
        if (entered) {
            size_t message_length = std::strlen(message);
            size_t suggestion_length = suggestion != nullptr ? std::strlen(suggestion) : 0;
            ErrItem entry{code, loaded_texts.Copy(message, message_length),
                          suggestion != nullptr ? loaded_texts.Copy(suggestion, suggestion_length) : nullptr,
                          static_cast<uint32_t>(message_length), static_cast<uint32_t>(suggestion_length)};
            info.codes->emplace_hint(place, code, std::move(entry));
        }
        observer.ItemRead(item->Row(), item->Column(), code_text, code, message, suggestion, entered);
    }
    return true;
}

int CQelError::LoadAllModErrInfo(const std::string& dir) { return LoadAllModErrInfo(dir, nullptr); }

int CQelError::LoadAllModErrInfo(const std::string& dir, std::vector<ImageSources::File>* files) {
    int loaded = 0;
    try {
        platform::ListXmlEntries(dir, [&](const platform::DirEntry& entry) {
            if (!HasDescriptionFileExtension(entry.name)) return;  // matched by its short name only
            if (entry.is_directory || IsUnreadSystemFile(entry.name)) {
                if (load_observer != nullptr) load_observer->EntryPassedOver(entry.name, entry.is_directory);
                return;
            }
            std::string path = dir + platform::kPathSeparator + entry.name;
            if (files != nullptr) {
                // Taken before the file is read: a change while it is read makes the
                // image stale, never wrong. Out of memory, the image notes no file, and
                // so matches no folder that has one.
                try {
                    ImageSources::File file{entry.name, {}};
                    platform::FileIdentity identity{};
                    if (platform::IdentifyFile(path, identity)) {
                        std::memcpy(file.identity, identity.words, sizeof file.identity);
                    }
                    files->push_back(std::move(file));
                } catch (const std::bad_alloc&) {
                    files->clear();
                    files = nullptr;
                }
            }
            if (LoadModErrInfo(path)) ++loaded;
        });
    } catch (const std::bad_alloc&) {
        // The listing itself ran out of memory: the files loaded so far stand.
    }
    return loaded;
}

// ---- The built-in "system" module -------------------------------------------------

namespace {

// FNV-1a over 64 bits.
class Digest {
public:
    void Add(const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) value_ = (value_ ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

// Every row of the built-in module that this system builds, and each of its texts:
// `begin_row(row)` says whether the row's texts are wanted (`text(id, text, length)`);
// all of them go into the digest whatever it says. Returns the digest.
template <typename BeginRow, typename OnText>
uint64_t VisitBuiltinTexts(BeginRow begin_row, OnText text) {
    Digest digest;
    char buffer[kSystemMessageBuffer];
    for (const SystemModuleRow& row : kSystemModuleRows) {
        if (std::strcmp(row.lang_code, "unknown") == 0) {
            // Decided after the first two rows, by one look at the system language.
            uint16_t primary = platform::SystemDefaultLangId() & 0x3FF;
            if (primary == 0x04 || primary == 0x09) continue;
        }
        digest.Add(row.lang_code, std::strlen(row.lang_code) + 1);
        bool wanted = begin_row(row);
        platform::SystemMessages messages(row.lang_id);
        uint32_t end = std::min(kSystemMessageIds, platform::kSystemMessageIdLimit);
        for (uint32_t id = 0; id < end; ++id) {
            int n = messages.Format(id, buffer, sizeof buffer);
            if (n < 0) continue;
            digest.Add(&id, sizeof id);
            digest.Add(buffer, static_cast<size_t>(n) + 1);
            if (wanted) text(id, buffer, n);
        }
    }
    return digest.value();
}

}  // namespace

uint64_t CQelError::LoadSystemErrInfo() {
    CodeTable* codes = nullptr;
    return VisitBuiltinTexts(
        [&](const SystemModuleRow& row) {
            codes = nullptr;
            try {
                ModuleMap& modules = catalogue[row.lang_code];
                auto added = modules.try_emplace("system", ModErrInfo{row.description, nullptr});
                if (!added.second) return false;  // a description file of this start provides it
                codes = (added.first->second.codes = std::make_unique<CodeTable>()).get();
            } catch (const std::bad_alloc&) {
                // Out of memory: this language gets no texts.
            }
            return codes != nullptr;
        },
        [&](uint32_t id, const char* text, int n) {
            if (codes == nullptr) return;
            try {
                codes->emplace_hint(codes->end(), id,
                                    ErrItem{id, loaded_texts.Copy(text, static_cast<size_t>(n)), nullptr,
                                            static_cast<uint32_t>(n), 0});
            } catch (const std::bad_alloc&) {
                codes = nullptr;  // this language keeps the texts it got
            }
        });
}

const char kImageFileName[] = "qelerror.image";

uint64_t BuiltinDigest() {
    return VisitBuiltinTexts([](const SystemModuleRow&) { return false; }, [](uint32_t, const char*, int) {});
}

// ---- Start-up and release ------------------------------------------------------------

int CQelError::Initialize() {
    if (initialized) return 0;
    // A host may name the folder itself; one that is not absolute is read as no folder.
    std::string chosen;
    if (platform::EnvironmentPath("QELERROR_CATALOGUE_DIR", chosen) && !chosen.empty()) {
        return platform::IsAbsolutePath(chosen) ? Start(&chosen) : Start(nullptr);
    }
    std::string dir = GetModuleDir();
    if (dir.empty()) {
        QLOG(3, "CQelError::Initialize", "Get filename of module failed.");
        return Start(nullptr);
    }
    dir += platform::kPathSeparator;
    dir += "qelerror";
    return Start(&dir);
}

int CQelError::InitializeFrom(const std::string& dir) {
    if (initialized) return 0;
    return Start(&dir);
}

int CQelError::Start(const std::string* dir) {
    platform::WatchForProcessExit();
    int image_loaded = 0;
    try {
        if (dir != nullptr && use_image && StartFromImage(*dir, image_loaded)) {
            initialized = true;
            return image_loaded;
        }
    } catch (const std::bad_alloc&) {
        frozen.Clear();  // and read the files
    }
    ImageSources sources;
    int loaded = dir != nullptr ? LoadAllModErrInfo(*dir, &sources.files) : 0;
    sources.builtin_digest = LoadSystemErrInfo();
    // The lookups' form is built once, and the loader's store let go, its memory handed
    // back to the system. Out of memory, the start answers nothing but can be released.
    try {
        sources.loaded_files = static_cast<uint32_t>(loaded);
        sources.default_language = default_lang;
        frozen.Build(catalogue, sources);
    } catch (const std::bad_alloc&) {
    }
    catalogue.clear();
    loaded_texts.Clear();
    platform::ReleaseFreeHeap();
    initialized = true;
    return loaded;
}

bool CQelError::StartFromImage(const std::string& dir, int& loaded) {
    std::string path = dir + platform::kPathSeparator + kImageFileName;
    platform::MappedFile file;
    bool missing = false;
    std::string why;
    if (file.Open(path, image::kMaxSize, missing, why) && frozen.Adopt(std::move(file), why)) {
        const CatalogueImage& image = frozen.image();
        if (default_lang != image.DefaultLanguage()) {
            why = "made for the default language " + std::string(image.DefaultLanguage());
        } else {
            // The same eligible files in the same order, each as the image saw it.
            uint32_t next = 0;
            bool same = true;
            platform::ListXmlEntries(dir, [&](const platform::DirEntry& entry) {
                if (!same || entry.is_directory || IsUnreadSystemFile(entry.name)) return;
                platform::FileIdentity identity{};
                same = next < image.FileCount() && entry.name == image.Text(image.File(next).name) &&
                       platform::IdentifyFile(dir + platform::kPathSeparator + entry.name, identity) &&
                       std::memcmp(identity.words, image.File(next).identity, sizeof identity.words) == 0;
                ++next;
            });
            const image::Header& header = image.header();
            uint64_t digest = header.builtin_digest[0] | static_cast<uint64_t>(header.builtin_digest[1]) << 32;
            if (!same || next != image.FileCount()) {
                why = "the description files changed since it was made";
            } else if (digest != BuiltinDigest()) {
                why = "the system's own error texts differ from those it was made with";
            } else {
                loaded = static_cast<int>(header.loaded_files);
                return true;
            }
        }
    } else if (missing) {
        return false;
    }
    frozen.Clear();
    QLOG(3, "CQelError::Initialize", "The catalogue image \"%s\" is not used: %s.",
         platform::PathForRecords(path).c_str(), why.c_str());
    return false;
}

void CQelError::Uninitialize() {
    // Unmaps the image or frees the pages it was built in.
    frozen.Clear();
    catalogue.clear();
    loaded_texts.Clear();
    initialized = false;
}

}  // namespace qel
