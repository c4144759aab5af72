// A description file's elements and attributes against the format: what the loader
// passes over without a word (names it does not know, Items it never reaches), and
// each Item's optional Name and Printf, which only the tool reads.
#ifndef QELERR_DESCRIPTION_SCAN_H
#define QELERR_DESCRIPTION_SCAN_H

#include <string>
#include <vector>

namespace qelerr {

struct ScanFinding {
    int line = 0;
    int column = 0;
    const char* check = "";  // "unknown-attribute", "unknown-element", "nested-item"
    std::string text;
};

struct ScannedItem {
    int line = 0;
    int column = 0;
    bool has_name = false;
    std::string name;  // the Name attribute, as written
    int name_line = 0;
    int name_column = 0;
    // Printf="positional": the host formats the item's texts with a printf that reads
    // arguments by position (_printf_p, POSIX printf), so they may take them so.
    bool positional = false;
};

struct DescriptionScan {
    bool parsed = false;  // false when the text is not a document with a "QelError" root
    std::vector<ScanFinding> findings;
    std::vector<ScannedItem> items;  // the root's own Item elements, in order
};

// Parses `text` as the loader does and walks it.
DescriptionScan ScanDescriptionText(const std::string& text);

// The known name nearest to `name` (case aside, or at most two edits away); "" when
// none is near.
std::string NearestName(const std::string& name, const std::vector<std::string>& known);

// Whether `name` is a C identifier that no C or C++ keyword takes.
bool IsCIdentifier(const std::string& name);

}  // namespace qelerr

#endif
