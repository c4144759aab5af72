// qelerr po export / import: translations through gettext PO files. Each entry's
// context names the module, the code and the text ("net|4097|message",
// "net|4097|suggestion", "net|description"); its msgid is the source language's text
// and its msgstr the translation.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "catalogue_texts.h"
#include "support/platform.h"
#include "console.h"
#include "tool.h"

namespace qelerr {

namespace {

const char kPoHelp[] =
    "usage: qelerr po export [--dir D] [--source S] --lang L [--output FILE]\n"
    "       qelerr po import [--lang L] [--out-dir D] [--force] FILE\n"
    "\n"
    "export writes a PO file for translating the catalogue from language S (default\n"
    "en-us) into language L: one entry per message, suggestion and module description,\n"
    "with L's present text as the translation. Where S lacks a text, L's own stands as\n"
    "the msgid, so that nothing of L is lost.\n"
    "\n"
    "import writes one description file <module>.<L>.xml per module into D (default: the\n"
    "current folder, made when missing) from the translated entries of FILE; L comes\n"
    "from the file's X-Qelerror-Language header unless given. A code the entry's context\n"
    "writes in hexadecimal (\"net|0x1004|message\") keeps that spelling. Files that are\n"
    "there already are not overwritten unless --force.\n";

std::string PoQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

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

// "zh-cn" -> "zh_CN", the form PO headers use.
std::string PoLanguage(const std::string& code) {
    std::string out = code;
    std::string::size_type dash = out.find('-');
    if (dash == std::string::npos) return out;
    out[dash] = '_';
    for (size_t i = dash + 1; i < out.size(); ++i) {
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
    return out;
}

std::string RevisionDate() {
    std::time_t now = std::time(nullptr);
    char text[32] = "1970-01-01 00:00+0000";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", utc);
    return text;
}

struct Entry {
    std::string context;
    std::string source;
    std::string translation;
};

const LanguageTexts* Modules(const CatalogueTexts& texts, const std::string& lang) {
    auto found = texts.find(lang);
    return found == texts.end() ? nullptr : &found->second;
}

const qel::FrozenCatalogue::Item* Item(const LanguageTexts* modules, const std::string& module, uint32_t code) {
    if (modules == nullptr) return nullptr;
    auto found = modules->find(module);
    if (found == modules->end()) return nullptr;
    auto item = found->second.items.find(code);
    return item == found->second.items.end() ? nullptr : &item->second;
}

void Add(std::vector<Entry>& entries, const std::string& context, const char* source, const char* translation) {
    std::string from = Readable(source);
    std::string to = Readable(translation);
    if (from.empty()) from = to;  // a text only the target language has
    if (from.empty()) return;
    entries.push_back(Entry{context, from, to});
}

int Export(const Arguments& parsed) {
    std::string lang = parsed.Value("--lang");
    std::string source = parsed.Value("--source", "en-us");
    if (lang.empty()) {
        Write(stderr, kPoHelp);
        return kUsage;
    }
    std::string dir = parsed.Value("--dir");
    if (!dir.empty() && !RequireFolder(dir)) return kUsage;
    qel::CQelError catalogue;
    catalogue.InitializeFrom(CatalogueDir(parsed));
    CatalogueTexts texts = TextsOf(catalogue);
    const LanguageTexts* from = Modules(texts, source);
    const LanguageTexts* to = Modules(texts, lang);
    // Every module and code either language has, the built-in module aside.
    std::map<std::string, std::map<uint32_t, bool>> codes;
    for (const LanguageTexts* modules : {from, to}) {
        if (modules == nullptr) continue;
        for (const auto& module : *modules) {
            if (module.first == "system") continue;
            std::map<uint32_t, bool>& module_codes = codes[module.first];
            for (const auto& item : module.second.items) module_codes[item.first] = true;
        }
    }
    std::vector<Entry> entries;
    for (const auto& module : codes) {
        auto description = [&](const LanguageTexts* modules) -> const char* {
            if (modules == nullptr) return "";
            auto found = modules->find(module.first);
            return found == modules->end() ? "" : found->second.description.c_str();
        };
        Add(entries, module.first + "|description", description(from), description(to));
        for (const auto& code : module.second) {
            const qel::FrozenCatalogue::Item* source_item = Item(from, module.first, code.first);
            const qel::FrozenCatalogue::Item* target_item = Item(to, module.first, code.first);
            std::string context = module.first + "|" + std::to_string(code.first);
            Add(entries, context + "|message", source_item != nullptr ? source_item->message : "",
                target_item != nullptr ? target_item->message : "");
            Add(entries, context + "|suggestion",
                source_item != nullptr && source_item->suggestion != nullptr ? source_item->suggestion : "",
                target_item != nullptr && target_item->suggestion != nullptr ? target_item->suggestion : "");
        }
    }

    std::ostringstream po;
    po << "# Translation of the qelerror catalogue from " << source << " into " << lang << ".\n"
       << "msgid \"\"\nmsgstr \"\"\n"
       << "\"Project-Id-Version: qelerror catalogue\\n\"\n"
       << "\"Report-Msgid-Bugs-To: \\n\"\n"
       << "\"PO-Revision-Date: " << RevisionDate() << "\\n\"\n"
       << "\"Last-Translator: \\n\"\n"
       << "\"Language-Team: \\n\"\n"
       << "\"Language: " << PoLanguage(lang) << "\\n\"\n"
       << "\"MIME-Version: 1.0\\n\"\n"
       << "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
       << "\"Content-Transfer-Encoding: 8bit\\n\"\n"
       << "\"X-Qelerror-Source-Language: " << source << "\\n\"\n"
       << "\"X-Qelerror-Language: " << lang << "\\n\"\n";
    for (const Entry& entry : entries) {
        po << "\nmsgctxt " << PoQuoted(entry.context) << "\nmsgid " << PoQuoted(entry.source) << "\nmsgstr "
           << PoQuoted(entry.translation) << "\n";
    }
    std::string output = parsed.Value("--output");
    if (output.empty()) {
        Write(stdout, po.str().c_str());
    } else {
        if (!WriteFile(output, po.str())) {
            PrintError("qelerr: cannot write %s: %s\n", output.c_str(), LastErrorText().c_str());
            return kProblems;
        }
    }
    return kOk;
}

// Reads a PO file's entries (context, msgid, msgstr); false when it is not one.
bool ReadPo(const std::string& path, std::vector<Entry>& entries, std::string& error) {
    std::istringstream file;
    {
        std::string text;
        if (!ReadFile(path, text)) {
            error = "cannot read " + path;
            return false;
        }
        file.str(text);
    }
    Entry current;
    std::string* field = nullptr;
    bool any = false;
    std::string line;
    int number = 0;
    auto finish = [&] {
        if (any) entries.push_back(current);
        current = Entry();
        any = false;
        field = nullptr;
    };
    while (std::getline(file, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string::size_type quote = line.find('"');
        if (quote == std::string::npos || line.back() != '"' || quote == line.size() - 1) {
            error = path + ":" + std::to_string(number) + ": not a PO line";
            return false;
        }
        std::string keyword = line.substr(0, quote);
        while (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
        std::string text;
        for (size_t i = quote + 1; i + 1 < line.size(); ++i) {
            if (line[i] != '\\' || i + 2 >= line.size()) {
                text += line[i];
                continue;
            }
            char c = line[++i];
            text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        if (keyword.empty()) {
            if (field == nullptr) {
                error = path + ":" + std::to_string(number) + ": a string outside an entry";
                return false;
            }
            *field += text;
            continue;
        }
        if (keyword == "msgctxt" || (keyword == "msgid" && field != &current.context)) finish();
        any = true;
        field = keyword == "msgctxt" ? &current.context : keyword == "msgid" ? &current.source
                : keyword == "msgstr" ? &current.translation : nullptr;
        if (field == nullptr) {
            error = path + ":" + std::to_string(number) + ": unknown keyword " + keyword;
            return false;
        }
        *field = text;
    }
    finish();
    return true;
}

struct ModuleTexts {
    std::string description;
    std::map<uint32_t, std::pair<std::string, std::string>> items;  // message, suggestion
    std::map<uint32_t, bool> has_suggestion;
    std::map<uint32_t, std::string> spelling;  // the code as the entry writes it ("0x1004")
};

int Import(const Arguments& parsed) {
    if (parsed.positional.size() != 1) {
        Write(stderr, kPoHelp);
        return kUsage;
    }
    std::vector<Entry> entries;
    std::string error;
    if (!ReadPo(parsed.positional[0], entries, error)) {
        PrintError("qelerr: %s\n", error.c_str());
        return kProblems;
    }
    std::string lang = parsed.Value("--lang");
    std::map<std::string, ModuleTexts> modules;
    int problems = 0;
    for (const Entry& entry : entries) {
        if (entry.context.empty() && entry.source.empty()) {
            std::string::size_type at = entry.translation.find("X-Qelerror-Language: ");
            if (lang.empty() && at != std::string::npos) {
                lang = entry.translation.substr(at + 21, entry.translation.find('\n', at) - at - 21);
            }
            continue;
        }
        if (entry.translation.empty()) continue;  // not translated
        std::string::size_type kind_at = entry.context.rfind('|');
        std::string kind = kind_at == std::string::npos ? "" : entry.context.substr(kind_at + 1);
        std::string head = kind_at == std::string::npos ? "" : entry.context.substr(0, kind_at);
        if (kind == "description") {
            modules[head].description = entry.translation;
            continue;
        }
        std::string::size_type code_at = head.rfind('|');
        uint32_t code = 0;
        if (code_at == std::string::npos || (kind != "message" && kind != "suggestion") ||
            !ParseCommandLineCode(head.substr(code_at + 1), code)) {
            PrintError("qelerr: the context \"%s\" names no module and code\n", entry.context.c_str());
            ++problems;
            continue;
        }
        ModuleTexts& texts = modules[head.substr(0, code_at)];
        std::string written = head.substr(code_at + 1);
        // A hexadecimal spelling is kept as the Code attribute; anything else is written
        // in decimal (a negative number as the value it stands for).
        if (written.compare(0, 2, "0x") == 0 && texts.spelling.count(code) == 0) texts.spelling[code] = written;
        if (kind == "message") {
            texts.items[code].first = entry.translation;
        } else {
            texts.items[code].second = entry.translation;
            texts.has_suggestion[code] = true;
        }
    }
    if (lang.empty()) {
        Write(stderr, "qelerr: the PO file names no language; give --lang\n");
        return kUsage;
    }
    // Module and language become a file name in --out-dir: a name that could lead out of
    // it, or into a sub-folder, is refused before anything is written.
    auto unsafe = [](const std::string& name) {
        return name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos ||
               name.find(':') != std::string::npos;
    };
    bool refused = false;
    if (unsafe(lang)) {
        PrintError("qelerr: the language \"%s\" cannot be part of a file name\n", lang.c_str());
        refused = true;
    }
    for (const auto& module : modules) {
        if (!unsafe(module.first)) continue;
        PrintError("qelerr: the module \"%s\" cannot be part of a file name\n", module.first.c_str());
        refused = true;
    }
    if (refused) return kProblems;
    std::string out_dir = parsed.Value("--out-dir", ".");
    if (!MakeDirectories(out_dir, error)) {
        PrintError("qelerr: cannot make %s: %s\n", out_dir.c_str(), error.c_str());
        return kProblems;
    }
    bool force = parsed.Has("--force");
    if (!force) {
        // Nothing is written when any file is there already.
        bool present = false;
        for (const auto& module : modules) {
            std::string path = out_dir + qel::platform::kPathSeparator + module.first + "." + lang + ".xml";
            if (Examine(path, error) == PathKind::kMissing) continue;
            PrintError("qelerr: %s is there already; give --force to overwrite it\n", path.c_str());
            present = true;
        }
        if (present) return kProblems;
    }
    for (const auto& module : modules) {
        std::string path = out_dir + qel::platform::kPathSeparator + module.first + "." + lang + ".xml";
        std::ostringstream file;
        file << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\""
             << XmlAttribute(module.second.description) << "\">\n";
        for (const auto& item : module.second.items) {
            if (item.second.first.empty()) continue;  // a suggestion without its message
            auto spelled = module.second.spelling.find(item.first);
            file << "  <Item Code=\""
                 << (spelled != module.second.spelling.end() ? spelled->second : std::to_string(item.first))
                 << "\" Description=\"" << XmlAttribute(item.second.first) << "\"";
            if (module.second.has_suggestion.count(item.first) != 0) {
                file << " Suggestion=\"" << XmlAttribute(item.second.second) << "\"";
            }
            file << "/>\n";
        }
        file << "</QelError>\n";
        if (!WriteFile(path, file.str())) {
            PrintError("qelerr: cannot write %s: %s\n", path.c_str(), LastErrorText().c_str());
            ++problems;
            continue;
        }
        Print("wrote %s\n", path.c_str());
    }
    return problems == 0 ? kOk : kProblems;
}

}  // namespace

int RunPo(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help") {
        Write(args.empty() ? stderr : stdout, kPoHelp);
        return args.empty() ? kUsage : kOk;
    }
    Arguments parsed;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "export") {
        if (!ParseArguments(rest, {"--dir", "--source", "--lang", "--output"}, {}, parsed)) return kUsage;
        if (parsed.Has("--help")) {
            Write(stdout, kPoHelp);
            return kOk;
        }
        return Export(parsed);
    }
    if (args[0] == "import") {
        if (!ParseArguments(rest, {"--lang", "--out-dir"}, {"--force"}, parsed)) return kUsage;
        if (parsed.Has("--help")) {
            Write(stdout, kPoHelp);
            return kOk;
        }
        return Import(parsed);
    }
    PrintError("qelerr: unknown po command \"%s\"\n\n%s", args[0].c_str(), kPoHelp);
    return kUsage;
}

}  // namespace qelerr
