// qelerr po export / import / update: translations through gettext PO files. Each
// entry's context names the module, the code as its file spells it and the text
// ("net|0x1001|message", "net|0x1001|suggestion", "net|description"); its msgid is the
// source language's text and its msgstr the translation.
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qelerror/qelerrmgr.h"
#include "support/platform.h"
#include "support/util.h"
#include "catalogue_sources.h"
#include "catalogue_texts.h"
#include "console.h"
#include "po_file.h"
#include "printf_format.h"
#include "tool.h"
#include "xml_text.h"

namespace qelerr {

namespace {

const char kPoHelp[] =
    "usage: qelerr po export [--dir D] [--source S] --lang L [--output FILE]\n"
    "       qelerr po export --template [--dir D] [--source S] [--output FILE]\n"
    "       qelerr po import [--dir D] [--lang L] [--out-dir O] [--encoding E] [--use-fuzzy]\n"
    "                        [--force] [--no-check-format] FILE\n"
    "       qelerr po update [--dir D] [--source S] [--lang L] [--output FILE]\n"
    "                        [--no-check-format] FILE\n"
    "\n"
    "export writes a PO file for translating the catalogue from language S (default\n"
    "en-us) into language L: one entry per message, suggestion and module description,\n"
    "with L's present text as the translation, the code as its file spells it, the\n"
    "item's file and line as the reference (#:) and the module's description and the\n"
    "source language as comments (#.). Where S lacks a text, L's own stands as the\n"
    "msgid, so that nothing of L is lost. S must be a language of the catalogue and L\n"
    "a language code the library loads (lower-case letters, digits and \"-\"; a warning\n"
    "for one outside its table, such as ja-jp). Texts with a printf conversion or %% are\n"
    "marked c-format. With --template, a template (POT) of S's texts for a new language,\n"
    "as xgettext writes one: msginit --locale=ja_JP -i FILE makes the language's PO file.\n"
    "\n"
    "import writes one description file <module>.<L>.xml per module into O (default:\n"
    "the current folder, made when missing), from FILE's translations merged into the\n"
    "file there. L comes from the file's \"Language\" header unless given. Every entry\n"
    "must name a module and code of the catalogue D (default: O); a syntax error or\n"
    "such an entry is reported as FILE:LINE:COLUMN: error: ... and nothing is written.\n"
    "Fuzzy entries are left out unless --use-fuzzy. A file keeps the encoding it has\n"
    "(or another file of L in O has); --encoding (utf-8 or gbk, gb2312, cp936) chooses\n"
    "for a new one. Files that are there already are not overwritten unless --force.\n"
    "Each translation is held to its msgid as msgfmt --check-format holds it (as many\n"
    "printf arguments, each of the same type, in order or by position) and to the home\n"
    "platform's printf as qelerr check holds a text (no positions unless the Item has\n"
    "Printf=\"positional\", no %n); one that fails is an error and nothing is written,\n"
    "unless --no-check-format. update holds the translations it keeps the same way.\n"
    "\n"
    "update merges FILE with the catalogue's present source texts, as msgmerge does:\n"
    "new texts are added untranslated, entries whose source text changed are marked\n"
    "fuzzy with the previous source text (#|), entries whose code is gone are kept as\n"
    "obsolete (#~). FILE is rewritten, or the result goes to --output.\n";

// "zh-cn" -> "zh_CN", the form PO headers use, and back.
std::string PoLanguage(const std::string& code) {
    std::string out = code;
    // Only the first dash becomes an underscore, and only what follows it is put in capitals. A
    // code without a dash comes back unchanged.
    std::string::size_type dash = out.find('-');
    if (dash == std::string::npos) return out;
    out[dash] = '_';
    for (size_t i = dash + 1; i < out.size(); ++i) {
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
    return out;
}

// Turns a "Language" header into a library code: a charset or modifier is cut at the first "." or
// "@", then "_" becomes "-" and capitals become small letters. "zh_CN.UTF-8" gives "zh-cn"; an
// empty header stays empty, which PoTargetLanguage takes as no language.
std::string LanguageOfPo(const std::string& header_value) {
    std::string out = header_value.substr(0, header_value.find_first_of("@."));
    for (char& c : out) {
        if (c == '_') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The PO-Revision-Date of a new header, in UTC, so that the fixed "+0000" is right whatever the
// machine's time zone. The initial text stands if gmtime cannot convert the time.
std::string RevisionDate() {
    std::time_t now = std::time(nullptr);
    char text[32] = "1970-01-01 00:00+0000";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", utc);
    return text;
}

// The library's language codes, for messages.
std::string KnownLanguages(const qel::CQelError& catalogue) {
    static const char* const kCodes[] = {"zh-cn", "zh-tw", "zh-hk", "zh-sg", "zh-mo",
                                         "en-us", "en-gb", "en-ca", "en-au", "en-ie"};
    std::string out;
    // The list holds candidates; a code is named only when the library has a description for it,
    // the same test that KnownLanguage makes. A message therefore never offers a code that
    // KnownLanguage would refuse.
    for (const char* code : kCodes) {
        if (catalogue.ChineseDescription(code) != nullptr) out += (out.empty() ? "" : ", ") + std::string(code);
    }
    return out;
}

bool KnownLanguage(const qel::CQelError& catalogue, const std::string& lang) {
    return catalogue.ChineseDescription(lang.c_str()) != nullptr;
}

// Whether a PO file can carry `lang` for files the library loads, <module>.<lang>.xml:
// lower-case letters, digits and "-", as a PO "Language" header gives a code back
// ("ja_JP" is "ja-jp").
bool LoadableLanguage(const std::string& lang) {
    if (lang.empty()) return false;
    for (char c : lang) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// Whether `lang` can be a PO file's language: said after `where` ("qelerr: " or
// "FILE:LINE:1: ") as an error when it cannot, as a warning when it is not in the
// library's language table (the library loads its files all the same).
bool AcceptLanguage(const qel::CQelError& catalogue, const std::string& lang, const std::string& where) {
    if (!LoadableLanguage(lang)) {
        PrintError("%s%s\"%s\" is not a language code a PO file can carry: lower-case letters, digits and \"-\", "
                   "as the library's own (%s)\n", where.c_str(), where == "qelerr: " ? "" : "error: ", lang.c_str(),
                   KnownLanguages(catalogue).c_str());
        return false;
    }
    if (!KnownLanguage(catalogue, lang)) {
        PrintError("%swarning: \"%s\" is not in the library's language table (%s): the library loads its files "
                   "all the same and answers from them, but never takes it for the default language\n",
                   where.c_str(), lang.c_str(), KnownLanguages(catalogue).c_str());
    }
    return true;
}

// A code's spelling as a context carries it: the file's, when it reads back as the same
// code on the command line, else decimal.
std::string ContextCode(const std::string& spelling, uint32_t code) {
    uint32_t read = 0;
    // A "|" in the spelling would shift the fields when Import splits the context, and a spelling
    // that reads as another number would reach the wrong item. "0x1001" for code 4097 passes and
    // is kept; a spelling that cannot be read, or one with a sign, gives "4097".
    if (!spelling.empty() && spelling.find('|') == std::string::npos && ParseCommandLineCode(spelling, read) &&
        read == code && spelling[0] != '-' && spelling[0] != '+') {
        return spelling;
    }
    return std::to_string(code);
}

// Finds where an item stands in its description file by going down from language to module to
// code. It returns null as soon as a level is missing and sets *file only on success, so a caller
// must test the result before using *file. Both pointers lead into sources and last as long as
// that map is left alone.
const ItemSource* SourceOf(const CatalogueSources& sources, const std::string& lang, const std::string& module,
                           uint32_t code, const FileSource** file) {
    auto language = sources.find(lang);
    if (language == sources.end()) return nullptr;
    auto found = language->second.find(module);
    if (found == language->second.end()) return nullptr;
    auto item = found->second.items.find(code);
    if (item == found->second.items.end()) return nullptr;
    *file = &found->second;
    return &item->second;
}

// The entries of a translation from `source` into `lang`, with L's present texts as
// translations when `with_translations`. Entries a PO file cannot carry (a text with
// the byte 0x04, which the gettext tools take for a context separator) are left out
// and told on standard error; `problems` counts them.
std::vector<PoEntry> EntriesOf(const qel::CQelError& catalogue, const CatalogueSources& sources,
                               const std::string& source, const std::string& lang, bool with_translations,
                               int& problems) {
    CatalogueTexts texts = TextsOf(catalogue);
    auto modules_of = [&](const std::string& code) -> const LanguageTexts* {
        auto found = texts.find(code);
        return found == texts.end() ? nullptr : &found->second;
    };
    const LanguageTexts* from = modules_of(source);
    const LanguageTexts* to = modules_of(lang);
    // Every module and code either language has, the built-in module aside.
    std::map<std::string, std::set<uint32_t>> codes;
    for (const LanguageTexts* modules : {from, to}) {
        if (modules == nullptr) continue;
        for (const auto& module : *modules) {
            if (module.first == "system") continue;
            for (const auto& item : module.second.items) codes[module.first].insert(item.first);
        }
    }
    std::vector<PoEntry> entries;
    auto add = [&](PoEntry entry, const std::string& from_text, const std::string& to_text, bool own_text) {
        entry.id = from_text.empty() ? to_text : from_text;
        if (entry.id.empty()) return;
        entry.translation = with_translations ? to_text : std::string();
        if (entry.id.find('\x04') != std::string::npos || entry.translation.find('\x04') != std::string::npos) {
            PrintError("qelerr: the text of \"%s\" holds the control character 0x04, which a PO file cannot "
                       "carry; the entry is left out\n", entry.context.c_str());
            ++problems;
            return;
        }
        entry.extracted_comments.push_back(
            "source language: " + (from_text.empty() && own_text ? lang + " (" + source + " lacks this text)" : source));
        if (ReadPrintf(entry.id).IsFormat()) entry.flags.push_back("c-format");
        entries.push_back(entry);
    };
    for (const auto& module : codes) {
        auto module_of = [&](const LanguageTexts* modules) -> const ModuleTexts* {
            if (modules == nullptr) return nullptr;
            auto found = modules->find(module.first);
            return found == modules->end() ? nullptr : &found->second;
        };
        const ModuleTexts* source_module = module_of(from);
        const ModuleTexts* target_module = module_of(to);
        std::string description = Readable(source_module != nullptr ? source_module->description.c_str() : "");
        std::string shown_module = Readable(module.first.c_str());
        PoEntry head;
        head.has_context = true;
        head.context = shown_module + "|description";
        add(head, description, Readable(target_module != nullptr ? target_module->description.c_str() : ""), true);
        for (uint32_t code : module.second) {
            auto item_of = [&](const ModuleTexts* texts_of) -> const qel::FrozenCatalogue::Item* {
                if (texts_of == nullptr) return nullptr;
                auto found = texts_of->items.find(code);
                return found == texts_of->items.end() ? nullptr : &found->second;
            };
            const qel::FrozenCatalogue::Item* source_item = item_of(source_module);
            const qel::FrozenCatalogue::Item* target_item = item_of(target_module);
            const FileSource* file = nullptr;
            const ItemSource* place = SourceOf(sources, source, module.first, code, &file);
            if (source_item == nullptr || place == nullptr) place = SourceOf(sources, lang, module.first, code, &file);
            PoEntry entry;
            entry.has_context = true;
            std::string context =
                shown_module + "|" + ContextCode(place != nullptr ? place->spelling : std::string(), code);
            if (!description.empty()) entry.extracted_comments.push_back(shown_module + ": " + description);
            if (place != nullptr && file != nullptr) {
                entry.references.push_back(DisplayPath(BaseName(file->path)) + ":" + std::to_string(place->line));
            }
            entry.context = context + "|message";
            add(entry, Readable(source_item != nullptr ? source_item->message : ""),
                Readable(target_item != nullptr ? target_item->message : ""), true);
            entry.context = context + "|suggestion";
            add(entry, Readable(source_item != nullptr ? source_item->suggestion : nullptr),
                Readable(target_item != nullptr ? target_item->suggestion : nullptr), true);
        }
    }
    return entries;
}

// Builds the header entry as ready text, its msgid empty as PO files require. "Language" carries
// the gettext form, such as "zh_CN", while X-Qelerror-Language carries the library's code as it
// is; PoTargetLanguage reads the first and falls back on the second. The charset named here is one
// that ReadPoFile accepts.
std::string PoHeader(const std::string& source, const std::string& lang) {
    return "# Translation of the qelerror catalogue from " + source + " into " + lang + ".\n" +
           "msgid \"\"\nmsgstr \"\"\n"
           "\"Project-Id-Version: qelerror catalogue\\n\"\n"
           "\"Report-Msgid-Bugs-To: \\n\"\n"
           "\"PO-Revision-Date: " + RevisionDate() + "\\n\"\n"
           "\"Last-Translator: \\n\"\n"
           "\"Language-Team: \\n\"\n"
           "\"Language: " + PoLanguage(lang) + "\\n\"\n"
           "\"MIME-Version: 1.0\\n\"\n"
           "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
           "\"Content-Transfer-Encoding: 8bit\\n\"\n"
           "\"X-Qelerror-Source-Language: " + source + "\\n\"\n"
           "\"X-Qelerror-Language: " + lang + "\\n\"\n";
}

bool WriteOutput(const std::string& output, const std::string& text) {
    if (output.empty()) return Write(stdout, text);
    std::string why;
    if (WriteFile(output, text, why)) return true;
    PrintError("qelerr: cannot write %s: %s\n", output.c_str(), why.c_str());
    return false;
}

// Starts the catalogue of --dir (or the library's folder) and checks --source and
// `lang` (unless "", when it was checked before) against it: false (said on standard
// error, `status` set) when either is wrong.
bool LoadForExport(const Arguments& parsed, const std::string& lang, qel::CQelError& catalogue,
                   CatalogueSources& sources, int& status) {
    std::string dir = parsed.Value("--dir");
    status = kUsage;
    if (!dir.empty() && !RequireFolder(dir)) return false;
    if (!lang.empty() && !AcceptLanguage(catalogue, lang, "qelerr: ")) return false;
    sources = LoadWithSources(catalogue, CatalogueDir(parsed));
    std::string source = parsed.Value("--source", "en-us");
    if (catalogue.Frozen().image().FindLanguage(source.data(), source.size()) < 0) {
        std::string present;
        for (const auto& language : TextsOf(catalogue)) present += (present.empty() ? "" : ", ") + language.first;
        PrintError("qelerr: the catalogue has no language \"%s\" to translate from (it has %s)\n", source.c_str(),
                   present.empty() ? "none" : present.c_str());
        status = kProblems;
        return false;
    }
    return true;
}

// The header of a template (POT) file, as xgettext writes one for msginit to fill.
std::string PotHeader(const std::string& source) {
    return "# Template of the qelerror catalogue's texts in " + source + ", for a new language (msginit).\n" +
           "#, fuzzy\n"
           "msgid \"\"\nmsgstr \"\"\n"
           "\"Project-Id-Version: qelerror catalogue\\n\"\n"
           "\"Report-Msgid-Bugs-To: \\n\"\n"
           "\"POT-Creation-Date: " + RevisionDate() + "\\n\"\n"
           "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
           "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
           "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
           "\"Language: \\n\"\n"
           "\"MIME-Version: 1.0\\n\"\n"
           "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
           "\"Content-Transfer-Encoding: 8bit\\n\"\n"
           "\"X-Qelerror-Source-Language: " + source + "\\n\"\n";
}

int Export(const Arguments& parsed) {
    std::string lang = parsed.Value("--lang");
    std::string source = parsed.Value("--source", "en-us");
    bool template_file = parsed.Has("--template");
    if (template_file && !lang.empty()) {
        PrintError("qelerr: po export --template takes no --lang: a template serves every language\n");
        return kUsage;
    }
    if (lang.empty() && !template_file) {
        Write(stderr, kPoHelp);
        return kUsage;
    }
    qel::CQelError catalogue;
    CatalogueSources sources;
    int status = kOk;
    if (!LoadForExport(parsed, lang, catalogue, sources, status)) return status;
    int problems = 0;
    // A template: the source language's texts, untranslated.
    std::string po = template_file ? PotHeader(source) : PoHeader(source, lang);
    for (const PoEntry& entry :
         EntriesOf(catalogue, sources, source, template_file ? source : lang, !template_file, problems)) {
        po += FormatPoEntry(entry);
    }
    if (!WriteOutput(parsed.Value("--output"), po)) return kProblems;
    return problems == 0 ? kOk : kProblems;
}

// The most a PO file may hold: many times the texts of a large catalogue in one
// language, and a bound on what a file with no end (a link to /dev/zero) costs.
constexpr size_t kMaxPoFileBytes = 64u << 20;

// A PO file read whole; false after "PATH:LINE:COLUMN: error: ..." on standard error.
bool ReadPoFile(const std::string& path, std::vector<PoEntry>& entries) {
    std::string text;
    // One byte past the limit tells a file that is larger.
    if (!ReadFile(path, text, kMaxPoFileBytes + 1)) {
        PrintError("qelerr: cannot read %s: %s\n", path.c_str(), LastErrorText().c_str());
        return false;
    }
    if (text.size() > kMaxPoFileBytes) {
        PrintError("%s: error: the PO file is larger than %zu bytes, the most qelerr reads; nothing is written\n",
                   path.c_str(), kMaxPoFileBytes);
        return false;
    }
    PoError error;
    if (!ParsePo(text, entries, error)) {
        PrintError("%s:%d:%d: error: %s\n", path.c_str(), error.line, error.column, error.text.c_str());
        return false;
    }
    for (const PoEntry& entry : entries) {
        if (!entry.IsHeader()) continue;
        std::string type = PoHeaderField(entry, "Content-Type");
        std::string::size_type charset = type.find("charset=");
        std::string name = charset == std::string::npos ? "" : type.substr(charset + 8);
        if (!name.empty() && EncodingClass(name) != "UTF-8" && name != "CHARSET") {
            PrintError("%s:%d:%d: error: the PO file's charset is %s; qelerr reads UTF-8 PO files (convert it with "
                       "msgconv --to-code=UTF-8)\n", path.c_str(), entry.translation_line, entry.translation_column,
                       name.c_str());
            return false;
        }
    }
    return true;
}

// The language a PO file is for: --lang, else its "Language" header, else the
// X-Qelerror-Language header of older exports; "" (said) when none or not a known code.
std::string PoTargetLanguage(const Arguments& parsed, const std::string& path, const std::vector<PoEntry>& entries,
                             const qel::CQelError& catalogue, int& status) {
    std::string lang = parsed.Value("--lang");
    status = kUsage;
    int line = 0;
    if (lang.empty()) {
        status = kProblems;
        for (const PoEntry& entry : entries) {
            if (!entry.IsHeader()) continue;
            line = entry.line;
            lang = LanguageOfPo(PoHeaderField(entry, "Language"));
            if (lang.empty()) lang = PoHeaderField(entry, "X-Qelerror-Language");
        }
        if (lang.empty()) {
            PrintError("qelerr: %s has no \"Language\" header; give --lang\n", path.c_str());
            return std::string();
        }
    }
    if (!AcceptLanguage(catalogue, lang, line > 0 ? path + ":" + std::to_string(line) + ":1: " : "qelerr: ")) {
        return std::string();
    }
    return lang;
}

// A module name that can stand in a file name <module>.<language>.xml which the loader
// reads back as the same module and language.
bool NameableModule(const std::string& module, const std::string& lang) {
    // The module name comes from the PO file and becomes part of a path in Import. Separators, a
    // drive colon and ".." are refused, as with them the name could lead out of the output folder.
    if (module.empty() || module.find_first_of("/\\:") != std::string::npos || module.find("..") != std::string::npos) {
        return false;
    }
    for (unsigned char c : module) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    // The name is put together as Import will do it and split by the library's own function. Only
    // a name that gives back the same module and language passes, so the file written will load as
    // what it was meant to be.
    qel::DescriptionFileName name =
        qel::SplitDescriptionPath(std::string(1, qel::platform::kPathSeparator) + module + "." + lang + ".xml");
    return name.valid && name.module == module && name.language == lang;
}

struct ImportedItem {
    std::string spelling;  // from the context
    std::string name;      // the Name attribute of the file there, kept
    bool positional = false;  // its Printf="positional", kept
    bool has_message = false;
    std::string message;
    std::string message_source;  // the msgid, which stands for a message not translated
    bool has_suggestion = false;
    std::string suggestion;
};

// What the PO file brings for one module. Import creates it only when a translation is accepted,
// so a module whose entries are all untranslated gets no file and its present one is not touched.
struct ImportedModule {
    bool has_description = false;
    std::string description;
    std::map<uint32_t, ImportedItem> items;
};

// Texts in the encoding a file is written in; false when a character cannot be held.
bool Encode(const std::string& utf8, bool gbk, std::string& out) {
    if (!gbk || utf8.empty()) {
        out = utf8;
        return true;
    }
    out = qel::Utf8ToGbk(utf8.c_str()).c_str();
    // The text is converted back and compared, because a character GBK does not have would be lost
    // or replaced in the conversion. An empty result for a text that was not empty is a failure
    // too.
    return !out.empty() && std::string(qel::GbkToUtf8(out.c_str()).c_str()) == utf8;
}

// Escapes a text for a double-quoted attribute. Line ends and tabs become character references
// because an XML parser turns the literal characters into spaces inside an attribute. It may run
// on GBK bytes after Encode: the second byte of a GBK character is 0x40 or higher, and each
// character replaced here lies below that.
std::string XmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#x0A;"; break;
            case '\r': out += "&#x0D;"; break;
            case '\t': out += "&#x09;"; break;
            default: out += c;
        }
    }
    return out;
}

// What an import reads before it writes anything: its options, the PO file, what the
// output folder holds and the catalogue its entries must match.
struct ImportInput {
    std::string path;             // the PO file
    std::string out_dir;          // --out-dir
    std::string reference_dir;    // the catalogue's folder as shown: --dir, else --out-dir
    std::string encoding_option;  // --encoding, for a new file
    std::string lang;
    bool use_fuzzy = false;
    std::vector<PoEntry> entries;
    qel::CQelError present;  // the output folder's catalogue
    CatalogueSources present_sources;
    qel::CQelError reference_catalogue;  // --dir's, when given
    CatalogueSources reference_sources;
    bool has_reference = false;
    bool check_format = true;  // not --no-check-format

    const qel::CQelError& reference() const { return has_reference ? reference_catalogue : present; }
    const CatalogueSources& sources() const { return has_reference ? reference_sources : present_sources; }
};

// Reads what an import needs; kOk, or the exit status after telling why.
int ReadImport(const Arguments& parsed, ImportInput& input) {
    input.path = parsed.positional[0];
    input.encoding_option = parsed.Value("--encoding");
    const std::string& encoding = input.encoding_option;
    if (!encoding.empty() && EncodingClass(encoding) != "UTF-8" && EncodingClass(encoding) != "GBK") {
        PrintError("qelerr: --encoding takes utf-8, gbk, gb2312 or cp936, not \"%s\"\n", encoding.c_str());
        return kUsage;
    }
    if (!ReadPoFile(input.path, input.entries)) return kProblems;
    input.out_dir = parsed.Value("--out-dir", ".");
    std::string dir = parsed.Value("--dir");
    if (!dir.empty() && !RequireFolder(dir)) return kUsage;
    std::string error;
    if (Examine(input.out_dir, error) == PathKind::kDirectory) {
        input.present_sources = LoadWithSources(input.present, LibraryPath(input.out_dir));
    }
    input.has_reference = !dir.empty();
    if (input.has_reference) input.reference_sources = LoadWithSources(input.reference_catalogue, LibraryPath(dir));
    input.reference_dir = dir.empty() ? input.out_dir : dir;
    int status = kOk;
    input.lang = PoTargetLanguage(parsed, input.path, input.entries, input.reference(), status);
    input.use_fuzzy = parsed.Has("--use-fuzzy");
    input.check_format = !parsed.Has("--no-check-format");
    return input.lang.empty() ? status : kOk;
}

// What an entry's context names: "MODULE|CODE|message", "MODULE|CODE|suggestion" or
// "MODULE|description"; false when it names none of these.
struct ContextName {
    std::string module;
    std::string kind;       // "message", "suggestion" or "description"
    std::string code_text;  // as the context spells it
    uint32_t code = 0;
};

bool ReadContext(const std::string& context, ContextName& out) {
    std::string::size_type kind_at = context.rfind('|');
    out.kind = kind_at == std::string::npos ? "" : context.substr(kind_at + 1);
    std::string head = kind_at == std::string::npos ? "" : context.substr(0, kind_at);
    out.module = head;
    if (out.kind == "description") return true;
    std::string::size_type code_at = head.rfind('|');
    if (code_at != std::string::npos) {
        out.module = head.substr(0, code_at);
        out.code_text = head.substr(code_at + 1);
    }
    return code_at != std::string::npos && (out.kind == "message" || out.kind == "suggestion") &&
           ParseCommandLineCode(out.code_text, out.code);
}

// The translations of a PO file by module, with msgfmt's counts; `errors` counts the
// entries refused (each told as FILE:LINE:COLUMN: error: ...).
struct Translations {
    std::map<std::string, ImportedModule> modules;
    int translated = 0;
    int fuzzy = 0;
    int untranslated = 0;
    int errors = 0;
};

// Every module of the catalogue with its codes, of any language, as the PO file names them.
std::map<std::string, std::set<uint32_t>> KnownCodes(const qel::CQelError& catalogue) {
    std::map<std::string, std::set<uint32_t>> known;
    for (const auto& language : TextsOf(catalogue)) {
        for (const auto& module : language.second) {
            if (module.first == "system") continue;
            for (const auto& item : module.second.items) known[DisplayText(module.first)].insert(item.first);
        }
    }
    return known;
}

// The codes of each module (as the PO file names it) whose texts may take their
// arguments by position: Printf="positional" on the code's Item in any language.
std::map<std::string, std::set<uint32_t>> PositionalCodes(const CatalogueSources& sources) {
    std::map<std::string, std::set<uint32_t>> codes;
    for (const auto& language : sources) {
        for (const auto& module : language.second) {
            for (const auto& item : module.second.items) {
                if (item.second.positional) codes[DisplayText(module.first)].insert(item.first);
            }
        }
    }
    return codes;
}

// A translation's printf conversions against its msgid's, as msgfmt --check-format
// compares them, and what the home platform's printf reads otherwise than meant; each
// told as FILE:LINE:COLUMN: error: (or warning:). False on an error.
bool TranslationFormatHolds(const std::string& path, const PoEntry& entry, bool positional_allowed) {
    PrintfReading source = ReadPrintf(entry.id);
    PrintfReading translation = ReadPrintf(entry.translation);
    bool holds = true;
    auto tell = [&](bool error, const std::string& text) {
        PrintError("%s:%d:%d: %s: %s\n", path.c_str(), entry.translation_line, entry.translation_column,
                   error ? "error" : "warning", text.c_str());
        holds = holds && !error;
    };
    // A msgid that is no valid format is no measure (msgfmt would refuse the entry's c-format).
    if (source.invalid.empty() && !source.mixed && source.ignored == 0) {
        std::string mismatch = TranslationMismatch(source, translation);
        if (!mismatch.empty()) tell(true, mismatch);
    }
    for (const PrintfFinding& finding : HomePlatformFindings(translation, "the translation", positional_allowed)) {
        tell(finding.error, finding.text);
    }
    return holds;
}

// Files one translated entry under its module and code.
void AddTranslation(const ContextName& name, const PoEntry& entry, ImportedModule& texts) {
    if (name.kind == "description") {
        texts.has_description = true;
        texts.description = entry.translation;
        return;
    }
    ImportedItem& item = texts.items[name.code];
    if (item.spelling.empty()) item.spelling = name.code_text;
    if (name.kind == "message") {
        item.has_message = true;
        item.message = entry.translation;
    } else {
        item.has_suggestion = true;
        item.suggestion = entry.translation;
    }
}

Translations CollectTranslations(const ImportInput& input) {
    Translations out;
    std::map<std::string, std::set<uint32_t>> known = KnownCodes(input.reference());
    std::map<std::string, std::set<uint32_t>> positional = PositionalCodes(input.sources());
    for (const PoEntry& entry : input.entries) {
        if (entry.IsHeader() || entry.obsolete) continue;
        int line = entry.has_context ? entry.context_line : entry.line;
        int column = entry.has_context ? entry.context_column : 1;
        auto fail = [&](const std::string& text) {
            PrintError("%s:%d:%d: error: %s\n", input.path.c_str(), line, column, text.c_str());
            ++out.errors;
        };
        ContextName name;
        if (!ReadContext(entry.context, name)) {
            fail("the context \"" + entry.context + "\" names no module and code (MODULE|CODE|message, "
                 "MODULE|CODE|suggestion or MODULE|description)");
            continue;
        }
        if (!NameableModule(name.module, input.lang)) {
            fail("the module \"" + name.module + "\" cannot be part of a file name <module>." + input.lang + ".xml");
            continue;
        }
        auto module_codes = known.find(name.module);
        if (module_codes == known.end()) {
            fail("the catalogue " + input.reference_dir + " has no module \"" + name.module + "\"");
            continue;
        }
        if (name.kind != "description" && module_codes->second.count(name.code) == 0) {
            fail("the module \"" + name.module + "\" of the catalogue " + input.reference_dir + " has no code " +
                 CodeText(name.code));
            continue;
        }
        if (entry.translation.empty()) {
            ++out.untranslated;
            continue;
        }
        if (entry.HasFlag("fuzzy")) {
            ++out.fuzzy;
            if (!input.use_fuzzy) continue;
        } else {
            ++out.translated;
        }
        if (input.check_format && !TranslationFormatHolds(input.path, entry, positional[name.module].count(name.code) != 0)) {
            ++out.errors;
            continue;
        }
        AddTranslation(name, entry, out.modules[name.module]);
    }
    // Messages not translated while their suggestion is: their source text stands in.
    for (const PoEntry& entry : input.entries) {
        ContextName name;
        if (entry.IsHeader() || entry.obsolete || !ReadContext(entry.context, name) || name.kind != "message") continue;
        auto module = out.modules.find(name.module);
        if (module == out.modules.end()) continue;
        auto item = module->second.items.find(name.code);
        if (item != module->second.items.end()) item->second.message_source = entry.id;
    }
    return out;
}

// The items of a module's file: those of the file there (`old`, with the spelling and
// Names of `file`), then the imported ones over them.
std::map<uint32_t, ImportedItem> MergedItems(const ModuleTexts* old, const FileSource* file,
                                             const ImportedModule& imported, const std::string& module) {
    std::map<uint32_t, ImportedItem> items;
    if (old != nullptr) {
        for (const auto& item : old->items) {
            ImportedItem& merged = items[item.first];
            merged.has_message = true;
            merged.message = Readable(item.second.message);
            merged.has_suggestion = item.second.suggestion != nullptr;
            merged.suggestion = Readable(item.second.suggestion);
            if (file == nullptr) continue;
            auto spelled = file->items.find(item.first);
            if (spelled == file->items.end()) continue;
            merged.spelling = spelled->second.spelling;
            if (spelled->second.has_name) merged.name = spelled->second.name;
            merged.positional = spelled->second.positional;
        }
    }
    for (const auto& item : imported.items) {
        ImportedItem& merged = items[item.first];
        if (merged.spelling.empty()) merged.spelling = item.second.spelling;
        if (item.second.has_message) {
            merged.has_message = true;
            merged.message = item.second.message;
        }
        if (item.second.has_suggestion) {
            merged.has_suggestion = true;
            merged.suggestion = item.second.suggestion;
        }
        if (!merged.has_message && !item.second.message_source.empty()) {
            merged.has_message = true;
            merged.message = item.second.message_source;
            Print("note: %s|%s: only the suggestion is translated; the message keeps its source text\n",
                  module.c_str(), merged.spelling.c_str());
        }
    }
    return items;
}

// A description file's text in the encoding `declared`; `held` false when a text has
// a character that encoding cannot hold.
std::string DescriptionFileText(const std::string& declared, const std::string& description,
                                const std::map<uint32_t, ImportedItem>& items, bool& held) {
    bool gbk = EncodingClass(declared) == "GBK";
    std::string content = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n";
    held = true;
    std::string encoded;
    held = Encode(description, gbk, encoded) && held;
    content += "<QelError Description=\"" + XmlAttribute(encoded) + "\">\n";
    for (const auto& item : items) {
        if (!item.second.has_message) continue;  // a suggestion without any message
        std::string message, suggestion;
        held = Encode(item.second.message, gbk, message) && held;
        held = Encode(item.second.suggestion, gbk, suggestion) && held;
        content += "  <Item Code=\"" +
                   XmlAttribute(item.second.spelling.empty() ? std::to_string(item.first) : item.second.spelling) +
                   "\"";
        if (!item.second.name.empty()) content += " Name=\"" + XmlAttribute(item.second.name) + "\"";
        if (item.second.positional) content += " Printf=\"positional\"";
        content += " Description=\"" + XmlAttribute(message) + "\"";
        if (item.second.has_suggestion) content += " Suggestion=\"" + XmlAttribute(suggestion) + "\"";
        content += "/>\n";
    }
    return content + "</QelError>\n";
}

// Each module's file: what is there, with the translations over it, in its encoding
// (the file's, else that of another file of the language there, else --encoding).
// False, after telling why, when a text cannot be held.
bool MergeFiles(const ImportInput& input, const Translations& translations,
                std::map<std::string, std::string>& files) {
    const LanguageTexts* there = nullptr;
    CatalogueTexts present_texts = TextsOf(input.present);
    auto present_language = present_texts.find(input.lang);
    if (present_language != present_texts.end()) there = &present_language->second;
    std::string language_encoding;  // of another file of the language in the folder
    auto language_sources = input.present_sources.find(input.lang);
    bool language_there = language_sources != input.present_sources.end();
    if (language_there) {
        for (const auto& file : language_sources->second) {
            if (file.second.loaded) language_encoding = file.second.encoding;
            if (file.second.loaded) break;
        }
    }
    for (const auto& module : translations.modules) {
        std::string library_module = LibraryText(module.first);
        const FileSource* file = nullptr;
        if (language_there) {
            auto found = language_sources->second.find(library_module);
            if (found != language_sources->second.end()) file = &found->second;
        }
        std::string declared = file != nullptr ? file->encoding : language_there ? language_encoding
                                                                                 : input.encoding_option;
        if (declared.empty()) declared = "utf-8";
        const ModuleTexts* old = nullptr;
        if (there != nullptr) {
            auto found = there->find(library_module);
            if (found != there->end()) old = &found->second;
        }
        std::string description = module.second.has_description ? module.second.description
                                  : old != nullptr ? Readable(old->description.c_str())
                                                   : std::string();
        bool held = true;
        std::string content =
            DescriptionFileText(declared, description, MergedItems(old, file, module.second, module.first), held);
        std::string target = input.out_dir + qel::platform::kPathSeparator + module.first + "." + input.lang + ".xml";
        if (!held) {
            PrintError("qelerr: %s: a text of module \"%s\" has a character that %s cannot hold; nothing is written\n",
                       target.c_str(), module.first.c_str(), declared.c_str());
            return false;
        }
        files[target] = content;
    }
    return true;
}

// Writes the merged files (none when one is there already, without --force) and
// msgfmt's counts; the exit status.
int WriteImport(const Arguments& parsed, const ImportInput& input, const Translations& translations,
                const std::map<std::string, std::string>& files) {
    std::string error;
    if (!parsed.Has("--force")) {
        // Nothing is written when any file is there already.
        bool any_there = false;
        for (const auto& file : files) {
            if (Examine(file.first, error) == PathKind::kMissing) continue;
            PrintError("qelerr: %s is there already; give --force to overwrite it\n", file.first.c_str());
            any_there = true;
        }
        if (any_there) return kProblems;
    }
    if (!files.empty() && !MakeDirectories(input.out_dir, error)) {
        PrintError("qelerr: cannot make %s: %s\n", input.out_dir.c_str(), error.c_str());
        return kProblems;
    }
    int problems = 0;
    for (const auto& file : files) {
        std::string why;
        if (!WriteFile(file.first, file.second, why)) {
            PrintError("qelerr: cannot write %s: %s\n", file.first.c_str(), why.c_str());
            ++problems;
            continue;
        }
        Print("wrote %s\n", file.first.c_str());
    }
    // As msgfmt --statistics counts.
    auto counted = [](int count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    Print("%s, %s, %s.\n", counted(translations.translated, "translated message", "translated messages").c_str(),
          counted(translations.fuzzy, "fuzzy translation", "fuzzy translations").c_str(),
          counted(translations.untranslated, "untranslated message", "untranslated messages").c_str());
    if (translations.fuzzy > 0 && !input.use_fuzzy) {
        Print("fuzzy translations are left out; give --use-fuzzy to import them\n");
    }
    return problems == 0 ? kOk : kProblems;
}

int Import(const Arguments& parsed) {
    ImportInput input;
    int status = ReadImport(parsed, input);
    if (status != kOk) return status;
    Translations translations = CollectTranslations(input);
    if (translations.errors > 0) {
        PrintError("qelerr: %d error%s in %s; nothing is written\n", translations.errors,
                   translations.errors == 1 ? "" : "s", input.path.c_str());
        return kProblems;
    }
    std::map<std::string, std::string> files;  // path -> content
    if (!MergeFiles(input, translations, files)) return kProblems;
    return WriteImport(parsed, input, translations, files);
}

int Update(const Arguments& parsed) {
    const std::string& path = parsed.positional[0];
    std::vector<PoEntry> old_entries;
    if (!ReadPoFile(path, old_entries)) return kProblems;
    qel::CQelError catalogue;
    int status = kOk;
    std::string lang = PoTargetLanguage(parsed, path, old_entries, catalogue, status);
    if (lang.empty()) return status;
    CatalogueSources sources;
    if (!LoadForExport(parsed, std::string(), catalogue, sources, status)) return status;
    std::string source = parsed.Value("--source", "en-us");
    int problems = 0;
    std::vector<PoEntry> fresh = EntriesOf(catalogue, sources, source, lang, false, problems);

    std::map<std::string, const PoEntry*> old_by_context;
    const PoEntry* header = nullptr;
    for (const PoEntry& entry : old_entries) {
        if (entry.IsHeader()) {
            header = &entry;
            continue;
        }
        const PoEntry*& slot = old_by_context[entry.context];
        if (slot == nullptr || (slot->obsolete && !entry.obsolete)) slot = &entry;
    }
    std::string out;
    if (header != nullptr) {
        PoEntry kept = *header;
        out = FormatPoEntry(kept).substr(1);
    } else {
        out = PoHeader(source, lang);
    }
    int unchanged = 0, changed = 0, added = 0, obsolete = 0, errors = 0;
    std::map<std::string, std::set<uint32_t>> positional = PositionalCodes(sources);
    std::set<std::string> current;
    for (PoEntry entry : fresh) {
        current.insert(entry.context);
        auto found = old_by_context.find(entry.context);
        if (found == old_by_context.end() || found->second->translation.empty()) {
            if (found == old_by_context.end()) ++added;
            else ++unchanged;
            out += FormatPoEntry(entry);
            continue;
        }
        const PoEntry& old = *found->second;
        entry.translation = old.translation;
        entry.translator_comments = old.translator_comments;
        for (const std::string& flag : old.flags) {
            if (flag != "c-format") entry.SetFlag(flag, true);
        }
        if (old.id != entry.id) {
            entry.SetFlag("fuzzy", true);
            entry.has_previous_id = true;
            entry.previous_id = old.has_previous_id ? old.previous_id : old.id;
            ++changed;
        } else {
            if (old.HasFlag("fuzzy") && old.has_previous_id) {
                entry.has_previous_id = true;
                entry.previous_id = old.previous_id;
            }
            ++unchanged;
        }
        // A translation that stays in use is held to its source text as an import holds it.
        ContextName name;
        PoEntry kept = entry;
        kept.translation_line = old.translation_line;
        kept.translation_column = old.translation_column;
        if (!parsed.Has("--no-check-format") && !entry.HasFlag("fuzzy") && ReadContext(entry.context, name) &&
            !TranslationFormatHolds(path, kept, positional[name.module].count(name.code) != 0)) {
            ++errors;
        }
        out += FormatPoEntry(entry);
    }
    if (errors > 0) {
        PrintError("qelerr: %d error%s in %s; nothing is written\n", errors, errors == 1 ? "" : "s", path.c_str());
        return kProblems;
    }
    // Translations of texts that are gone stay, obsolete, for a later return of the code.
    for (const PoEntry& old : old_entries) {
        if (old.IsHeader() || current.count(old.context) != 0 || old.translation.empty()) continue;
        if (old_by_context[old.context] != &old) continue;
        PoEntry gone = old;
        gone.obsolete = true;
        gone.references.clear();
        gone.extracted_comments.clear();
        out += FormatPoEntry(gone);
        ++obsolete;
    }
    std::string output = parsed.Value("--output", path);
    if (!WriteOutput(output, out)) return kProblems;
    if (output != "-" && !output.empty()) {
        Print("%s: %d unchanged, %d changed (fuzzy), %d new, %d obsolete\n", output.c_str(), unchanged, changed,
              added, obsolete);
    }
    return problems == 0 ? kOk : kProblems;
}

}  // namespace

std::string PoHelp() { return kPoHelp; }
int RunPoExport(const Arguments& parsed) { return Export(parsed); }
int RunPoImport(const Arguments& parsed) { return Import(parsed); }
int RunPoUpdate(const Arguments& parsed) { return Update(parsed); }

}  // namespace qelerr
