// qelerr header: the catalogue's codes as named constants of a C header, for C and C++
// callers, with each code's message as its comment. The same files give the same bytes:
// nothing of the machine, the folder's path or the time goes into the header.
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "catalogue_sources.h"
#include "catalogue_texts.h"
#include "console.h"
#include "description_scan.h"
#include "tool.h"

namespace qelerr {

namespace {

const char kHeaderHelp[] =
    "usage: qelerr header [--dir D] [--lang L] [--guard NAME] [--output FILE]\n"
    "\n"
    "Writes a C header, for C and C++, of every module's codes as named constants:\n"
    "  #define <MODULE>_MODULE \"<module>\"   the module's name, as lookups take it\n"
    "  #define <MODULE>_<NAME> <code>u       one per code, its message as a comment\n"
    "<MODULE> is the module's name in upper case with \"_\" for what a C name cannot\n"
    "hold; <NAME> is the Item's Name attribute (the library ignores it; qelerr check\n"
    "validates it), or for a code without one, its number (<MODULE>_0X3001). The\n"
    "comments are in language L (default en-us; another language where L lacks the\n"
    "code). The guard is NAME (default QELERROR_CODES_H). The same files give the same\n"
    "bytes. Exit status 1 when two constants, or a constant and the guard, would have\n"
    "one name.\n";

std::string Identifier(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += plain ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) : '_';
    }
    if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(0, "_");
    return out;
}

// A comment's text on one line, that can neither end the comment ("*/") nor seem to
// open another ("/*", which -Wcomment warns of): a space goes between the two.
std::string CommentText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (!out.empty() && ((c == '/' && out.back() == '*') || (c == '*' && out.back() == '/'))) out += ' ';
        out += c;
    }
    return out;
}

// The module's name as a C string of the library's bytes. A "?" after another is
// written "\?", so that no "??" begins a trigraph (which C99 and C++98 read: "??=" is
// "#").
std::string CString(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '?' && out.back() == '?') {
            out += "\\?";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Value(uint32_t code, const std::string& spelling) {
    char text[24];
    bool hexadecimal = spelling.compare(0, 2, "0x") == 0;
    std::snprintf(text, sizeof text, hexadecimal ? "0x%X" : "%u", static_cast<unsigned>(code));
    return std::string(text) + "u";
}

}  // namespace

std::string HeaderHelp() { return kHeaderHelp; }

int RunHeader(const Arguments& parsed) {
    std::string dir = parsed.Value("--dir");
    if (!dir.empty() && !RequireFolder(dir)) return kUsage;
    std::string guard = parsed.Value("--guard", "QELERROR_CODES_H");
    if (!IsCIdentifier(guard)) {
        PrintError("qelerr: --guard takes a C identifier, not \"%s\"\n", guard.c_str());
        return kUsage;
    }
    std::string lang = parsed.Value("--lang", "en-us");
    qel::CQelError catalogue;
    CatalogueSources sources = LoadWithSources(catalogue, CatalogueDir(parsed));
    CatalogueTexts texts = TextsOf(catalogue);
    // Languages in the order their texts are taken: L first, then the others by code.
    std::vector<std::string> order;
    if (texts.count(lang) != 0) order.push_back(lang);
    for (const auto& language : texts) {
        if (language.first != lang) order.push_back(language.first);
    }
    std::set<std::string> modules;
    for (const auto& language : texts) {
        for (const auto& module : language.second) {
            if (module.first != "system") modules.insert(module.first);
        }
    }
    std::string out = "/* The codes of the qelerror catalogue, made by \"qelerr header\" from its description\n"
                      "   files; do not edit. */\n#ifndef " + guard + "\n#define " + guard + "\n";
    // constant -> what it names, for clashes; the guard is a macro name of the header too
    std::map<std::string, std::string> taken = {{guard, "the include guard"}};
    int clashes = 0;
    auto define = [&](const std::string& name, const std::string& what) {
        auto first = taken.emplace(name, what);
        if (first.second) return true;
        PrintError("qelerr: %s would name both %s and %s\n", name.c_str(), first.first->second.c_str(), what.c_str());
        ++clashes;
        return false;
    };
    for (const std::string& module : modules) {
        std::string prefix = Identifier(DisplayText(module));
        std::string shown = DisplayText(module);
        const ModuleTexts* described = nullptr;
        std::set<uint32_t> codes;
        for (const std::string& language : order) {
            auto found = texts[language].find(module);
            if (found == texts[language].end()) continue;
            if (described == nullptr) described = &found->second;
            for (const auto& item : found->second.items) codes.insert(item.first);
        }
        std::string description = described != nullptr ? Readable(described->description.c_str()) : "";
        out += "\n/* Module \"" + CommentText(shown) + "\"" + (description.empty() ? "" : ": " + CommentText(description)) +
               " */\n";
        if (define(prefix + "_MODULE", "the name of module \"" + shown + "\"")) {
            out += "#define " + prefix + "_MODULE " + CString(module) + "\n";
        }
        for (uint32_t code : codes) {
            const char* message = nullptr;
            const ItemSource* named = nullptr;
            const ItemSource* spelled = nullptr;
            for (const std::string& language : order) {
                auto found = texts[language].find(module);
                if (found == texts[language].end()) continue;
                auto item = found->second.items.find(code);
                if (item == found->second.items.end()) continue;
                if (message == nullptr) message = item->second.message;
                const FileSource& file = sources[language][module];
                auto source = file.items.find(code);
                if (source == file.items.end()) continue;
                if (spelled == nullptr) spelled = &source->second;
                if (named == nullptr && source->second.has_name && IsCIdentifier(source->second.name)) {
                    named = &source->second;
                }
            }
            std::string spelling = spelled != nullptr ? spelled->spelling : std::string();
            char number[16];
            std::snprintf(number, sizeof number, "0X%X", static_cast<unsigned>(code));
            std::string name = prefix + "_" + (named != nullptr ? named->name : std::string(number));
            if (!define(name, "code " + CodeText(code) + " of module \"" + shown + "\"")) continue;
            out += "/* " + CommentText(Readable(message)) + " */\n#define " + name + " " + Value(code, spelling) + "\n";
        }
    }
    out += "\n#endif\n";
    if (clashes > 0) return kProblems;
    std::string output = parsed.Value("--output");
    if (output.empty()) return Write(stdout, out) ? kOk : kProblems;
    std::string why;
    if (!WriteFile(output, out, why)) {
        PrintError("qelerr: cannot write %s: %s\n", output.c_str(), why.c_str());
        return kProblems;
    }
    return kOk;
}

}  // namespace qelerr
