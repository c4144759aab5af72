#include "diagnostics.h"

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

void Report::Add(Diagnostic diagnostic) {
    bool problem = diagnostic.severity == Severity::kError ||
                   (diagnostic.severity == Severity::kWarning && options_.werror);
    if (diagnostic.severity == Severity::kError) ++errors_;
    if (diagnostic.severity == Severity::kWarning) ++warnings_;
    if (options_.json) {
        if (diagnostic.severity != Severity::kNote) collected_.push_back(std::move(diagnostic));
        return;
    }
    if (options_.quiet && !problem) return;
    std::string severity = SeverityName(diagnostic.severity);
    std::string shown = diagnostic.severity == Severity::kError     ? Red(severity + ":")
                        : diagnostic.severity == Severity::kWarning ? Yellow(severity + ":")
                                                                    : severity + ":";
    Print("%s: %s %s\n", Bold(Where(diagnostic)).c_str(), shown.c_str(), diagnostic.text.c_str());
}

int Report::Finish() {
    int problems = errors_ + (options_.werror ? warnings_ : 0);
    if (options_.json) {
        std::string out = "[";
        for (size_t i = 0; i < collected_.size(); ++i) {
            const Diagnostic& d = collected_[i];
            out += (i == 0 ? "\n  " : ",\n  ");
            out += "{\"path\": " + JsonString(d.path) + ", \"line\": " + JsonNumber(d.line) +
                   ", \"column\": " + JsonNumber(d.column) + ", \"severity\": \"" + SeverityName(d.severity) +
                   "\", \"code\": \"" + d.code + "\", \"text\": " + JsonString(d.text) + "}";
        }
        out += collected_.empty() ? "]\n" : "\n]\n";
        Write(stdout, out);
    } else if (!options_.quiet) {
        Print("\n%d file%s read, %s, %d warning%s\n", files, files == 1 ? "" : "s",
              (errors_ == 0 ? std::string("no problems")
                            : Red(std::to_string(errors_) + " problem" + (errors_ == 1 ? "" : "s")))
                  .c_str(),
              warnings_, warnings_ == 1 ? "" : "s");
    }
    return problems == 0 ? kOk : kProblems;
}

}  // namespace qelerr
