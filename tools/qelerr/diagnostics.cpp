/*
 * Gathers diagnostics while files are checked, then turns them into output and an exit status in
 * one go. Each one is stored with the place of the command-line PATH it came from, and nothing is
 * printed or filtered until Finish. There the options decide which warnings drop out or become
 * errors, the rest is sorted, and either a JSON array or coloured lines with a summary are
 * written. The option functions stand apart: one checks a warning name against the known list, the
 * other files names into the sets that Finish consults.
 */
#include "diagnostics.h"

#include <algorithm>
#include <string>

#include "console.h"
#include "tool.h"

namespace qelerr {

namespace {

std::string Where(const Diagnostic& diagnostic) {
    std::string where = diagnostic.path;
    if (diagnostic.line > 0) {
        where += ":" + std::to_string(diagnostic.line);
        if (diagnostic.column > 0) where += ":" + std::to_string(diagnostic.column);
    }
    return where;
}

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kError: return "error";
        case Severity::kWarning: return "warning";
        case Severity::kNote: return "note";
    }
    return "error";
}

std::string JsonNumber(int value) { return value > 0 ? std::to_string(value) : "null"; }

}  // namespace

const std::vector<std::string>& WarningNames() {
    static const std::vector<std::string> kNames = {
        "empty-description", "empty-language", "empty-module", "encoding-invalid", "invalid-conversion",
        "language-case", "language-unknown", "missing-name", "mixed-encodings", "module-case-clash",
        "name-mismatch", "nested-item", "no-description-files", "unknown-attribute", "unknown-element",
        "unknown-entity", "bad-name", "duplicate-name", "percent-sign", "bad-printf"};
    return kNames;
}

bool IsWarningOption(const std::string& arg) {
    // Without a "-Wno-" prefix the name is what follows the first "=". With no "=" at all, npos +
    // 1 wraps to 0 and the whole argument is taken as the name.
    std::string name = arg.compare(0, 5, "-Wno-") == 0 ? arg.substr(5) : arg.substr(arg.find('=') + 1);
    const std::vector<std::string>& known = WarningNames();
    if (std::find(known.begin(), known.end(), name) != known.end()) return true;
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    PrintError("qelerr: %s: no warning is named \"%s\" (the warnings: %s)\n", arg.c_str(), name.c_str(), list.c_str());
    return false;
}

// Names are not checked here, and an argument with neither prefix is passed over silently.
void ApplyWarningOptions(const std::vector<std::string>& given, ReportOptions& options) {
    for (const std::string& arg : given) {
        if (arg.compare(0, 5, "-Wno-") == 0) {
            options.disabled.insert(arg.substr(5));
        } else if (arg.compare(0, 8, "-Werror=") == 0) {
            options.errors.insert(arg.substr(8));
        }
    }
}

void Report::Add(Diagnostic diagnostic) { collected_.emplace_back(argument_, std::move(diagnostic)); }

int Report::Finish() {
    // What each warning becomes: left out, kept, or an error ("promoted").
    struct Shown {
        int argument;
        Diagnostic diagnostic;
        bool promoted;
    };
    std::vector<Shown> shown;
    int errors = 0;
    int warnings = 0;
    for (const auto& added : collected_) {
        const Diagnostic& d = added.second;
        bool promoted = false;
        if (d.severity == Severity::kWarning) {
            // Disabling is tested before promotion, so -Wno-NAME wins over both -Werror=NAME and
            // werror, in whatever order they were given.
            if (options_.disabled.count(d.code) != 0) continue;
            promoted = options_.werror || options_.errors.count(d.code) != 0;
        }
        // The change of severity is made on a copy, so collected_ keeps what was added.
        Diagnostic copy = d;
        if (promoted) copy.severity = Severity::kError;
        if (copy.severity == Severity::kError) ++errors;
        if (copy.severity == Severity::kWarning) ++warnings;
        shown.push_back(Shown{added.first, copy, promoted});
    }
    // PATHs in their order; within one, by file (paths in byte order, the same whatever
    // order a folder lists), then line and column; a file's notes below its lines.
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        // The sort is stable, so diagnostics that tie on all these keys stay in the order they
        // were added.
        if (a.argument != b.argument) return a.argument < b.argument;
        const Diagnostic& x = a.diagnostic;
        const Diagnostic& y = b.diagnostic;
        if (x.path != y.path) return x.path < y.path;
        bool x_note = x.severity == Severity::kNote, y_note = y.severity == Severity::kNote;
        // True only when y alone is the note, which puts notes after the file's other diagnostics
        // even if their line is lower.
        if (x_note != y_note) return y_note;
        if (x.line != y.line) return x.line < y.line;
        return x.column < y.column;
    });
    if (options_.json) {
        std::string out = "[";
        bool first = true;
        for (const Shown& entry : shown) {
            const Diagnostic& d = entry.diagnostic;
            // Only notes are left out here; quiet and brief have no effect on the JSON, so
            // warnings stay in it.
            if (d.severity == Severity::kNote) continue;
            out += (first ? "\n  " : ",\n  ");
            first = false;
            out += "{\"path\": " + JsonString(d.path) + ", \"line\": " + JsonNumber(d.line) +
                   ", \"column\": " + JsonNumber(d.column) + ", \"severity\": \"" + SeverityName(d.severity) +
                   "\", \"code\": \"" + d.code + "\", \"text\": " + JsonString(d.text) + "}";
        }
        out += first ? "]\n" : "\n]\n";
        Write(stdout, out);
        // Warnings that were not promoted leave the status at kOk.
        return errors == 0 ? kOk : kProblems;
    }
    for (const Shown& entry : shown) {
        const Diagnostic& d = entry.diagnostic;
        if (d.severity == Severity::kNote && (options_.quiet || options_.brief)) continue;
        // A promoted warning already has severity kError here, so quiet still shows it.
        if (d.severity == Severity::kWarning && options_.quiet) continue;
        std::string severity = SeverityName(d.severity);
        std::string label = d.severity == Severity::kError     ? Red(severity + ":")
                            : d.severity == Severity::kWarning ? Yellow(severity + ":")
                                                               : severity + ":";
        // Promotion must be tested before severity, since a promoted entry looks like a plain
        // error by now. For "percent-sign" the tag is " [-Werror=percent-sign]" when promoted and
        // " [-Wpercent-sign]" when kept.
        std::string tag = d.severity == Severity::kNote ? ""
                          : entry.promoted              ? std::string(" [-Werror=") + d.code + "]"
                          : d.severity == Severity::kWarning ? std::string(" [-W") + d.code + "]"
                                                             : std::string(" [") + d.code + "]";
        Print("%s: %s %s%s\n", Bold(Where(d)).c_str(), label.c_str(), d.text.c_str(), tag.c_str());
    }
    if (!options_.quiet && !options_.brief) {
        // Promoted warnings count as problems, not warnings: one file with one real error, one
        // promoted and one kept warning gives "1 file read, 2 problems, 1 warning".
        Print("\n%d file%s read, %s, %d warning%s\n", files, files == 1 ? "" : "s",
              (errors == 0 ? std::string("no problems")
                           : Red(std::to_string(errors) + " problem" + (errors == 1 ? "" : "s")))
                  .c_str(),
              warnings, warnings == 1 ? "" : "s");
    }
    return errors == 0 ? kOk : kProblems;
}

}  // namespace qelerr
