// Where the texts of a started catalogue come from: each module's file per language,
// the encoding it declares, and each code's spelling, line and optional Name, recorded
// while the library's own loader reads the files.
#ifndef QELERR_CATALOGUE_SOURCES_H
#define QELERR_CATALOGUE_SOURCES_H

#include <cstdint>
#include <map>
#include <string>

#include "qelerror/qelerrmgr.h"

namespace qelerr {

struct ItemSource {
    std::string spelling;  // the Code attribute as written ("0x1004")
    int line = 0;
    bool has_name = false;
    std::string name;
    int name_line = 0;
    int name_column = 0;
    bool positional = false;  // Printf="positional"
};

struct FileSource {
    std::string path;      // as the library names it
    std::string encoding;  // as the declaration names it; "" for none
    bool loaded = true;    // false when the file was refused after it was filed
    std::string problem;   // why, when it was refused
    std::map<uint32_t, ItemSource> items;
};

// language -> module -> file
using CatalogueSources = std::map<std::string, std::map<std::string, FileSource>>;

class SourceRecorder : public qel::LoadObserver {
public:
    void FileFiled(const std::string& path, const std::string& module, const std::string& language) override;
    void FileRejected(const std::string& path, qel::LoadProblem problem, int row, int column,
                      const std::string& detail) override;
    void ItemRead(int row, int column, const char* code_text, uint32_t code, const char* message,
                  const char* suggestion, bool entered) override;

    CatalogueSources sources;

private:
    FileSource* current_ = nullptr;
    std::map<std::pair<int, int>, ItemSource> names_;  // the current file's items by place
};

// Starts `catalogue` from the library folder `dir`, recording where its texts come from.
CatalogueSources LoadWithSources(qel::CQelError& catalogue, const std::string& dir);

// The file name of a library path, split only where the platform splits paths.
std::string BaseName(const std::string& path);

}  // namespace qelerr

#endif
