// What qelerr check reports, as compilers and linters do: one diagnostic per line,
// "PATH:LINE:COLUMN: error: text [check]" (LINE and COLUMN where known), sorted by file,
// line and column, or a JSON array of them; notes (what a file was filed under) below
// a file's diagnostics. Warnings can be turned off or made errors one check at a time.
#ifndef QELERR_DIAGNOSTICS_H
#define QELERR_DIAGNOSTICS_H

#include <set>
#include <string>
#include <vector>

namespace qelerr {

enum class Severity { kError, kWarning, kNote };

struct Diagnostic {
    std::string path;  // as the user gave it (folder + name for a folder's files)
    int line = 0;      // 0: not known
    int column = 0;    // 0: not known
    Severity severity = Severity::kError;
    const char* code = "";  // the check's stable name ("duplicate-code"), for -W options and scripts
    std::string text;
};

struct ReportOptions {
    bool quiet = false;   // problems only: no notes, no summary, warnings only when made errors
    bool brief = false;   // no notes, no summary; warnings kept
    bool werror = false;  // every warning is an error
    bool json = false;    // one JSON array of every error and warning on standard output
    std::set<std::string> disabled;  // -Wno-NAME
    std::set<std::string> errors;    // -Werror=NAME
};

// The names of the checks that warn, for -Wno-NAME and -Werror=NAME.
const std::vector<std::string>& WarningNames();

// Whether an option -Wno-NAME or -Werror=NAME names a warning; false, said on standard
// error, when NAME is not a warning's.
bool IsWarningOption(const std::string& arg);
// -Wno-NAME and -Werror=NAME options, each one that IsWarningOption took, into `options`.
void ApplyWarningOptions(const std::vector<std::string>& given, ReportOptions& options);

class Report {
public:
    explicit Report(const ReportOptions& options) : options_(options) {}

    void Add(Diagnostic diagnostic);
    // What is added from here on comes from the next PATH of the command line: PATHs
    // stay in their order, the files of one are sorted.
    void NextArgument() { ++argument_; }
    // Prints the sorted diagnostics (or the JSON array) and the summary line; the exit status.
    int Finish();

    int files = 0;  // description files read

private:
    ReportOptions options_;
    std::vector<std::pair<int, Diagnostic>> collected_;  // PATH's place, diagnostic
    int argument_ = 0;
};

}  // namespace qelerr

#endif
