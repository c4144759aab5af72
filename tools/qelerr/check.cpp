// qelerr check: description files read exactly as the library's start reads them,
// with every problem and every likely mistake reported by file and line.
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "support/platform.h"
#include "console.h"
#include "tool.h"

namespace qelerr {

namespace {

const char kCheckHelp[] =
    "usage: qelerr check PATH...\n"
    "       qelerr check --coverage DIR\n"
    "\n"
    "Reads every description file of each folder PATH (or each file PATH) as the library's\n"
    "start would, and reports per file the module and language it files under and its item\n"
    "count, then each problem with file and line. Problems make the exit status 1;\n"
    "warnings (what the library accepts but an author probably did not mean) do not.\n"
    "\n"
    "With --coverage, shows per module and language the codes that language lacks while\n"
    "another language has them; gaps make the exit status 1.\n";

std::string BaseName(const std::string& path) {
    std::string::size_type cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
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

struct Report {
    int problems = 0;
    int warnings = 0;
    int files = 0;

    void Problem(const std::string& where, const std::string& text) {
        Print("  %s: %s %s\n", where.c_str(), Red("error:").c_str(), text.c_str());
        ++problems;
    }
    void Warning(const std::string& where, const std::string& text) {
        Print("  %s: %s %s\n", where.c_str(), Yellow("warning:").c_str(), text.c_str());
        ++warnings;
    }
};

// Reports what the loader meets; the catalogue it loads into answers the item counts.
class CheckObserver : public qel::LoadObserver {
public:
    CheckObserver(Report& report, const qel::CQelError& catalogue) : report_(report), catalogue_(catalogue) {}
    ~CheckObserver() override { FinishFile(); }

    // The library's names and paths are in its own narrow encoding; they are shown as UTF-8.
    void EntryPassedOver(const std::string& library_name, bool is_directory) override {
        FinishFile();
        if (is_directory) return;
        std::string name = DisplayPath(library_name);
        Print("%s\n", Bold(name).c_str());
        report_.Problem(name, "the library never reads this file: of the names beginning with \"system.\" "
                              "it reads only \"system.win...\"");
    }

    void FileFiled(const std::string& path, const std::string& library_module,
                   const std::string& library_language) override {
        FinishFile();
        file_ = DisplayPath(BaseName(path));
        std::string module = DisplayPath(library_module);
        std::string language = DisplayPath(library_language);
        module_ = library_module;
        language_ = library_language;
        open_ = true;
        rows_.clear();
        winners_[module + '.' + language] = file_;
        ++report_.files;
        Print("%s\n", Bold(file_).c_str());
        if (language.empty()) report_.Warning(file_, "the language code is empty (module \"" + module + "\")");
    }

    void FileRejected(const std::string& path, qel::LoadProblem problem, int row, int column,
                      const std::string& library_detail) override {
        std::string name = DisplayPath(BaseName(path));
        std::string detail = problem == qel::LoadProblem::kModuleThere ? DisplayPath(library_detail) : library_detail;
        std::string where = name + (row > 0 ? ":" + std::to_string(row) : std::string());
        switch (problem) {
            case qel::LoadProblem::kEmptyName:
            case qel::LoadProblem::kBadName:
                FinishFile();
                Print("%s\n", Bold(name).c_str());
                report_.Problem(name, "the file name is not of the form <module>.<language>.xml");
                return;
            case qel::LoadProblem::kModuleThere: {
                FinishFile();
                Print("%s\n", Bold(name).c_str());
                auto winner = winners_.find(detail);
                std::string first = winner != winners_.end() ? winner->second : "an earlier file";
                report_.Problem(name, "module and language \"" + detail + "\" come from " + first +
                                          " already, which wins because the library read it first (" +
                                          (qel::platform::kListsInByteOrder ? "names in byte order"
                                                                                   : "the file system's order") +
                                          "); this file is refused");
                return;
            }
            case qel::LoadProblem::kNotWellFormed:
                report_.Problem(name + ":" + std::to_string(row),
                                "not well-formed XML (row " + std::to_string(row) + ", column " +
                                    std::to_string(column) + "): " + detail);
                break;
            case qel::LoadProblem::kNoRoot:
                report_.Problem(where, detail.empty() ? "no root element \"QelError\""
                                                      : "the root element is \"" + detail + "\", not \"QelError\"");
                break;
            case qel::LoadProblem::kNoItems:
                report_.Problem(where, "the root holds no \"Item\" element; the module stays empty");
                break;
        }
        (void)column;
    }

    void ItemPassedOver(int row, bool lacks_code) override {
        report_.Problem(file_ + ":" + std::to_string(row),
                        std::string("an Item without ") + (lacks_code ? "Code" : "Description") + " is passed over");
    }

    void ItemRead(int row, const char* code_text, uint32_t code, const char* message, const char*,
                  bool entered) override {
        std::string where = file_ + ":" + std::to_string(row);
        std::string trap = CodeTrap(code_text);
        if (!trap.empty()) report_.Problem(where, trap);
        if (!entered) {
            report_.Problem(where, "code " + CodeText(code) + " is given already on line " +
                                       std::to_string(rows_[code]) + "; this item is ignored");
            return;
        }
        rows_[code] = row;
        if (message[0] == '\0') report_.Warning(where, "the Description of code " + CodeText(code) + " is empty");
    }

    void FinishFile() {
        if (!open_) return;
        open_ = false;
        size_t items = 0;
        auto language = catalogue_.Languages().find(language_);
        if (language != catalogue_.Languages().end()) {
            auto module = language->second.find(module_);
            if (module != language->second.end() && module->second.codes != nullptr) {
                items = module->second.codes->size();
            }
        }
        Print("  files under module \"%s\", language \"%s\": %zu item%s\n", DisplayPath(module_).c_str(),
              DisplayPath(language_).c_str(), items, items == 1 ? "" : "s");
    }

private:
    Report& report_;
    const qel::CQelError& catalogue_;
    std::string file_;
    std::string module_;
    std::string language_;
    bool open_ = false;
    std::map<uint32_t, int> rows_;
    std::map<std::string, std::string> winners_;
};

int Coverage(const std::string& dir) {
    qel::CQelError catalogue;
    catalogue.InitializeFrom(LibraryPath(dir));
    // module -> language -> codes, description-file modules only
    std::map<std::string, std::map<std::string, std::set<uint32_t>>> modules;
    std::set<std::string> languages;
    for (const auto& language : catalogue.Languages()) {
        for (const auto& module : language.second) {
            if (module.first == "system") continue;
            languages.insert(language.first);
            std::set<uint32_t>& codes = modules[module.first][language.first];
            if (module.second.codes != nullptr) {
                for (const auto& item : *module.second.codes) codes.insert(item.first);
            }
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
    if (!ParseArguments(args, {}, {"--coverage"}, parsed)) return kUsage;
    if (parsed.Has("--help")) {
        Write(stdout, kCheckHelp);
        return kOk;
    }
    if (parsed.Has("--coverage")) {
        if (parsed.positional.size() != 1 || !IsDirectory(parsed.positional[0])) {
            Write(stderr, "qelerr: check --coverage takes one folder\n");
            return kUsage;
        }
        return Coverage(parsed.positional[0]);
    }
    if (parsed.positional.empty()) {
        Write(stderr, kCheckHelp);
        return kUsage;
    }
    Report report;
    for (const std::string& path : parsed.positional) {
        // Each PATH is checked as a start of its own.
        qel::CQelError catalogue;
        CheckObserver observer(report, catalogue);
        catalogue.SetLoadObserver(&observer);
        if (IsDirectory(path)) {
            Print("%s\n", Bold("Folder " + path).c_str());
            catalogue.LoadAllModErrInfo(LibraryPath(path));
        } else {
            std::string name = BaseName(path);
            if (qel::IsUnreadSystemFile(name)) {
                observer.EntryPassedOver(LibraryPath(name), false);
            } else {
                catalogue.LoadModErrInfo(LibraryPath(path));
            }
        }
        observer.FinishFile();
        catalogue.SetLoadObserver(nullptr);
    }
    Print("\n%d file%s read, %s, %d warning%s\n", report.files, report.files == 1 ? "" : "s",
                (report.problems == 0 ? std::string("no problems")
                                      : Red(std::to_string(report.problems) + " problem" +
                                            (report.problems == 1 ? "" : "s")))
                    .c_str(),
                report.warnings, report.warnings == 1 ? "" : "s");
    return report.problems == 0 ? kOk : kProblems;
}

}  // namespace qelerr
