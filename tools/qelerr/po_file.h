// gettext PO files as the standard tools read and write them: entries with their
// comments, flags and previous texts, obsolete "#~" entries, multi-line strings and the
// escapes msgfmt reads (\n \t \r \a \b \f \v \\ \", octal of up to three digits, \x with
// every hexadecimal digit that follows). The reader refuses what those tools refuse,
// with the line and column.
#ifndef QELERR_PO_FILE_H
#define QELERR_PO_FILE_H

#include <string>
#include <vector>

namespace qelerr {

struct PoEntry {
    std::vector<std::string> translator_comments;  // "# ..."
    std::vector<std::string> extracted_comments;   // "#. ..."
    std::vector<std::string> references;           // "#: ..." (one per line, as written)
    std::vector<std::string> flags;                // "#, fuzzy, c-format" -> fuzzy, c-format
    bool has_previous_id = false;                  // "#| msgid ..."
    std::string previous_context;                  // "#| msgctxt ..."
    std::string previous_id;
    bool obsolete = false;                         // "#~ ..."
    bool has_context = false;
    std::string context;
    std::string id;
    std::string translation;
    // Where the entry's parts begin (1-based; column in characters).
    int line = 0;  // its first keyword
    int context_line = 0, context_column = 0;
    int translation_line = 0, translation_column = 0;

    bool IsHeader() const { return !has_context && id.empty() && !obsolete; }
    bool HasFlag(const std::string& flag) const;
    void SetFlag(const std::string& flag, bool on);
};

struct PoError {
    int line = 0;
    int column = 0;
    std::string text;
};

// Reads the whole text; false with the first error. Plural entries are refused (a
// code's text has one form), as is a string that is not UTF-8 or holds a NUL.
bool ParsePo(const std::string& text, std::vector<PoEntry>& entries, PoError& error);

// One field of the header entry ("Language"), "" when absent.
std::string PoHeaderField(const PoEntry& header, const std::string& name);

// A string in PO quotes with every control character escaped; texts with line ends
// are split after each, as the gettext tools write them.
std::string PoQuoted(const std::string& text, const std::string& indent = std::string());

// An entry as the gettext tools write it, with a blank line before it.
std::string FormatPoEntry(const PoEntry& entry);

}  // namespace qelerr

#endif
