// qelerr lookup, list and dump: the catalogue as the library answers it.
#include <cstdio>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "tool.h"

namespace qelerr {

namespace {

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

const char kDumpHelp[] =
    "usage: qelerr dump [--dir D] [--lang L] [--json]\n"
    "\n"
    "The whole catalogue (or language L): language, module, code, message, suggestion.\n"
    "With --json, one JSON object in UTF-8:\n"
    "  {\"default_language\": ..., \"languages\": {LANG: {MODULE: {\"description\": ...,\n"
    "   \"codes\": {\"CODE\": {\"message\": ..., \"suggestion\": ... or null}}}}}}\n";

// Starts a catalogue from `--dir` or the library's own folder.
void Load(const Arguments& parsed, qel::CQelError& catalogue) {
    catalogue.InitializeFrom(parsed.Value("--dir", DefaultCatalogueDir()));
}

}  // namespace

int RunLookup(const std::vector<std::string>& args) {
    Arguments parsed;
    if (!ParseArguments(args, {"--dir", "--lang"}, {}, parsed)) return kUsage;
    if (parsed.Has("--help")) {
        std::fputs(kLookupHelp, stdout);
        return kOk;
    }
    uint32_t code = 0;
    if (parsed.positional.size() != 2 || !ParseCommandLineCode(parsed.positional[1], code)) {
        std::fputs(kLookupHelp, stderr);
        return kUsage;
    }
    qel::CQelError catalogue;
    Load(parsed, catalogue);
    const std::string& module = parsed.positional[0];
    const char* message = nullptr;
    const char* suggestion = nullptr;
    std::string answered;
    if (!parsed.Value("--lang").empty()) {
        std::string lang = parsed.Value("--lang");
        if (catalogue.GetErrInfoByLang(lang.c_str(), module.c_str(), code, &message, &suggestion)) answered = lang;
    } else if (const std::string* language = catalogue.FindErrInfo(module.c_str(), code, &message, &suggestion)) {
        answered = *language;
    }
    if (answered.empty()) {
        std::printf("%s %s: %s\n", module.c_str(), CodeText(code).c_str(), Red("not found").c_str());
        return kProblems;
    }
    std::string how = parsed.Value("--lang").empty() && answered != catalogue.DefaultLanguage()
                          ? " (the default language " + catalogue.DefaultLanguage() + " lacks it)"
                          : "";
    std::printf("%s %s, answered in %s%s\n", Bold(module).c_str(), CodeText(code).c_str(), answered.c_str(),
                how.c_str());
    std::printf("  message:    %s\n", Readable(message).c_str());
    std::printf("  suggestion: %s\n", suggestion != nullptr ? Readable(suggestion).c_str() : "(none)");
    return kOk;
}

int RunList(const std::vector<std::string>& args) {
    Arguments parsed;
    if (!ParseArguments(args, {"--dir", "--lang"}, {}, parsed)) return kUsage;
    if (parsed.Has("--help")) {
        std::fputs(kListHelp, stdout);
        return kOk;
    }
    if (!parsed.positional.empty()) {
        std::fputs(kListHelp, stderr);
        return kUsage;
    }
    qel::CQelError catalogue;
    Load(parsed, catalogue);
    std::string lang = parsed.Value("--lang");
    if (lang.empty()) {
        for (const auto& language : catalogue.Languages()) {
            std::printf("%-10s %zu module%s%s\n", language.first.c_str(), language.second.size(),
                        language.second.size() == 1 ? "" : "s",
                        language.first == catalogue.DefaultLanguage() ? "  (default)" : "");
        }
        return kOk;
    }
    auto language = catalogue.Languages().find(lang);
    if (language == catalogue.Languages().end()) {
        std::printf("%s: %s\n", lang.c_str(), Red("no such language").c_str());
        return kProblems;
    }
    for (const auto& module : language->second) {
        std::printf("%-16s %s\n", Readable(module.first.c_str()).c_str(),
                    Readable(module.second.description.c_str()).c_str());
    }
    return kOk;
}

int RunDump(const std::vector<std::string>& args) {
    Arguments parsed;
    if (!ParseArguments(args, {"--dir", "--lang"}, {"--json"}, parsed)) return kUsage;
    if (parsed.Has("--help")) {
        std::fputs(kDumpHelp, stdout);
        return kOk;
    }
    if (!parsed.positional.empty()) {
        std::fputs(kDumpHelp, stderr);
        return kUsage;
    }
    qel::CQelError catalogue;
    Load(parsed, catalogue);
    std::string only = parsed.Value("--lang");
    bool json = parsed.Has("--json");
    if (json) {
        std::printf("{\"default_language\": %s, \"languages\": {", JsonString(catalogue.DefaultLanguage()).c_str());
    }
    const char* language_separator = "";
    for (const auto& language : catalogue.Languages()) {
        if (!only.empty() && language.first != only) continue;
        if (json) {
            std::printf("%s\n  %s: {", language_separator, JsonString(Readable(language.first.c_str())).c_str());
        } else {
            std::printf("%s\n", Bold(language.first).c_str());
        }
        language_separator = ",";
        const char* module_separator = "";
        for (const auto& module : language.second) {
            if (json) {
                std::printf("%s\n    %s: {\"description\": %s, \"codes\": {", module_separator,
                            JsonString(Readable(module.first.c_str())).c_str(),
                            JsonString(Readable(module.second.description.c_str())).c_str());
            } else {
                std::printf("  %s: %s\n", Readable(module.first.c_str()).c_str(),
                            Readable(module.second.description.c_str()).c_str());
            }
            module_separator = ",";
            const char* code_separator = "";
            if (module.second.codes != nullptr) {
                for (const auto& item : *module.second.codes) {
                    const qel::ErrItem& entry = item.second;
                    if (json) {
                        std::printf("%s\n      \"%u\": {\"message\": %s, \"suggestion\": %s}", code_separator,
                                    static_cast<unsigned>(item.first), JsonString(Readable(entry.message.get())).c_str(),
                                    entry.suggestion != nullptr ? JsonString(Readable(entry.suggestion.get())).c_str()
                                                                : "null");
                    } else {
                        std::printf("    %s %s\n", CodeText(item.first).c_str(), Readable(entry.message.get()).c_str());
                        if (entry.suggestion != nullptr) {
                            std::printf("      suggestion: %s\n", Readable(entry.suggestion.get()).c_str());
                        }
                    }
                    code_separator = ",";
                }
            }
            if (json) std::printf("}}");
        }
        if (json) std::printf("\n  }");
    }
    if (json) std::printf("\n}}\n");
    return kOk;
}

}  // namespace qelerr
