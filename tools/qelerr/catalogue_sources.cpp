/*
 * Records which file and which line gave each text while a catalogue starts. LoadWithSources
 * attaches a SourceRecorder, runs InitializeFrom and returns the filled map. When a file is filed,
 * the recorder scans its text for the Names and keeps them by line and column; ItemRead then joins
 * them to the code the loader read at the same place. FileFiled must therefore come before the
 * other calls about its file.
 */
#include "catalogue_sources.h"

#include "support/platform.h"
#include "description_scan.h"
#include "xml_text.h"

namespace qelerr {

void SourceRecorder::FileFiled(const std::string& path, const std::string& module, const std::string& language) {
    // Entries of a std::map stay where they are when others are added, so this pointer lasts while
    // further files are filed.
    current_ = &sources[language][module];
    current_->path = path;
    names_.clear();
    std::string text;
    if (!qel::ReadDescriptionText(path, text)) return;
    current_->encoding = DeclaredEncoding(text);
    for (const ScannedItem& item : ScanDescriptionText(text).items) {
        ItemSource& source = names_[{item.line, item.column}];
        source.has_name = item.has_name;
        source.name = item.name;
        source.name_line = item.name_line;
        source.name_column = item.name_column;
        source.positional = item.positional;
    }
}

void SourceRecorder::FileRejected(const std::string& path, qel::LoadProblem problem, int, int,
                                  const std::string& detail) {
    // A refusal of a file that was never filed, such as one with a bad name, must not mark the
    // file before it.
    if (current_ == nullptr || current_->path != path) return;
    if (problem == qel::LoadProblem::kNotWellFormed || problem == qel::LoadProblem::kNoRoot) {
        current_->loaded = false;
        current_->problem = problem == qel::LoadProblem::kNoRoot ? "no root element \"QelError\""
                                                                 : "not well-formed XML: " + detail;
    }
}

void SourceRecorder::ItemRead(int row, int column, const char* code_text, uint32_t code, const char*, const char*,
                              bool entered) {
    // An Item that was not entered is left out, so the entry of the first Item with that code
    // stands. A place the scan did not find gives an ItemSource without a Name.
    if (current_ == nullptr || !entered) return;
    ItemSource source = names_[{row, column}];
    source.spelling = code_text;
    source.line = row;
    current_->items[code] = source;
}

CatalogueSources LoadWithSources(qel::CQelError& catalogue, const std::string& dir) {
    SourceRecorder recorder;
    catalogue.SetLoadObserver(&recorder);
    catalogue.InitializeFrom(dir);
    // The recorder is local while the catalogue lives on, so it is detached before it goes.
    catalogue.SetLoadObserver(nullptr);
    return recorder.sources;
}

std::string BaseName(const std::string& path) {
    // Where the separator is a backslash, the later of the two kinds wins: in "a\b/c.xml" cut is 1
    // and slash 3, which gives "c.xml". Where it is '/', a backslash is an ordinary character of
    // the name.
    std::string::size_type cut = path.rfind(qel::platform::kPathSeparator);
    if (qel::platform::kPathSeparator != '/') {
        std::string::size_type slash = path.rfind('/');
        if (slash != std::string::npos && (cut == std::string::npos || slash > cut)) cut = slash;
    }
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace qelerr
