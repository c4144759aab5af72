// qelerr lookup, list and dump: the catalogue as the library answers it.
#include <cstdio>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "catalogue_texts.h"
#include "console.h"
#include "tool.h"

namespace qelerr {

namespace {

// RunLookup prints which language answered, so these lines describe both of its branches, with and
// without --lang.
const char kLookupHelp[] =
    "usage: qelerr lookup [--dir D] [--lang L] MODULE CODE\n"
    "\n"
    "The message and suggestion of CODE (decimal, 0x hexadecimal, or negative) in MODULE, as\n"
    "the library answers: in language L only, or without --lang in the default language\n"
    "first and then in the other languages. Says which language answered. Exit status 1\n"
    "when nothing is found.\n";

const char kListHelp[] =
    "usage: qelerr list [--dir D] [--lang L]\n"
    "\n"
    "The loaded languages, or with --lang the modules of language L with descriptions.\n";

// The JSON outline repeats by hand what JsonDump writes further down; a change to its keys or
// nesting has to be made here as well.
const char kDumpHelp[] =
    "usage: qelerr dump [--dir D] [--lang L] [--json]\n"
    "\n"
    "The whole catalogue (or language L): language, module, code, message, suggestion.\n"
    "With --json, one JSON object in UTF-8:\n"
    "  {\"default_language\": ..., \"languages\": {LANG: {MODULE: {\"description\": ...,\n"
    "   \"codes\": {\"CODE\": {\"message\": ..., \"suggestion\": ... or null}}}}}}\n";

// Starts a catalogue from `--dir` or the library's own folder; false (said on standard
// error) when the --dir given is not a folder.
bool Load(const Arguments& parsed, qel::CQelError& catalogue) {
    // Without --dir the value is empty, no folder is checked and CatalogueDir alone picks the
    // place. The check comes before InitializeFrom, so on false the catalogue has not been started
    // and each caller returns kUsage.
    std::string dir = parsed.Value("--dir");
    if (!dir.empty() && !RequireFolder(dir)) return false;
    catalogue.InitializeFrom(CatalogueDir(parsed));
    return true;
}

}  // namespace

std::string LookupHelp() { return kLookupHelp; }
std::string ListHelp() { return kListHelp; }
std::string DumpHelp() { return kDumpHelp; }

// Reads positional[0] and positional[1] unchecked, so both must be there before the call. An empty
// `answered` stands for nothing found until the end.
int RunLookup(const Arguments& parsed) {
    uint32_t code = 0;
    // The code is parsed before the catalogue is loaded, so a mistyped number costs no reading of
    // files.
    if (!ParseCommandLineCode(parsed.positional[1], code)) {
        PrintError("qelerr: \"%s\" is not a code: give a decimal, 0x hexadecimal or negative number of "
                   "32 bits\n", parsed.positional[1].c_str());
        return kUsage;
    }
    qel::CQelError catalogue;
    if (!Load(parsed, catalogue)) return kUsage;
    const std::string& module_text = parsed.positional[0];
    // Module names come from file names, in the text the library's callers speak.
    const std::string module = LibraryText(module_text);
    const char* message = nullptr;
    const char* suggestion = nullptr;
    std::string answered;
    // With --lang one language is asked and no other. Without it FindErrInfo does the search and
    // returns the language that answered; on null the branch is skipped and `answered` stays
    // empty.
    if (!parsed.Value("--lang").empty()) {
        std::string lang = parsed.Value("--lang");
        if (catalogue.GetErrInfoByLang(lang.c_str(), module.c_str(), code, &message, &suggestion)) answered = lang;
    } else if (const char* language = catalogue.FindErrInfo(module.c_str(), code, &message, &suggestion)) {
        answered = language;
    }
    if (answered.empty()) {
        Print("%s %s: %s\n", module_text.c_str(), CodeText(code).c_str(), Red("not found").c_str());
        return kProblems;
    }
    // Only an answer that had to pass over the default language gets this remark: with default
    // "en" and an answer from "de" the line ends "answered in de (the default language en lacks
    // it)". With --lang the user chose the language, so nothing is added.
    std::string how = parsed.Value("--lang").empty() && answered != catalogue.DefaultLanguage()
                          ? " (the default language " + catalogue.DefaultLanguage() + " lacks it)"
                          : "";
    Print("%s %s, answered in %s%s\n", Bold(module_text).c_str(), CodeText(code).c_str(), answered.c_str(),
                how.c_str());
    Print("  message:    %s\n", Readable(message).c_str());
    // A null suggestion means the item has none, and is tested before Readable is given it.
    Print("  suggestion: %s\n", suggestion != nullptr ? Readable(suggestion).c_str() : "(none)");
    return kOk;
}

int RunList(const Arguments& parsed) {
    qel::CQelError catalogue;
    if (!Load(parsed, catalogue)) return kUsage;
    std::string lang = parsed.Value("--lang");
    // The maps sort languages and modules by the bytes of their names, so the listing does not
    // depend on the order inside the catalogue.
    CatalogueTexts texts = TextsOf(catalogue);
    if (lang.empty()) {
        for (const auto& language : texts) {
            Print("%-10s %zu module%s%s\n", language.first.c_str(), language.second.size(),
                        language.second.size() == 1 ? "" : "s",
                        language.first == catalogue.DefaultLanguage() ? "  (default)" : "");
        }
        return kOk;
    }
    // The language must be spelled exactly as the catalogue holds it. An unknown one is a finding
    // (kProblems), while a bad --dir is a usage error.
    auto language = texts.find(lang);
    if (language == texts.end()) {
        Print("%s: %s\n", lang.c_str(), Red("no such language").c_str());
        return kProblems;
    }
    for (const auto& module : language->second) {
        Print("%-16s %s\n", Readable(module.first.c_str()).c_str(),
                    Readable(module.second.description.c_str()).c_str());
    }
    return kOk;
}

namespace {

// What dump prints, one call per level of the catalogue; texts in the library's own
// encodings (made readable by the printer).
class DumpPrinter {
public:
    // Calls come nested: Begin, then for each language Language, its modules (Module, the Items,
    // EndModule) and EndLanguage, and at last End. `first` is true for the first entry within its
    // parent. The closing calls do nothing by default, as a format without brackets needs none.
    virtual ~DumpPrinter() = default;
    virtual void Begin(const std::string& default_language) = 0;
    virtual void Language(const std::string& code, bool first) = 0;
    virtual void Module(const std::string& name, const std::string& description, bool first) = 0;
    virtual void Item(uint32_t code, const char* message, const char* suggestion, bool first) = 0;
    virtual void EndModule() {}
    virtual void EndLanguage() {}
    virtual void End() {}
};

// Indentation alone shows the level here, so `first` and the closing calls go unused.
class TextDump : public DumpPrinter {
public:
    void Begin(const std::string&) override {}
    void Language(const std::string& code, bool) override { Print("%s\n", Bold(code).c_str()); }
    void Module(const std::string& name, const std::string& description, bool) override {
        Print("  %s: %s\n", Readable(name.c_str()).c_str(), Readable(description.c_str()).c_str());
    }
    void Item(uint32_t code, const char* message, const char* suggestion, bool) override {
        Print("    %s %s\n", CodeText(code).c_str(), Readable(message).c_str());
        if (suggestion != nullptr) Print("      suggestion: %s\n", Readable(suggestion).c_str());
    }
};

// Each entry but the first writes the comma before itself, because a printer is not told which
// entry is the last. Every brace opened by Begin, Language or Module is closed by the matching End
// call, so leaving one out breaks the JSON.
class JsonDump : public DumpPrinter {
public:
    void Begin(const std::string& default_language) override {
        Print("{\"default_language\": %s, \"languages\": {", JsonString(default_language).c_str());
    }
    void Language(const std::string& code, bool first) override {
        Print("%s\n  %s: {", first ? "" : ",", JsonString(Readable(code.c_str())).c_str());
    }
    void Module(const std::string& name, const std::string& description, bool first) override {
        Print("%s\n    %s: {\"description\": %s, \"codes\": {", first ? "" : ",",
              JsonString(Readable(name.c_str())).c_str(), JsonString(Readable(description.c_str())).c_str());
    }
    void Item(uint32_t code, const char* message, const char* suggestion, bool first) override {
        // JSON keys are strings, so the code is written as quoted decimal: 0x1004 becomes "4100".
        // A missing suggestion is a bare null, which differs from an empty string.
        Print("%s\n      \"%u\": {\"message\": %s, \"suggestion\": %s}", first ? "" : ",",
              static_cast<unsigned>(code), JsonString(Readable(message)).c_str(),
              suggestion != nullptr ? JsonString(Readable(suggestion)).c_str() : "null");
    }
    // Closes "codes", then the module.
    void EndModule() override { Print("}}"); }
    void EndLanguage() override { Print("\n  }"); }
    // Closes "languages", then the outer object.
    void End() override { Print("\n}}\n"); }
};

void Dump(const qel::CQelError& catalogue, const std::string& only, DumpPrinter& printer) {
    printer.Begin(catalogue.DefaultLanguage());
    bool first_language = true;
    for (const auto& language : TextsOf(catalogue)) {
        // The filter comes before first_language is cleared; otherwise a chosen language that is
        // not the first in the map would begin with a comma.
        if (!only.empty() && language.first != only) continue;
        printer.Language(language.first, first_language);
        first_language = false;
        bool first_module = true;
        for (const auto& module : language.second) {
            printer.Module(module.first, module.second.description, first_module);
            first_module = false;
            bool first_item = true;
            for (const auto& item : module.second.items) {
                printer.Item(item.first, item.second.message, item.second.suggestion, first_item);
                first_item = false;
            }
            printer.EndModule();
        }
        printer.EndLanguage();
    }
    printer.End();
}

}  // namespace

int RunDump(const Arguments& parsed) {
    qel::CQelError catalogue;
    if (!Load(parsed, catalogue)) return kUsage;
    std::string only = parsed.Value("--lang");
    // Asked before Dump prints anything, since an unknown language would otherwise pass the filter
    // nowhere and give an empty dump with a good exit status.
    if (!only.empty() && catalogue.Frozen().image().FindLanguage(only.data(), only.size()) < 0) {
        Print("%s: %s\n", only.c_str(), Red("no such language").c_str());
        return kProblems;
    }
    TextDump text;
    JsonDump json;
    // TextDump and JsonDump are unrelated siblings, so the conditional needs one side cast to the
    // base to have a common type. It yields a reference and nothing is copied.
    Dump(catalogue, only, parsed.Has("--json") ? static_cast<DumpPrinter&>(json) : text);
    return kOk;
}

}  // namespace qelerr
