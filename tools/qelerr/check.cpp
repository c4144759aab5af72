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
#include "catalogue_sources.h"
#include "console.h"
#include "description_scan.h"
#include "diagnostics.h"
#include "printf_format.h"
#include "tool.h"
#include "xml_text.h"

namespace qelerr {

namespace {

// CheckHelp appends the names of the warnings to this text; RunCheck prints it without them when
// no PATH is given. The JSON outline at the end has to agree with CoverageJson.
const char kCheckHelp[] =
    "usage: qelerr check [--quiet|--brief] [--werror] [-Wno-NAME] [-Werror=NAME] [--json] PATH...\n"
    "       qelerr check [OPTIONS] --name NAME -\n"
    "       qelerr check --coverage [--json] DIR\n"
    "\n"
    "Reads every description file of each folder PATH (or each file PATH; \"-\" reads one\n"
    "file from standard input, judged by the file name NAME) as the library's start would.\n"
    "Each problem and warning is one line, PATH:LINE:COLUMN: error: TEXT [CHECK] (or\n"
    "warning: TEXT [-WCHECK]), sorted by file, line and column; below a file's lines a\n"
    "note tells the module and language it files under and its item count. Besides the\n"
    "loader's own findings: attributes and elements the format does not know, Items the\n"
    "loader never reaches, sub-folders, printf conversions that differ between the\n"
    "languages of a code (by position where they take arguments by position), what the\n"
    "home platform's printf (Microsoft's) reads otherwise than meant (positions as in\n"
    "%2$d unless the Item has Printf=\"positional\" in some language, %n; a warning for\n"
    "a conversion that reads as a percent sign: \"100% sure\"), module names that differ\n"
    "only in case, and the Item's Name (qelerr header). Problems make the exit status 1;\n"
    "warnings (what the library accepts but an author probably did not mean) do not,\n"
    "unless made errors.\n"
    "\n"
    "  --quiet         problems only (and the warnings made errors); no notes, no summary\n"
    "  --brief         no notes and no summary; problems and warnings\n"
    "  --werror        every warning is an error\n"
    "  -Werror=NAME    the warning NAME is an error\n"
    "  -Wno-NAME       no warning NAME\n"
    "  --json          a JSON array on standard output, one object per problem or warning:\n"
    "                  {\"path\", \"line\", \"column\" (null when not known), \"severity\",\n"
    "                   \"code\" (the check's name), \"text\"}\n"
    "\n"
    "With --coverage, shows per module and language the codes, and the suggestions of\n"
    "the default language, that language lacks while another language has them, and\n"
    "the files that did not load; gaps make the exit status 1. With --json, one object:\n"
    "  {\"folder\", \"default_language\", \"modules\": {MODULE: {\"codes\": N, \"languages\":\n"
    "   {LANG: {\"status\": \"complete\"|\"lacking\"|\"no-file\"|\"not-loaded\",\n"
    "    \"lacks\": [CODE...], \"lacks_suggestion\": [CODE...], \"problem\": TEXT|null}}}}}\n";

// Cuts the name and the one separator before it: "d/a.en.xml" has 10 characters and its name 8, so
// 10 - 8 - 1 = 1 character, "d", remains. A path without a separator returns early, as the
// subtraction would otherwise wrap below zero. A file directly under the root gives "" too.
std::string FolderOf(const std::string& path) {
    std::string name = BaseName(path);
    return name.size() == path.size() ? std::string() : path.substr(0, path.size() - name.size() - 1);
}

// Whether a file's own name (as the library holds it) is of the loader's form, judged
// as the library would see it in a folder without dots.
bool NameIsValid(const std::string& library_name) {
    // The leading separator gives the name an empty folder part, so no dot but the name's own can
    // take part in the split.
    return qel::SplitDescriptionPath(std::string(1, qel::platform::kPathSeparator) + library_name).valid;
}

// Whether the loader found the module and language of a file it filed in the file's
// own name, and not with the help of a dot in the folder above: the path and the name
// alone split alike. Judged by the bytes the library splits, which need not be readable
// (a Latin-1 name on POSIX); they are converted only to be shown.
bool SplitInName(const std::string& library_path) {
    qel::DescriptionFileName whole = qel::SplitDescriptionPath(library_path);
    qel::DescriptionFileName own =
        qel::SplitDescriptionPath(std::string(1, qel::platform::kPathSeparator) + BaseName(library_path));
    return own.valid && own.module == whole.module && own.language == whole.language;
}

// A description file that is no file the library can read (a symbolic link to nothing,
// a loop of links, a FIFO or socket), named as what it is (`shown`; `utf8` the path to
// look at): true when it is one.
bool ReportBrokenLink(Report& report, const std::string& shown, const std::string& utf8) {
    std::string what;
    // NotAFileOf both classifies the path and fills `what` with the detail shown in brackets.
    // Every kind but kNone adds one error and ends in true, which callers take as the sign to add
    // no error of their own.
    NotAFile kind = NotAFileOf(utf8, what);
    const char* unread = ": the library cannot read it, and its module has no texts from it";
    switch (kind) {
        case NotAFile::kNone: return false;
        case NotAFile::kDanglingLink:
            report.Add(Diagnostic{shown, 0, 0, Severity::kError, "dangling-link",
                                  "a symbolic link to nothing (" + what + ")" + unread});
            break;
        case NotAFile::kLinkLoop:
            report.Add(Diagnostic{shown, 0, 0, Severity::kError, "link-loop",
                                  "a loop of symbolic links (" + what + ")" + unread});
            break;
        case NotAFile::kSpecial:
            report.Add(Diagnostic{shown, 0, 0, Severity::kError, "not-a-file",
                                  what + ", not a regular file: the library does not read it, and its module has no "
                                  "texts from it"});
            break;
    }
    return true;
}

// What a Code value really reads as, when that is not what it looks like; empty when
// it reads as it looks.
std::string CodeTrap(const char* text) {
    // The text is read by the library's own ReadCodeAttribute and not parsed again here, so the
    // number in the message is the one the loader uses. Each quirk but kNone gives one sentence
    // that ends in or contains that number.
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
    // Reached only for a quirk that no case above names; without it such a value would run off the
    // end of the function.
    return std::string();
}

// What a file gave the catalogue, for the checks across files: its items' texts and
// places, in UTF-8.
struct ItemRecord {
    // The place of the Item element; AtName makes a copy with the place of its Name attribute
    // instead.
    int line = 0;
    int column = 0;
    std::string message;
    bool has_suggestion = false;
    std::string suggestion;
    ScannedItem scanned;  // its Name
};

// The names are kept in two forms: `shown` is for messages, while `module` and `language` stay in
// the library's bytes, so that grouping and comparing work on what the library itself compares.
struct FileRecord {
    std::string shown;
    std::string module;    // as the library holds it
    std::string language;
    // Cleared when the loader refuses the file after filing it; CheckAcrossFiles then leaves the
    // whole file out.
    bool loaded = true;
    std::map<uint32_t, ItemRecord> items;
};

// Reports what the loader meets; the catalogue it loads into answers the item counts.
class CheckObserver : public qel::LoadObserver {
public:
    // Only references are kept, so the report and the catalogue must outlive the observer.
    CheckObserver(Report& report, const qel::CQelError& catalogue) : report_(report), catalogue_(catalogue) {}
    // Writes the note of a file still open. After an explicit FinishFile this does nothing,
    // because open_ is already false.
    ~CheckObserver() override { FinishFile(); }

    // Files of a folder are shown as the folder was given, then their names.
    void BeginFolder(const std::string& shown) {
        // Must come before the loader runs, since Shown builds each path from folder_. The count
        // starts again here because CheckFolder uses it to tell whether this folder held any
        // description file.
        folder_ = shown;
        if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') {
            folder_ += qel::platform::kPathSeparator;
        }
        entries_ = 0;
    }
    // A file given by itself: shown as given (or by the name standard input stands for).
    void BeginFile(const std::string& shown) {
        // An empty folder_ is what makes Shown answer with single_shown_, whatever path the loader
        // names. Standard input thus appears under the name given for it and not under its
        // temporary path.
        folder_.clear();
        single_shown_ = shown;
    }
    int entries() const { return entries_; }
    // Whether the loader named this entry of the folder (by its name as the library holds it).
    bool Met(const std::string& library_name) const { return met_.count(library_name) != 0; }
    // The files of this start, for the checks across them.
    const std::vector<FileRecord>& files() const { return files_; }

    // The library's names and paths are in its own narrow encoding; they are shown as UTF-8.
    void EntryPassedOver(const std::string& library_name, bool is_directory) override {
        // Noted even for a directory, so that CheckFolder does not look at the same entry again as
        // a possible broken link.
        met_.insert(library_name);
        // The loader does not announce the end of a file, so the next entry it names closes the
        // one before.
        FinishFile();
        ++entries_;
        // A directory counts as an entry but is no error here; CheckFolder lists the sub-folders
        // itself.
        if (is_directory) return;
        Error(Shown(library_name), 0, 0, "unread-system-file",
              "the library never reads this file: of the names beginning with \"system.\" it reads only "
              "\"system.win...\"");
    }

    void FileFiled(const std::string& path, const std::string& library_module,
                   const std::string& library_language) override {
        met_.insert(BaseName(path));
        // Must run before the fields below change: the note of the previous file is made from
        // file_, module_, language_ and rows_.
        FinishFile();
        ++entries_;
        file_ = Shown(path);
        module_ = library_module;
        language_ = library_language;
        open_ = true;
        rows_.clear();
        std::string module = DisplayText(library_module);
        std::string language = DisplayText(library_language);
        // Kept under "module.language", the form in which the loader names the pair when it
        // refuses a later file as kModuleThere. FileRejected looks up the winning file with it.
        winners_[module + '.' + language] = file_;
        ++report_.files;
        // CheckEncoding, the scan and the entity check below all work on text_, and so does
        // FileRejected later when it looks for an unclosed element, so the text is read first.
        ReadText(path);  // the loader's own reading of the same file

        if (!SplitInName(path)) {
            // Only a dot in the folder above lets the loader split such a name.
            Error(file_, 0, 0, "bad-file-name", "the file name is not of the form <module>.<language>.xml");
            Note(file_, "the library reads it from a folder with a dot in its path and splits there: module \"" +
                            module + "\", language \"" + language + "\"");
        }
        // The chain gives at most one warning about the language code: empty, else not in lower
        // case, else not in the table. A code such as "EN" is therefore told about its case only.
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
        // From here until the next file is filed, files_.back() is the record of this file;
        // ItemRead and FileRejected rely on that.
        files_.push_back(FileRecord{file_, library_module, library_language, true, {}});
        scanned_.clear();
        DescriptionScan scan = ScanDescriptionText(text_);
        for (const ScanFinding& finding : scan.findings) {
            Warning(file_, finding.line, finding.column, finding.check, Readable(finding.text.c_str()));
        }
        // Line and column are the key that joins the scan to the loader: ItemRead gets the same
        // pair and finds the Name there.
        for (const ScannedItem& item : scan.items) scanned_[{item.line, item.column}] = item;
        // The text after the first character is what the message says the library reads: "&nbsp;"
        // comes out as "nbsp;".
        for (const EntityUse& use : UnknownEntities(text_)) {
            Warning(file_, use.position.line, use.position.column, "unknown-entity",
                    "the entity reference \"" + use.reference + "\" is not one XML defines; the library reads it as \"" +
                        use.reference.substr(1) + "\"");
        }
    }

    void FileRejected(const std::string& path, qel::LoadProblem problem, int row, int column,
                      const std::string& library_detail) override {
        // Handles two kinds of refusal. A bad or empty name and a module already there concern
        // files that were not filed, so they are counted as entries here. The other problems
        // concern a file that FileFiled has counted, and leave it open so that its note still
        // follows.
        met_.insert(BaseName(path));
        std::string name = Shown(path);
        // Ask first whether the path is a file at all: a dangling link says more than "unreadable"
        // would, and the early return keeps it to one error. The three problems excluded are about
        // the name or the pair it files under, so the link does not matter to them.
        if (problem != qel::LoadProblem::kModuleThere && problem != qel::LoadProblem::kBadName &&
            problem != qel::LoadProblem::kEmptyName && ReportBrokenLink(report_, name, DisplayPath(path))) {
            if (open_ && !files_.empty() && name == file_) files_.back().loaded = false;
            return;
        }
        // The shown name is compared with file_ so that a refusal cannot mark the record of
        // another file. Only these two problems take the file out of the checks across files.
        if (open_ && !files_.empty() && name == file_ &&
            (problem == qel::LoadProblem::kNotWellFormed || problem == qel::LoadProblem::kNoRoot)) {
            files_.back().loaded = false;
        }
        // For kModuleThere the detail is a module and language in the library's encoding, so it is
        // converted for display and for the lookup in winners_. The other details are used as they
        // come.
        std::string detail = problem == qel::LoadProblem::kModuleThere ? DisplayText(library_detail) : library_detail;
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
                // If the pair is not among the files seen so far, the message falls back to "an
                // earlier file" and names none.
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
                // The parser reports where it gave up, which for an unclosed element can be far
                // below the mistake. The innermost element still open at that offset is looked up
                // in text_, so that the message can name the line where it was opened.
                OpenElement open = InnermostOpenElement(text_, OffsetOf(text_, TextPosition{row, column}));
                // These strings are compared with the parser's own wording. If that wording
                // changes, the error falls back to the general "not-well-formed" one.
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
            case qel::LoadProblem::kTooLarge:
                Error(name, 0, 0, "too-large",
                      "the file holds more than " + detail + " bytes before its end or first NUL; the library does "
                      "not read it and the module stays empty");
                break;
            case qel::LoadProblem::kUnreadable:
                Error(name, 0, 0, "unreadable", "the file could not be read to its end; the module stays empty");
                break;
        }
    }

    void ItemPassedOver(int row, int column, bool lacks_code) override {
        Error(file_, row, column, lacks_code ? "item-without-code" : "item-without-description",
              std::string("an Item without ") + (lacks_code ? "Code" : "Description") + " is passed over");
    }

    // The order of the steps matters: an odd spelling is reported for every Item, then an Item
    // that was not entered stops at its duplicate error. Only entered Items reach rows_ and the
    // record, so the checks across files see the text that the library answers with.
    void ItemRead(int row, int column, const char* code_text, uint32_t code, const char* message,
                  const char* suggestion, bool entered) override {
        std::string trap = CodeTrap(code_text);
        if (!trap.empty()) Error(file_, row, column, "code-reads-otherwise", trap);
        if (!entered) {
            // Duplicates are judged by the number and not by the spelling: "0x10" and "16" are
            // both code 16. rows_ holds the line of the Item that was entered, since a duplicate
            // returns before it could change it.
            Error(file_, row, column, "duplicate-code",
                  "code " + CodeText(code) + " is given already on line " + std::to_string(rows_[code]) +
                      "; this item is ignored");
            return;
        }
        rows_[code] = row;
        if (!files_.empty()) {
            ItemRecord& record = files_.back().items[code];
            record.line = row;
            record.column = column;
            record.message = Readable(message);
            record.has_suggestion = suggestion != nullptr;
            record.suggestion = Readable(suggestion);
            // An Item that the scan did not find at this place keeps an empty ScannedItem, which
            // counts as having no Name.
            auto scanned = scanned_.find({row, column});
            if (scanned != scanned_.end()) record.scanned = scanned->second;
        }
        if (message[0] == '\0') {
            Warning(file_, row, column, "empty-description", "the Description of code " + CodeText(code) + " is empty");
        }
    }

    void FinishFile() {
        // Several callers close the file to be sure; the flag lets only the first of them write
        // the note.
        if (!open_) return;
        open_ = false;
        // Duplicates and Items passed over are not in rows_, so the note gives the number of codes
        // the file provides and not the number of its Item elements.
        size_t items = rows_.size();  // the items entered: one per code
        Note(file_, "files under module \"" + DisplayText(module_) + "\", language \"" + DisplayText(language_) +
                        "\": " + std::to_string(items) + " item" + (items == 1 ? "" : "s"));
    }

private:
    // A path of the loader as the user gave it.
    std::string Shown(const std::string& library_path) const {
        // In a folder only the file name is taken from the loader's path and put behind the folder
        // as the user typed it, so messages repeat the user's spelling.
        if (folder_.empty()) return single_shown_;
        return folder_ + BaseName(DisplayPath(library_path));
    }

    void ReadText(const std::string& library_path) {
        // Emptied on failure, as the encoding and scan checks would otherwise judge this file by
        // the text of the one before.
        if (!qel::ReadDescriptionText(library_path, text_)) text_.clear();
    }

    // Works on text_, so ReadText must have run for this file. It checks the file by itself first,
    // then against the other files of the same language.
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
        // A file of ASCII alone has the same bytes in either encoding. It neither conflicts with
        // the others nor settles the encoding of its language.
        if (!HasNonAscii(text_)) return;
        // emplace keeps the first entry, so each file is compared with the first non-ASCII file of
        // its language and not with the one just before. With UTF-8, GBK and UTF-8 in that order,
        // only the second is warned about.
        auto first = encodings_.emplace(language, std::make_pair(encoding, file_));
        if (!first.second && first.first->second.first != encoding) {
            Warning(file_, 0, 0, "mixed-encodings",
                    "this file is " + encoding + ", " + first.first->second.second + " of language \"" + language +
                        "\" is " + first.first->second.first +
                        ": the library hands out each file's bytes as they are, so one language answers in two "
                        "encodings");
        }
    }

    // Callers pass 0 for line and column when a finding concerns the file as a whole or its place
    // is not known.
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
    // The folder entries the loader named, read or not; zero leads to the "no-description-files"
    // warning.
    int entries_ = 0;
    // The shown path of the file filed last; FileRejected compares names with it.
    std::string file_;
    std::string text_;
    std::string module_;
    std::string language_;
    // True from the filing of a file until its note is written.
    bool open_ = false;
    // Code to the line of its entered Item, for the current file only.
    std::map<uint32_t, int> rows_;
    // "module.language" to the shown path of the file that took the pair first.
    std::map<std::string, std::string> winners_;
    std::map<std::string, std::pair<std::string, std::string>> encodings_;  // language -> encoding, file
    // Grows by one for each file filed, also for one refused afterwards. CheckAcrossFiles takes
    // pointers into it, so it must not grow while those are in use.
    std::vector<FileRecord> files_;
    std::map<std::pair<int, int>, ScannedItem> scanned_;  // the current file's Items by place
    std::set<std::string> met_;  // the folder's entries the loader named
};

std::string Place(const FileRecord& file, const ItemRecord& item) {
    return file.shown + ":" + std::to_string(item.line);
}

// The loaded files of one start by module, in the order they were read.
using ModuleFiles = std::map<std::string, std::vector<const FileRecord*>>;

// Places the finding at the line and column of `item`; for a finding about the Name, callers pass
// the copy made by AtName.
void AddAt(Report& report, const FileRecord& file, const ItemRecord& item, Severity severity, const char* code,
           const std::string& text) {
    report.Add(Diagnostic{file.shown, item.line, item.column, severity, code, text});
}

// The place of an Item's Name attribute.
ItemRecord AtName(const ItemRecord& item) {
    // A copy is changed and the record itself stays as it is, since it still serves for findings
    // about the texts.
    ItemRecord at_name = item;
    at_name.line = item.scanned.name_line;
    at_name.column = item.scanned.name_column;
    return at_name;
}

// Invalid conversions, conversions the home platform's printf reads otherwise than
// meant, and Names that cannot be constants, in each file of a module; `positional`
// holds the codes whose texts may take their arguments by position.
void CheckEachFile(const std::vector<const FileRecord*>& files, const std::set<uint32_t>& positional,
                   Report& report) {
    for (const FileRecord* file : files) {
        // Starts anew for each file: the same Name in two languages of a code is expected, and
        // only two codes of one file sharing a Name is a mistake.
        std::map<std::string, uint32_t> names;
        for (const auto& item : file->items) {
            const ItemRecord& record = item.second;
            // The pairs hold pointers to the texts, so both run through the same checks without
            // being copied.
            for (const auto& text : {std::make_pair("message", &record.message),
                                     std::make_pair("suggestion", &record.suggestion)}) {
                // The reading serves twice: HomePlatformFindings gets it with the word whether
                // this code may use positions, and the loop below takes its invalid conversions.
                PrintfReading reading = ReadPrintf(*text.second);
                for (const PrintfFinding& finding :
                     HomePlatformFindings(reading, std::string("the ") + text.first + " of code " + CodeText(item.first),
                                          positional.count(item.first) != 0)) {
                    AddAt(report, *file, record, finding.error ? Severity::kError : Severity::kWarning, finding.check,
                          finding.text);
                }
                // Each entry is an offset and the conversion found there. A lone percent sign that
                // ends the text gets the extra hint: in "100%" it stands at offset 3 with length
                // 1, and 3 + 1 equals the text length 4.
                for (const auto& invalid : reading.invalid) {
                    AddAt(report, *file, record, Severity::kWarning, "invalid-conversion",
                          std::string("the ") + text.first + " of code " + CodeText(item.first) +
                              " has an invalid printf conversion \"" + invalid.second + "\"" +
                              (invalid.first + invalid.second.size() == text.second->size() &&
                                       invalid.second.size() == 1
                                   ? " at its end (a percent sign is written %%)"
                                   : ""));
                }
            }
            // The checks below are about the Name alone. A missing one is CheckCode's concern,
            // which sees all the languages.
            if (!record.scanned.has_name) continue;
            const std::string& name = record.scanned.name;
            if (!IsCIdentifier(name)) {
                AddAt(report, *file, AtName(record), Severity::kWarning, "bad-name",
                      "the Name \"" + Readable(name.c_str()) + "\" of code " + CodeText(item.first) +
                          " is not a C identifier (letters, digits and _, not first a digit, no keyword)");
            }
            // The items come in ascending order of code, so the lowest code keeps the Name and
            // each later one is reported against it. With a Name on codes 5 and 7, the warning
            // stands at 7 and points to 5.
            auto first = names.emplace(name, item.first);
            if (!first.second) {
                AddAt(report, *file, AtName(record), Severity::kWarning, "duplicate-name",
                      "the Name \"" + Readable(name.c_str()) + "\" is given to code " +
                          CodeText(first.first->second) + " already");
            }
        }
    }
}

// One code of a module in every language against the reference language's (the default
// language, else the first that has it): the printf conversions of its texts and its Name.
void CheckCode(const std::string& module, uint32_t code, bool any_name, const std::vector<const FileRecord*>& files,
               const std::string& default_language, Report& report) {
    // At least one file must hold the code, or the reference stays null. CheckAcrossFiles makes
    // sure of it by taking the codes from these same files.
    const FileRecord* reference = nullptr;
    for (const FileRecord* file : files) {
        if (file->items.count(code) == 0) continue;
        // The first file that has the code is taken for the time being, and a file in the default
        // language replaces it and ends the search.
        if (reference == nullptr || file->language == default_language) reference = file;
        if (file->language == default_language) break;
    }
    const ItemRecord& base = reference->items.at(code);
    PrintfReading base_message = ReadPrintf(base.message);
    PrintfReading base_suggestion = ReadPrintf(base.suggestion);
    // The reference's Name is the measure when it has one. Otherwise the first file with a Name
    // takes that role in the loop below, and named_file always moves along so that messages give
    // the right place.
    const ItemRecord* named = base.scanned.has_name ? &base : nullptr;
    const FileRecord* named_file = named != nullptr ? reference : nullptr;
    for (const FileRecord* file : files) {
        auto found = file->items.find(code);
        if (found == file->items.end()) continue;
        const ItemRecord& item = found->second;
        if (item.scanned.has_name && named == nullptr) {
            named = &item;
            named_file = file;
        }
        // The reference is skipped only after the step above. Its texts are the measure and would
        // be compared with themselves.
        if (file == reference) continue;
        std::string other = DisplayText(file->language);
        std::string mine = DisplayText(reference->language);
        // Compares what the conversions take as arguments and not the texts, so a translation may
        // be worded freely as long as its arguments agree. The error stands at the other
        // language's Item and gives the reference's place in brackets.
        auto compare = [&](const char* what, const PrintfReading& expected, const std::string& text) {
            PrintfReading reading = ReadPrintf(text);
            if (reading.arguments == expected.arguments) return;
            AddAt(report, *file, item, Severity::kError, "printf-mismatch",
                  std::string("the printf conversions of the ") + other + " " + what + " of code " + CodeText(code) +
                      " (" + ConversionList(reading) + ") differ from the " + mine + " " + what + "'s (" +
                      ConversionList(expected) + ", " + Place(*reference, base) +
                      "): a host fills both with the same arguments");
        };
        compare("message", base_message, item.message);
        // Compared only when both languages have a suggestion. One that is missing is a matter of
        // coverage and no mismatch.
        if (item.has_suggestion && base.has_suggestion) compare("suggestion", base_suggestion, item.suggestion);
        // `named` may be this very item, when it was the first with a Name; it is not compared
        // with itself.
        if (named != nullptr && item.scanned.has_name && named != &item && item.scanned.name != named->scanned.name) {
            AddAt(report, *file, AtName(item), Severity::kWarning, "name-mismatch",
                  "the Name \"" + Readable(item.scanned.name.c_str()) + "\" of code " + CodeText(code) +
                      " differs from \"" + Readable(named->scanned.name.c_str()) + "\" (" +
                      Place(*named_file, *named) + "); a code has one Name in every language");
        }
    }
    // Given once for a code, at its reference Item, and only when no language names it. A module
    // without any Names is left in peace, since any_name is then false.
    if (any_name && named == nullptr) {
        AddAt(report, *reference, base, Severity::kWarning, "missing-name",
              "code " + CodeText(code) + " has no Name while other codes of module \"" + DisplayText(module) +
                  "\" have one; qelerr header names it by its number");
    }
}

// One folder on Windows cannot hold two names that differ only in case.
void CheckModuleCase(const ModuleFiles& modules, Report& report) {
    // Lower-case name to the earliest file of the first module that has it. The modules come in
    // byte order, so of "Net" and "net" the capital comes first, and the warning stands at the
    // file of "net" and points to "Net".
    std::map<std::string, const FileRecord*> by_lower;
    for (const auto& module : modules) {
        std::string lower = Lower(module.first);
        // Each module by its first file in path order, so that the report is the same
        // whatever order the folder lists.
        const FileRecord* earliest = module.second.front();
        // front() exists because a module enters the map only together with a file.
        for (const FileRecord* file : module.second) {
            if (file->shown < earliest->shown) earliest = file;
        }
        auto first = by_lower.emplace(lower, earliest);
        if (first.second) continue;
        report.Add(Diagnostic{earliest->shown, 0, 0, Severity::kWarning, "module-case-clash",
                              "the module \"" + DisplayText(module.first) + "\" differs from \"" +
                                  DisplayText(first.first->second->module) + "\" (" + first.first->second->shown +
                                  ") only in case: one folder on Windows cannot hold both files, and which one "
                                  "a case-blind file system gives is not known"});
    }
}

// The checks across the files of one start: printf conversions of each code's texts
// against the default language's, module names that clash on a case-blind file system,
// and the Names of the Items.
void CheckAcrossFiles(const std::vector<FileRecord>& files, const std::string& default_language, Report& report) {
    // Groups the files by module, gathers what CheckEachFile and CheckCode must know about the
    // module as a whole, and then runs them. The map holds pointers into `files`, which must stay
    // unchanged until the end.
    ModuleFiles modules;
    for (const FileRecord& file : files) {
        // A refused file has no texts to compare, and would only make its language look as if it
        // lacked them.
        if (file.loaded) modules[file.module].push_back(&file);
    }
    // any_name and positional depend on every language of the module, so the gathering loop has to
    // finish before the first check. One language with Printf="positional" sets it for the code in
    // all of them.
    for (const auto& module : modules) {
        std::set<uint32_t> codes;
        std::set<uint32_t> positional;  // Printf="positional" in any language
        bool any_name = false;
        for (const FileRecord* file : module.second) {
            for (const auto& item : file->items) {
                // The set unites the codes of all languages, so a code missing from the default
                // language is still checked among the others.
                codes.insert(item.first);
                any_name = any_name || item.second.scanned.has_name;
                if (item.second.scanned.positional) positional.insert(item.first);
            }
        }
        CheckEachFile(module.second, positional, report);
        for (uint32_t code : codes) CheckCode(module.first, code, any_name, module.second, default_language, report);
    }
    CheckModuleCase(modules, report);
}

// What one language of a module lacks against the others.
struct LanguageCoverage {
    std::string status;  // "complete", "lacking", "no-file", "not-loaded"
    std::vector<uint32_t> lacks;             // codes another language has
    std::vector<uint32_t> lacks_suggestion;  // codes whose default-language suggestion it lacks
    std::string problem;                     // why its file did not load
};

std::string CodeList(const std::vector<uint32_t>& codes) {
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) out += (i == 0 ? "" : ", ") + CodeText(codes[i]);
    return out;
}

// language -> code -> has a suggestion
using LanguageCodes = std::map<std::string, std::map<uint32_t, bool>>;

struct ModuleCoverage {
    std::string shown;  // the module's name, readable
    size_t codes = 0;   // the codes of every language
    std::vector<std::pair<std::string, LanguageCoverage>> languages;
};

// What every language of the folder's modules lacks, read as a start reads the folder.
struct CoverageTable {
    std::string dir;
    std::string default_language;
    std::vector<ModuleCoverage> modules;
    int gaps = 0;  // languages of a module not complete
};

// One language of a module against `all` the module's codes and the suggestions of
// the `reference` language.
LanguageCoverage CoverageOf(const LanguageCodes& module, const std::string& language, const std::set<uint32_t>& all,
                            const std::string& reference_language, const FileSource* file) {
    // With codes 1 and 2 in all, a reference whose code 1 has a suggestion, and a language that
    // holds only code 1 without one, the result is lacks {2}, lacks_suggestion {1} and "lacking".
    LanguageCoverage coverage;
    auto held = module.find(language);
    auto reference = module.find(reference_language);
    // Asked before the codes, so that a refused file is reported with its reason and not as a
    // language that merely lacks everything.
    if (file != nullptr && !file->loaded) {
        coverage.status = "not-loaded";
        coverage.problem = DisplayPath(BaseName(file->path)) + " did not load (" + file->problem + ")";
        return coverage;
    }
    if (held == module.end()) {
        coverage.status = "no-file";
        return coverage;
    }
    for (uint32_t code : all) {
        auto has = held->second.find(code);
        if (has == held->second.end()) {
            coverage.lacks.push_back(code);
            // A code that is missing altogether is listed once, and not a second time for its
            // suggestion.
            continue;
        }
        bool wanted = false;
        // The reference language is not measured against itself. Without a reference for this
        // module no suggestion is wanted.
        if (reference != module.end() && reference != held) {
            auto base = reference->second.find(code);
            wanted = base != reference->second.end() && base->second;
        }
        if (wanted && !has->second) coverage.lacks_suggestion.push_back(code);
    }
    coverage.status = coverage.lacks.empty() && coverage.lacks_suggestion.empty() ? "complete" : "lacking";
    return coverage;
}

CoverageTable ReadCoverage(const std::string& dir) {
    qel::CQelError catalogue;
    // The load gives two views that are joined below: the catalogue has the texts, while `sources`
    // knows the files, also those that were refused.
    CatalogueSources sources = LoadWithSources(catalogue, LibraryPath(dir));
    CoverageTable table;
    table.dir = dir;
    table.default_language = catalogue.DefaultLanguage();
    // module -> its languages' codes; description-file modules only
    std::map<std::string, LanguageCodes> modules;
    // Gathered over all modules, so that every module gets a row for each language in use, also
    // for one in which it has no file. A language that holds only "system" adds no row.
    std::set<std::string> languages;
    for (const auto& language : TextsOf(catalogue)) {
        for (const auto& module : language.second) {
            if (module.first == "system") continue;
            languages.insert(language.first);
            // The entry is made even when the module has no items in this language. CoverageOf can
            // then tell a file without items from a missing file.
            auto& codes = modules[module.first][language.first];
            for (const auto& item : module.second.items) codes[item.first] = item.second.suggestion != nullptr;
        }
    }
    for (const auto& module : modules) {
        std::set<uint32_t> all;
        for (const auto& language : module.second) {
            for (const auto& code : language.second) all.insert(code.first);
        }
        ModuleCoverage row;
        row.shown = Readable(module.first.c_str());
        row.codes = all.size();
        for (const std::string& language : languages) {
            // Stays null when no file was recorded for this module and language; CoverageOf then
            // goes by the codes alone.
            const FileSource* file = nullptr;
            auto language_sources = sources.find(language);
            if (language_sources != sources.end()) {
                auto found = language_sources->second.find(module.first);
                if (found != language_sources->second.end()) file = &found->second;
            }
            row.languages.emplace_back(language, CoverageOf(module.second, language, all, table.default_language, file));
            // Counts pairs of module and language: two modules that both lack something in one
            // language make two gaps. Coverage takes its exit status from this.
            if (row.languages.back().second.status != "complete") ++table.gaps;
        }
        table.modules.push_back(row);
    }
    return table;
}

std::string CoverageJson(const CoverageTable& table) {
    // Codes are written as plain decimal numbers here, while the text form uses CodeText.
    auto codes = [](const std::vector<uint32_t>& list) {
        std::string text = "[";
        for (size_t i = 0; i < list.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(list[i]);
        return text + "]";
    };
    std::string out = "{\"folder\": " + JsonString(table.dir) + ", \"default_language\": " +
                      JsonString(table.default_language) + ", \"modules\": {";
    for (size_t m = 0; m < table.modules.size(); ++m) {
        const ModuleCoverage& module = table.modules[m];
        out += std::string(m == 0 ? "" : ",") + "\n  " + JsonString(module.shown) +
               ": {\"codes\": " + std::to_string(module.codes) + ", \"languages\": {";
        for (size_t l = 0; l < module.languages.size(); ++l) {
            const LanguageCoverage& coverage = module.languages[l].second;
            // The status goes in without escaping because it is one of four fixed words. An empty
            // problem becomes null.
            out += std::string(l == 0 ? "" : ",") + "\n    " + JsonString(module.languages[l].first) +
                   ": {\"status\": \"" + coverage.status + "\", \"lacks\": " + codes(coverage.lacks) +
                   ", \"lacks_suggestion\": " + codes(coverage.lacks_suggestion) + ", \"problem\": " +
                   (coverage.problem.empty() ? std::string("null") : JsonString(coverage.problem)) + "}";
        }
        // Closes "languages" and then the module.
        out += "\n  }}";
    }
    // Without modules nothing was printed after the opening brace, so the closing ones follow on
    // the same line and "modules" reads {}.
    return out + (table.modules.empty() ? "}}\n" : "\n}}\n");
}

std::string CoverageLine(const LanguageCoverage& coverage) {
    // The three settled states return at once; what is left is "lacking", where at least one of
    // the two lists has codes.
    if (coverage.status == "not-loaded") return Red(coverage.problem + ": its codes are not counted");
    if (coverage.status == "no-file") return Red("no file: lacks every code");
    if (coverage.status == "complete") return "complete";
    std::string line;
    if (!coverage.lacks.empty()) {
        line += Red("lacks " + std::to_string(coverage.lacks.size()) + ":") + " " + CodeList(coverage.lacks);
    }
    if (!coverage.lacks_suggestion.empty()) {
        // The semicolon is written only when the missing codes were listed before it.
        line += std::string(line.empty() ? "" : "; ") +
                Red("lacks the suggestion of " + std::to_string(coverage.lacks_suggestion.size()) + ":") + " " +
                CodeList(coverage.lacks_suggestion);
    }
    return line;
}

std::string CoverageText(const CoverageTable& table) {
    std::string out = Bold("Coverage of " + table.dir) + "\n";
    for (const ModuleCoverage& module : table.modules) {
        out += Bold(module.shown) + " (" + std::to_string(module.codes) + " codes)\n";
        for (const auto& language : module.languages) {
            char label[16];
            // Pads the language to 8 columns. The buffer holds 15 characters and the NUL, so a
            // code of up to 12 characters fits with the spaces around it, and snprintf cuts a
            // longer one instead of writing past the end.
            std::snprintf(label, sizeof label, "  %-8s ", language.first.c_str());
            out += label + CoverageLine(language.second) + "\n";
        }
    }
    return out;
}

int Coverage(const std::string& dir, bool json) {
    CoverageTable table = ReadCoverage(dir);
    // The same table feeds both forms, so the exit status below does not depend on --json.
    Write(stdout, json ? CoverageJson(table) : CoverageText(table));
    return table.gaps == 0 ? kOk : kProblems;
}

// Standard input as a file of the name `name` in a new folder of its own (`temporary`,
// to be removed): the path to read, or "" when standard input cannot be read.
std::string StandardInputAsFile(const std::string& name, std::string& temporary) {
    std::string text, why;
    // `temporary` is set before anything else can fail, so the caller can remove the folder even
    // when the result is "".
    temporary = MakeTemporaryFolder();
    if (temporary.empty()) return std::string();
    // Only the file name part is used. A folder given in --name appears in messages but has no
    // effect on where the file is written.
    std::string path = temporary + qel::platform::kPathSeparator + BaseName(name);
    // One byte past the library's limit is enough to be refused as it would be.
    if (!ReadStandardInput(text, qel::kMaxDescriptionFileBytes + 1) || !WriteFile(path, text, why)) return std::string();
    return path;
}

// A folder read as a start reads it, with the sub-folders it does not read.
void CheckFolder(const std::string& shown, const std::string& read_from, CheckObserver& observer,
                 qel::CQelError& catalogue, Report& report) {
    // The observer must know the folder before the load, which calls it for each entry. The
    // FinishFile after it closes the last file, as no further entry does so.
    observer.BeginFolder(shown);
    catalogue.LoadAllModErrInfo(LibraryPath(read_from));
    observer.FinishFile();
    std::string folder = shown;
    if (!folder.empty() && folder.back() != '/' && folder.back() != qel::platform::kPathSeparator) {
        folder += qel::platform::kPathSeparator;
    }
    // Links the listing passes over without a word, since they name no file.
    bool any_link = false;
    for (const std::string& name : XmlEntriesNotFiles(read_from)) {
        // What the loader named has been reported through the observer already; this loop adds
        // only what the loader never mentioned.
        if (observer.Met(LibraryPath(name))) continue;
        // The call stands left of the ||, so it runs for each name. The other way round, the first
        // broken link would keep the later ones from being reported.
        any_link = ReportBrokenLink(report, folder + name, read_from + qel::platform::kPathSeparator + name) || any_link;
    }
    for (const std::string& sub : SubFolders(read_from)) {
        report.Add(Diagnostic{folder + sub, 0, 0, Severity::kNote, "sub-folder",
                              "a sub-folder: the library reads no description file in it"});
    }
    // A folder that holds nothing but a broken link already has its error and is not called empty
    // as well.
    if (observer.entries() == 0 && !any_link) {
        report.Add(Diagnostic{shown, 0, 0, Severity::kWarning, "no-description-files",
                              "no description files (*.xml) in this folder"});
    }
}

// A file given by itself, judged by its own name (`shown`'s) as the library would
// judge it in a folder without dots.
void CheckOneFile(const std::string& shown, const std::string& read_from, CheckObserver& observer,
                  qel::CQelError& catalogue, Report& report) {
    // Must come first, because the observer's messages below take their path from it.
    observer.BeginFile(shown);
    std::string name = BaseName(shown);
    if (qel::IsUnreadSystemFile(name)) {
        // The loader is not run for such a name, so the observer is told directly and gives the
        // same error as in a folder.
        observer.EntryPassedOver(LibraryPath(name), false);
    } else if (!NameIsValid(LibraryPath(name))) {
        report.Add(Diagnostic{shown, 0, 0, Severity::kError, "bad-file-name",
                              "the file name is not of the form <module>.<language>.xml"});
        // The note explains why the same file may load when the library reads the whole folder:
        // there the dot in the path takes part in the split.
        if (FolderOf(shown).find('.') != std::string::npos) {
            report.Add(Diagnostic{shown, 0, 0, Severity::kNote, "dotted-folder",
                                  "its folder has a dot in its path: reading it from there, the library "
                                  "splits the path at that dot"});
        }
    } else {
        // The loader gets the path actually read, which for standard input is the temporary file,
        // while messages keep `shown`.
        catalogue.LoadModErrInfo(LibraryPath(read_from));
    }
}

// One PATH of the command line, checked as a start of its own.
void CheckPath(const std::string& path, const std::string& stdin_name, Report& report) {
    // A new catalogue and observer for each path: files of one argument cannot be refused because
    // an earlier argument had the same module and language, and are not compared with its files.
    qel::CQelError catalogue;
    // Declared after the catalogue and so destroyed before it, which the reference inside needs.
    CheckObserver observer(report, catalogue);
    catalogue.SetLoadObserver(&observer);
    std::string shown = path == "-" ? stdin_name : path;
    std::string read_from = path;
    std::string temporary;
    if (path == "-") read_from = StandardInputAsFile(stdin_name, temporary);
    std::string error;
    if (read_from.empty()) {
        report.Add(Diagnostic{"-", 0, 0, Severity::kError, "unreadable", "cannot read standard input"});
    } else if (PathKind kind = Examine(read_from, error); kind == PathKind::kMissing) {
        // A link to nothing looks missing as well, so the link is looked at first and the plain
        // error is left for paths that do not exist at all.
        if (!ReportBrokenLink(report, shown, read_from)) {
            report.Add(Diagnostic{shown, 0, 0, Severity::kError, "no-such-file", error});
        }
    } else if (kind == PathKind::kDirectory) {
        CheckFolder(shown, read_from, observer, catalogue, report);
    } else if (ReportBrokenLink(report, shown, read_from)) {
        // A FIFO, never opened: opening one waits for a writer.
    } else if (std::FILE* file = OpenFile(read_from, "rb")) {
        std::fclose(file);
        CheckOneFile(shown, read_from, observer, catalogue, report);
    } else {
        report.Add(Diagnostic{shown, 0, 0, Severity::kError, "unreadable", LastErrorText()});
    }
    // Writes the last file's note before the checks across files begin; the folder branch has done
    // so already, and then this does nothing.
    observer.FinishFile();
    if (!read_from.empty()) CheckAcrossFiles(observer.files(), catalogue.DefaultLanguage(), report);
    // The observer goes before the catalogue does, so the catalogue must not keep its address.
    catalogue.SetLoadObserver(nullptr);
    // No branch above returns early, so the temporary folder is removed on failure too.
    if (!temporary.empty()) RemoveTemporaryFolder(temporary);
}

}  // namespace

std::string CheckHelp() {
    std::string names;
    size_t line_length = 0;
    for (const std::string& name : WarningNames()) {
        // The width is tested before a name is added, so a line breaks only once it has passed 70.
        // At 68, a name of 10 characters still goes on the line, making 68 + 2 + 10 = 80, and the
        // next one starts a new line.
        std::string separator = names.empty() ? "" : line_length > 70 ? ",\n  " : ", ";
        // Only the separator with the line break is longer than two characters, so its size tells
        // that a new line began.
        if (separator.size() > 2) line_length = 0;
        names += separator + name;
        line_length += separator.size() + name.size();
    }
    return std::string(kCheckHelp) + "\nThe warnings (for -Wno-NAME and -Werror=NAME):\n  " + names + "\n";
}

int RunCheck(const Arguments& parsed) {
    ReportOptions options;
    ApplyWarningOptions(parsed.warnings, options);
    // Coverage is a mode of its own: it returns before --quiet, --brief and --werror are looked
    // at, and takes exactly one folder.
    if (parsed.Has("--coverage")) {
        if (parsed.positional.size() != 1) {
            Write(stderr, "qelerr: check --coverage takes one folder\n");
            return kUsage;
        }
        if (!RequireFolder(parsed.positional[0])) return kUsage;
        return Coverage(parsed.positional[0], parsed.Has("--json"));
    }
    if (parsed.positional.empty()) {
        Write(stderr, kCheckHelp);
        return kUsage;
    }
    std::string stdin_name = parsed.Value("--name");
    // All paths are looked through before the first is checked, so a missing --name is told before
    // any result is printed.
    for (const std::string& path : parsed.positional) {
        if (path == "-" && stdin_name.empty()) {
            Write(stderr, "qelerr: \"-\" (standard input) needs --name, the file name to judge it by\n");
            return kUsage;
        }
    }
    options.quiet = parsed.Has("--quiet");
    options.brief = parsed.Has("--brief");
    options.werror = parsed.Has("--werror");
    options.json = parsed.Has("--json");
    // The report is given the options when it is made, so all of them have to be set above this
    // line.
    Report report(options);
    for (const std::string& path : parsed.positional) {
        // Tells the report that a new argument begins, before CheckPath adds its findings.
        report.NextArgument();
        CheckPath(path, stdin_name, report);
    }
    // The exit status comes from the report, which has seen the findings of every path.
    return report.Finish();
}

}  // namespace qelerr
