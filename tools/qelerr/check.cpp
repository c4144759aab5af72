// qelerr check: description files read exactly as the library's start reads them,
// with every problem and every likely mistake reported by file, line and column.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "catalogue_texts.h"
#include "support/platform.h"
#include "support/xml_guard.h"
#include "console.h"
#include "diagnostics.h"
#include "tool.h"
#include "xml_text.h"

namespace qelerr {

namespace {

const char kCheckHelp[] =
    "usage: qelerr check [--quiet] [--werror] [--json] PATH...\n"
    "       qelerr check [--quiet] [--werror] [--json] --name NAME -\n"
    "       qelerr check --coverage DIR\n"
    "\n"
    "Reads every description file of each folder PATH (or each file PATH; \"-\" reads one\n"
    "file from standard input, judged by the file name NAME) as the library's start would.\n"
    "Each problem and warning is one line, PATH:LINE:COLUMN: error: TEXT (or warning:);\n"
    "below a file's lines a note tells the module and language it files under and its\n"
    "item count. Problems make the exit status 1; warnings (what the library accepts but\n"
    "an author probably did not mean) do not, unless --werror.\n"
    "\n"
    "  --quiet   problems only (warnings too with --werror); no notes, no summary\n"
    "  --werror  warnings count as problems\n"
    "  --json    a JSON array on standard output, one object per problem or warning:\n"
    "            {\"path\", \"line\", \"column\" (null when not known), \"severity\",\n"
    "             \"code\", \"text\"}\n"
    "\n"
    "With --coverage, shows per module and language the codes that language lacks while\n"
    "another language has them; gaps make the exit status 1.\n";

std::string BaseName(const std::string& path) {
    std::string::size_type cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path) {
    std::string::size_type cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Whether a file's own name is of the loader's form, judged as the library would see
// it in a folder without dots.
bool NameIsValid(const std::string& name) {
    return qel::SplitDescriptionPath(std::string(1, qel::platform::kPathSeparator) + name).valid;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// What a Code value really reads as, when that is not what it looks like; empty when
// it reads as it looks.
std::string CodeTrap(const char* text) {
    qel::CodeReading reading = qel::ReadCodeAttribute(text);
    std::string quoted = "Code \"" + std::string(text) + "\"";
    std::string read_as = "read as " + std::to_string(reading.value);
    switch (reading.quirk) {
        case qel::CodeQuirk::kNone: return std::string();
        case qel::CodeQuirk::kLeadingSpace: return "leading white space in " + quoted + " (" + read_as + ")";
        case qel::CodeQuirk::kSign: return "a sign in " + quoted + ": " + read_as;
        case qel::CodeQuirk::kUpperCaseHexPrefix:
            return quoted + " has an upper-case 0X and is read in base 10: " + read_as +
                   " (only a lower-case \"0x\" means hexadecimal)";
        case qel::CodeQuirk::kNoDigits: return quoted + " has no digits: " + read_as;
        case qel::CodeQuirk::kOutOfRange: return quoted + " is out of range: " + read_as;
        case qel::CodeQuirk::kTrailingText:
            return quoted + " ends in \"" + std::string(reading.rest) + "\", which is ignored: " + read_as;
    }
    return std::string();
}

// Reports what the loader meets; the catalogue it loads into answers the item counts.
class CheckObserver : public qel::LoadObserver {
public:
    CheckObserver(Report& report, const qel::CQelError& catalogue) : report_(report), catalogue_(catalogue) {}
    ~CheckObserver() override { FinishFile(); }

    // Files of a folder are shown as the folder was given, then their names.
    void BeginFolder(const std::string& shown) {
        folder_ = shown;
        if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') {
            folder_ += qel::platform::kPathSeparator;
        }
        entries_ = 0;
    }
    // A file given by itself: shown as given (or by the name standard input stands for).
    void BeginFile(const std::string& shown) {
        folder_.clear();
        single_shown_ = shown;
    }
    int entries() const { return entries_; }

    // The library's names and paths are in its own narrow encoding; they are shown as UTF-8.
    void EntryPassedOver(const std::string& library_name, bool is_directory) override {
        FinishFile();
        ++entries_;
        if (is_directory) return;
        Error(Shown(library_name), 0, 0, "unread-system-file",
              "the library never reads this file: of the names beginning with \"system.\" it reads only "
              "\"system.win...\"");
    }

    void FileFiled(const std::string& path, const std::string& library_module,
                   const std::string& library_language) override {
        FinishFile();
        ++entries_;
        file_ = Shown(path);
        module_ = library_module;
        language_ = library_language;
        open_ = true;
        rows_.clear();
        std::string module = DisplayPath(library_module);
        std::string language = DisplayPath(library_language);
        winners_[module + '.' + language] = file_;
        ++report_.files;
        ReadText(path);  // the loader's own reading of the same file

        if (!NameIsValid(BaseName(file_))) {
            // Only a dot in the folder above lets the loader split such a name.
            Error(file_, 0, 0, "bad-file-name", "the file name is not of the form <module>.<language>.xml");
            Note(file_, "the library reads it from a folder with a dot in its path and splits there: module \"" +
                            module + "\", language \"" + language + "\"");
        }
        if (language.empty()) {
            Warning(file_, 0, 0, "empty-language", "the language code is empty (module \"" + module + "\")");
        } else if (Lower(language) != language) {
            Warning(file_, 0, 0, "language-case",
                    "the language code \"" + language + "\" is not in lower case; lookups must spell it so");
        } else if (catalogue_.ChineseDescription(library_language.c_str()) == nullptr) {
            Warning(file_, 0, 0, "language-unknown",
                    "the language code \"" + language + "\" is not in the library's language table");
        }
        if (module.empty()) Warning(file_, 0, 0, "empty-module", "the module name is empty");
        CheckEncoding(language);
        for (const EntityUse& use : UnknownEntities(text_)) {
            Warning(file_, use.position.line, use.position.column, "unknown-entity",
                    "the entity reference \"" + use.reference + "\" is not one XML defines; the library reads it as \"" +
                        use.reference.substr(1) + "\"");
        }
    }

    void FileRejected(const std::string& path, qel::LoadProblem problem, int row, int column,
                      const std::string& library_detail) override {
        std::string name = Shown(path);
        std::string detail = problem == qel::LoadProblem::kModuleThere ? DisplayPath(library_detail) : library_detail;
        switch (problem) {
            case qel::LoadProblem::kEmptyName:
            case qel::LoadProblem::kBadName:
                FinishFile();
                ++entries_;
                Error(name, 0, 0, "bad-file-name", "the file name is not of the form <module>.<language>.xml");
                return;
            case qel::LoadProblem::kModuleThere: {
                FinishFile();
                ++entries_;
                auto winner = winners_.find(detail);
                std::string first = winner != winners_.end() ? winner->second : "an earlier file";
                Error(name, 0, 0, "module-already-there",
                      "module and language \"" + detail + "\" come from " + first +
                          " already, which wins because the library read it first (" +
                          (qel::platform::kListsInByteOrder ? "names in byte order" : "the file system's order") +
                          "); this file is refused");
                return;
            }
            case qel::LoadProblem::kNotWellFormed: {
                OpenElement open = InnermostOpenElement(text_, OffsetOf(text_, TextPosition{row, column}));
                bool unclosed = detail == "Error reading end tag." || detail == "Error reading Element value.";
                if (unclosed && !open.name.empty()) {
                    Error(name, row, column, "unclosed-element",
                          "element `" + Readable(open.name.c_str()) + "` opened on line " + std::to_string(open.line) +
                              " is not closed");
                } else {
                    Error(name, row, column, "not-well-formed", "not well-formed XML: " + detail);
                }
                break;
            }
            case qel::LoadProblem::kNoRoot:
                Error(name, row, column, "no-root",
                      detail.empty() ? "no root element \"QelError\""
                                     : "the root element is \"" + detail + "\", not \"QelError\"");
                break;
            case qel::LoadProblem::kNoItems:
                Error(name, row, column, "no-items", "the root holds no \"Item\" element; the module stays empty");
                break;
        }
    }

    void ItemPassedOver(int row, int column, bool lacks_code) override {
        Error(file_, row, column, lacks_code ? "item-without-code" : "item-without-description",
              std::string("an Item without ") + (lacks_code ? "Code" : "Description") + " is passed over");
    }

    void ItemRead(int row, int column, const char* code_text, uint32_t code, const char* message, const char*,
                  bool entered) override {
        std::string trap = CodeTrap(code_text);
        if (!trap.empty()) Error(file_, row, column, "code-reads-otherwise", trap);
        if (!entered) {
            Error(file_, row, column, "duplicate-code",
                  "code " + CodeText(code) + " is given already on line " + std::to_string(rows_[code]) +
                      "; this item is ignored");
            return;
        }
        rows_[code] = row;
        if (message[0] == '\0') {
            Warning(file_, row, column, "empty-description", "the Description of code " + CodeText(code) + " is empty");
        }
    }

    void FinishFile() {
        if (!open_) return;
        open_ = false;
        size_t items = rows_.size();  // the items entered: one per code
        Note(file_, "files under module \"" + DisplayPath(module_) + "\", language \"" + DisplayPath(language_) +
                        "\": " + std::to_string(items) + " item" + (items == 1 ? "" : "s"));
    }

private:
    // A path of the loader as the user gave it.
    std::string Shown(const std::string& library_path) const {
        if (folder_.empty()) return single_shown_;
        return folder_ + DisplayPath(BaseName(library_path));
    }

    void ReadText(const std::string& library_path) {
        if (!qel::ReadDescriptionText(library_path, text_)) text_.clear();
    }

    void CheckEncoding(const std::string& language) {
        std::string declared = DeclaredEncoding(text_);
        std::string encoding = EncodingClass(declared);
        bool bom = text_.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (encoding == "UTF-8" && declared.empty() && !bom && !qel::IsUtf8(text_.c_str(), text_.size())) {
            Warning(file_, 0, 0, "encoding-invalid",
                    "the file is not valid UTF-8, the encoding of a file that declares none; the library hands "
                    "out its bytes as they are");
        } else if (encoding == "GBK" && !IsGbk(text_)) {
            Warning(file_, 0, 0, "encoding-invalid", "the file is not valid in the encoding it declares (" + declared + ")");
        }
        if (!HasNonAscii(text_)) return;
        auto first = encodings_.emplace(language, std::make_pair(encoding, file_));
        if (!first.second && first.first->second.first != encoding) {
            Warning(file_, 0, 0, "mixed-encodings",
                    "this file is " + encoding + ", " + first.first->second.second + " of language \"" + language +
                        "\" is " + first.first->second.first +
                        ": the library hands out each file's bytes as they are, so one language answers in two "
                        "encodings");
        }
    }

    void Error(const std::string& path, int line, int column, const char* code, const std::string& text) {
        report_.Add(Diagnostic{path, line, column, Severity::kError, code, text});
    }
    void Warning(const std::string& path, int line, int column, const char* code, const std::string& text) {
        report_.Add(Diagnostic{path, line, column, Severity::kWarning, code, text});
    }
    void Note(const std::string& path, const std::string& text) {
        report_.Add(Diagnostic{path, 0, 0, Severity::kNote, "file-summary", text});
    }

    Report& report_;
    const qel::CQelError& catalogue_;
    std::string folder_;  // as given, with a separator; empty for a file given by itself
    std::string single_shown_;
    int entries_ = 0;
    std::string file_;
    std::string text_;
    std::string module_;
    std::string language_;
    bool open_ = false;
    std::map<uint32_t, int> rows_;
    std::map<std::string, std::string> winners_;
    std::map<std::string, std::pair<std::string, std::string>> encodings_;  // language -> encoding, file
};

int Coverage(const std::string& dir) {
    qel::CQelError catalogue;
    catalogue.InitializeFrom(LibraryPath(dir));
    // module -> language -> codes, description-file modules only
    std::map<std::string, std::map<std::string, std::set<uint32_t>>> modules;
    std::set<std::string> languages;
    for (const auto& language : TextsOf(catalogue)) {
        for (const auto& module : language.second) {
            if (module.first == "system") continue;
            languages.insert(language.first);
            std::set<uint32_t>& codes = modules[module.first][language.first];
            for (const auto& item : module.second.items) codes.insert(item.first);
        }
    }
    int gaps = 0;
    Print("%s\n", Bold("Coverage of " + dir).c_str());
    for (const auto& module : modules) {
        std::set<uint32_t> all;
        for (const auto& language : module.second) all.insert(language.second.begin(), language.second.end());
        Print("%s (%zu codes)\n", Bold(Readable(module.first.c_str())).c_str(), all.size());
        for (const std::string& language : languages) {
            auto held = module.second.find(language);
            if (held == module.second.end()) {
                Print("  %-8s %s\n", language.c_str(), Red("no file: lacks every code").c_str());
                ++gaps;
                continue;
            }
            std::string missing;
            size_t count = 0;
            for (uint32_t code : all) {
                if (held->second.count(code) != 0) continue;
                missing += (count++ == 0 ? "" : ", ") + CodeText(code);
            }
            if (count == 0) {
                Print("  %-8s complete\n", language.c_str());
            } else {
                Print("  %-8s %s %s\n", language.c_str(), Red("lacks " + std::to_string(count) + ":").c_str(),
                            missing.c_str());
                ++gaps;
            }
        }
    }
    return gaps == 0 ? kOk : kProblems;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
    Arguments parsed;
    if (!ParseArguments(args, {"--name"}, {"--coverage", "--quiet", "--werror", "--json"}, parsed)) return kUsage;
    if (parsed.Has("--help")) {
        Write(stdout, kCheckHelp);
        return kOk;
    }
    if (parsed.Has("--coverage")) {
        if (parsed.positional.size() != 1) {
            Write(stderr, "qelerr: check --coverage takes one folder\n");
            return kUsage;
        }
        if (!RequireFolder(parsed.positional[0])) return kUsage;
        return Coverage(parsed.positional[0]);
    }
    if (parsed.positional.empty()) {
        Write(stderr, kCheckHelp);
        return kUsage;
    }
    std::string stdin_name = parsed.Value("--name");
    for (const std::string& path : parsed.positional) {
        if (path == "-" && stdin_name.empty()) {
            Write(stderr, "qelerr: \"-\" (standard input) needs --name, the file name to judge it by\n");
            return kUsage;
        }
    }
    ReportOptions options;
    options.quiet = parsed.Has("--quiet");
    options.werror = parsed.Has("--werror");
    options.json = parsed.Has("--json");
    Report report(options);
    for (const std::string& path : parsed.positional) {
        // Each PATH is checked as a start of its own.
        qel::CQelError catalogue;
        CheckObserver observer(report, catalogue);
        catalogue.SetLoadObserver(&observer);
        std::string shown = path;
        std::string read_from = path;
        std::string temporary;
        if (path == "-") {
            // Standard input becomes a file of the given name in a folder of its own.
            std::string text;
            temporary = MakeTemporaryFolder();
            shown = stdin_name;
            read_from = temporary + qel::platform::kPathSeparator + BaseName(stdin_name);
            if (temporary.empty() || !ReadStandardInput(text) || !WriteFile(read_from, text)) {
                report.Add(Diagnostic{"-", 0, 0, Severity::kError, "unreadable", "cannot read standard input"});
                RemoveTemporaryFolder(temporary);
                continue;
            }
        }
        std::string error;
        PathKind kind = Examine(read_from, error);
        if (kind == PathKind::kMissing) {
            report.Add(Diagnostic{shown, 0, 0, Severity::kError, "no-such-file", error});
        } else if (kind == PathKind::kDirectory) {
            observer.BeginFolder(shown);
            catalogue.LoadAllModErrInfo(LibraryPath(read_from));
            observer.FinishFile();
            if (observer.entries() == 0) {
                report.Add(Diagnostic{shown, 0, 0, Severity::kWarning, "no-description-files",
                                      "no description files (*.xml) in this folder"});
            }
        } else if (std::FILE* file = OpenFile(read_from, "rb")) {
            std::fclose(file);
            observer.BeginFile(shown);
            std::string name = BaseName(shown);
            if (qel::IsUnreadSystemFile(name)) {
                observer.EntryPassedOver(LibraryPath(name), false);
            } else if (!NameIsValid(name)) {
                report.Add(Diagnostic{shown, 0, 0, Severity::kError, "bad-file-name",
                                      "the file name is not of the form <module>.<language>.xml"});
                if (FolderOf(shown).find('.') != std::string::npos) {
                    report.Add(Diagnostic{shown, 0, 0, Severity::kNote, "dotted-folder",
                                          "its folder has a dot in its path: reading it from there, the library "
                                          "splits the path at that dot"});
                }
            } else {
                catalogue.LoadModErrInfo(LibraryPath(read_from));
            }
        } else {
            report.Add(Diagnostic{shown, 0, 0, Severity::kError, "unreadable", LastErrorText()});
        }
        observer.FinishFile();
        catalogue.SetLoadObserver(nullptr);
        if (!temporary.empty()) RemoveTemporaryFolder(temporary);
    }
    return report.Finish();
}

}  // namespace qelerr
