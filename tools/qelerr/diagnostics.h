// What qelerr check reports, as compilers and linters do: one diagnostic per line,
// "PATH:LINE:COLUMN: error: text" (LINE and COLUMN where known), or a JSON array of
// them; notes (what a file was filed under) below a file's diagnostics.
#ifndef QELERR_DIAGNOSTICS_H
#define QELERR_DIAGNOSTICS_H

#include <string>
#include <vector>

namespace qelerr {

enum class Severity { kError, kWarning, kNote };

struct Diagnostic {
    std::string path;  // as the user gave it (folder + name for a folder's files)
    int line = 0;      // 0: not known
    int column = 0;    // 0: not known
    Severity severity = Severity::kError;
    const char* code = "";  // a stable identifier of the kind, for scripts ("duplicate-code")
    std::string text;
};

struct ReportOptions {
    bool quiet = false;   // problems only: no notes, no summary, warnings only with werror
    bool werror = false;  // warnings count as problems
    bool json = false;    // one JSON array of every error and warning on standard output
};

class Report {
public:
    explicit Report(const ReportOptions& options) : options_(options) {}

    void Add(Diagnostic diagnostic);
    // Prints the JSON array, or the summary line; the exit status.
    int Finish();

    int files = 0;  // description files read

private:
    ReportOptions options_;
    int errors_ = 0;
    int warnings_ = 0;
    std::vector<Diagnostic> collected_;  // for JSON
};

}  // namespace qelerr

#endif
