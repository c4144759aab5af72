/*
 * Turns the text of a gettext PO file into entries and writes entries back as PO text. ParsePo
 * cuts the text into lines and hands them in order to one Reader, which moves through the states
 * of an entry, gathers its parts in current_ and appends a copy to the caller's vector once a
 * later line or the end of the text shows that it is complete. The first failure fills the
 * caller's PoError and stops the reading. The functions after the reader work on finished entries;
 * FormatPoEntry relies on PoQuoted, whose split strings the reader joins again.
 */
#include "po_file.h"

#include <sstream>

#include "support/xml_guard.h"
#include "escape.h"

namespace qelerr {

namespace {

// True for bytes of the form 10xxxxxx, which continue a UTF-8 character and so add no column.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The column of byte `at` of a line: characters before it, plus one.
int ColumnOf(const std::string& line, size_t at) {
    // In a line that begins with a two-byte é, the byte at index 2 is in column 2: the first byte
    // counts, its continuation byte does not.
    int column = 1;
    for (size_t i = 0; i < at && i < line.size(); ++i) {
        if (!IsContinuation(static_cast<unsigned char>(line[i]))) ++column;
    }
    return column;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Gives line.size() when only blanks are left, so callers compare the result with the size before
// they index the line.
size_t SkipBlanks(const std::string& line, size_t at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs Line for the lines in order and then End once, without which the last entry would be lost.
// field_ and previous_field_ point into current_, so a copied Reader would write into the entry of
// the one it was copied from.
class Reader {
public:
    Reader(std::vector<PoEntry>& entries, PoError& error) : entries_(entries), error_(error) {}

    bool Line(const std::string& raw, int number) {
        line_ = raw;
        // The text is cut at '\n' only, so a CRLF file leaves its CR here, where it would count as
        // text after a closing quote.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        number_ = number;
        size_t at = SkipBlanks(line_, 0);
        if (at == line_.size()) return true;  // a blank line ends nothing by itself
        bool obsolete = false;
        if (line_.compare(at, 2, "#~") == 0) {
            obsolete = true;
            at = SkipBlanks(line_, at + 2);
            if (at == line_.size()) return true;
            // "#~|" is one spelling of a previous text in an obsolete entry; the "#~ #|" that
            // FormatPoEntry writes goes on to the next test instead.
            if (line_[at] == '|') return Previous(at + 1);
        }
        if (line_.compare(at, 2, "#|") == 0) return Previous(at + 2);
        if (line_[at] == '#') {
            if (obsolete) return true;  // a comment of an obsolete entry: nothing to keep
            return Comment(at);
        }
        return Keyword(at, obsolete);
    }

    bool End() {
        if (state_ == State::kContext || state_ == State::kId) {
            return Fail(current_.line, 1, "the entry that begins here has no msgstr");
        }
        // Stores the last entry, which no later line has closed; comments with no entry after them
        // are dropped.
        Finish();
        return true;
    }

private:
    // The last keyword read: none yet (though comments may have been), msgctxt, msgid or msgstr. A
    // new entry may begin only from kNone or kTranslation.
    enum class State { kNone, kContext, kId, kTranslation };

    bool Fail(int line, int column, const std::string& text) {
        error_.line = line;
        error_.column = column;
        error_.text = text;
        return false;
    }
    bool FailAt(size_t at, const std::string& text) { return Fail(number_, ColumnOf(line_, at), text); }

    // Only an entry that has reached its msgstr is stored. Clearing field_ turns a stray string
    // after it into an error, where it would otherwise be added to the emptied entry.
    void Finish() {
        if (state_ == State::kTranslation) entries_.push_back(current_);
        if (state_ != State::kNone || started_) current_ = PoEntry();
        state_ = State::kNone;
        started_ = false;
        field_ = nullptr;
    }

    // Comments belong to the entry that follows them.
    bool Comment(size_t at) {
        // A comment after a msgstr opens the next entry, so the finished one must be stored before
        // current_ takes the comment.
        if (state_ == State::kTranslation) Finish();
        if (state_ != State::kNone) return FailAt(at, "a comment inside an entry, before its msgstr");
        started_ = true;
        char kind = at + 1 < line_.size() ? line_[at + 1] : ' ';
        // For a bare "#", at + 2 lies past the end, where substr would throw.
        std::string text = line_.substr(at + 2 < line_.size() ? at + 2 : line_.size());
        if (!text.empty() && text[0] == ' ' && (kind == '.' || kind == ':' || kind == ',')) text.erase(0, 1);
        switch (kind) {
            case '.': current_.extracted_comments.push_back(text); break;
            case ':': current_.references.push_back(text); break;
            case ',': {
                std::istringstream flags(text);
                std::string flag;
                while (std::getline(flags, flag, ',')) {
                    size_t first = flag.find_first_not_of(" \t");
                    size_t last = flag.find_last_not_of(" \t");
                    if (first != std::string::npos) current_.flags.push_back(flag.substr(first, last - first + 1));
                }
                break;
            }
            default:
                // text cannot serve here, as it lacks the character after the '#': "#note" must
                // give "note", and "# note" gives the same without its space.
                current_.translator_comments.push_back(line_.substr(at + 1).compare(0, 1, " ") == 0
                                                            ? line_.substr(at + 2)
                                                            : line_.substr(at + 1));
        }
        return true;
    }

    // A keyword picks the field to fill, and a line with only a string goes on with the field
    // picked before. The obsolete mark is not recorded here; the entry's first keyword sets it.
    bool Previous(size_t at) {
        if (state_ == State::kTranslation) Finish();
        if (state_ != State::kNone) return FailAt(at, "a previous text (#|) inside an entry, before its msgstr");
        started_ = true;
        at = SkipBlanks(line_, at);
        std::string* target = previous_field_;
        if (line_.compare(at, 7, "msgctxt") == 0) {
            target = &current_.previous_context;
            at += 7;
        } else if (line_.compare(at, 12, "msgid_plural") == 0) {
            // Tested before "msgid", which is the beginning of this word and would match it.
            return FailAt(at, "plural entries are not supported: a code's text has one form");
        } else if (line_.compare(at, 5, "msgid") == 0) {
            target = &current_.previous_id;
            current_.has_previous_id = true;
            at += 5;
        } else if (at >= line_.size() || line_[at] != '"' || target == nullptr) {
            return FailAt(at, "expected msgctxt, msgid or a string after \"#|\"");
        }
        if (target != previous_field_) target->clear();
        previous_field_ = target;
        return Strings(at, *target);
    }

    bool Keyword(size_t at, bool obsolete) {
        if (line_[at] == '"') {
            // The obsolete mark must agree too: a plain string line cannot continue a "#~" entry,
            // nor the reverse.
            if (field_ == nullptr || obsolete != current_.obsolete) {
                return FailAt(at, "a string that continues no msgctxt, msgid or msgstr");
            }
            return Strings(at, *field_);
        }
        // Stopping at a quote as well lets msgid"x" be read without a blank between.
        size_t end = at;
        while (end < line_.size() && !IsBlank(line_[end]) && line_[end] != '"') ++end;
        std::string keyword = line_.substr(at, end - at);
        if (keyword == "msgid_plural" || keyword.compare(0, 7, "msgstr[") == 0) {
            return FailAt(at, "plural entries are not supported: a code's text has one form");
        }
        if (keyword == "msgctxt" || keyword == "msgid") {
            if (state_ == State::kTranslation) Finish();
            if (state_ == State::kId || (state_ == State::kContext && keyword == "msgctxt")) {
                return FailAt(at, "\"" + keyword + "\" where the entry's msgstr was expected");
            }
            if (state_ == State::kNone) {
                current_.obsolete = obsolete;
                current_.line = number_;
            } else if (obsolete != current_.obsolete) {
                return FailAt(at, "an entry that is partly obsolete (#~)");
            }
            // From here a "#|" string has nothing to continue, so the next entry's cannot be
            // joined to this one's previous text.
            previous_field_ = nullptr;
            if (keyword == "msgctxt") {
                state_ = State::kContext;
                current_.has_context = true;
                current_.context_line = number_;
                current_.context_column = ColumnOf(line_, at);
                field_ = &current_.context;
            } else {
                state_ = State::kId;
                field_ = &current_.id;
            }
        } else if (keyword == "msgstr") {
            // A second msgstr fails here too, as the first has moved the state on to kTranslation.
            if (state_ != State::kId || obsolete != current_.obsolete) {
                return FailAt(at, "msgstr without a msgid before it");
            }
            state_ = State::kTranslation;
            field_ = &current_.translation;
            current_.translation_line = number_;
            current_.translation_column = ColumnOf(line_, at);
        } else {
            return FailAt(at, keyword.empty() ? "expected a keyword or a string"
                                              : "unknown keyword \"" + keyword + "\"");
        }
        field_->clear();
        size_t string_at = SkipBlanks(line_, end);
        if (string_at >= line_.size() || line_[string_at] != '"') {
            return FailAt(string_at, "expected a string in double quotes after \"" + keyword + "\"");
        }
        return Strings(string_at, *field_);
    }

    // One or more strings from `at` to the end of the line, appended to `out`.
    bool Strings(size_t at, std::string& out) {
        at = SkipBlanks(line_, at);
        if (at >= line_.size() || line_[at] != '"') return FailAt(at, "expected a string in double quotes");
        while (at < line_.size()) {
            // With "say "hi"" the first string ends before hi, and the error gives the column of
            // the h.
            if (line_[at] != '"') {
                return FailAt(at, "text after a string's closing quote (a double quote inside a string is "
                                  "written \\\")");
            }
            size_t start = at;
            std::string piece;
            ++at;
            bool closed = false;
            while (at < line_.size()) {
                char c = line_[at];
                if (c == '"') {
                    closed = true;
                    ++at;
                    break;
                }
                if (c == '\0') return FailAt(at, "a NUL byte in a string");
                if (c != '\\') {
                    piece += c;
                    ++at;
                    continue;
                }
                size_t escape_at = at;
                // A backslash as the line's last byte leaves closed false, so the string is
                // reported as not closed.
                if (++at >= line_.size()) break;
                char e = line_[at++];
                int value = -1;
                switch (e) {
                    case 'n': value = '\n'; break;
                    case 't': value = '\t'; break;
                    case 'r': value = '\r'; break;
                    case 'a': value = '\a'; break;
                    case 'b': value = '\b'; break;
                    case 'f': value = '\f'; break;
                    case 'v': value = '\v'; break;
                    case '\\': case '"': value = e; break;
                    case 'x': {
                        // Every hexadecimal digit that follows, as msgfmt reads them; the
                        // byte is the value's low 8 bits.
                        value = 0;
                        int digits = 0;
                        while (at < line_.size() && HexValue(line_[at]) >= 0) {
                            // Masking at each digit keeps value from overflowing however many
                            // follow: \x141 goes 0x01, 0x14, 0x141 and keeps 0x41, an A.
                            value = (value * 16 + HexValue(line_[at++])) & 0xFF;
                            ++digits;
                        }
                        if (digits == 0) return FailAt(escape_at, "\\x without hexadecimal digits");
                        break;
                    }
                    default:
                        if (e >= '0' && e <= '7') {
                            // At most three digits count: \1012 goes 1, 8, 65, an A, and leaves
                            // the 2 as text. Three digits can reach 511, hence the mask after the
                            // loop.
                            value = e - '0';
                            for (int digits = 1; digits < 3 && at < line_.size() && line_[at] >= '0' && line_[at] <= '7';
                                 ++digits) {
                                value = value * 8 + (line_[at++] - '0');
                            }
                            value &= 0xFF;
                        } else {
                            return FailAt(escape_at, std::string("unknown escape sequence \"\\") + e + "\"");
                        }
                }
                // Numeric escapes can come to zero through the mask as well, as \400 does (256 &
                // 0xFF).
                if (value == 0) return FailAt(escape_at, "a NUL byte in a string");
                piece += static_cast<char>(value);
            }
            if (!closed) return FailAt(start, "the string that begins here is not closed on its line");
            // The check follows the decoding, so \xC3\xA9 counts as the character é. Each string
            // is checked by itself, so a character cannot be split between two of them.
            if (!qel::IsUtf8(piece.data(), piece.size())) {
                return FailAt(start, "the string is not valid UTF-8 (qelerr reads UTF-8 PO files)");
            }
            out += piece;
            at = SkipBlanks(line_, at);
        }
        return true;
    }

    std::vector<PoEntry>& entries_;
    PoError& error_;
    std::string line_;
    int number_ = 0;
    State state_ = State::kNone;
    bool started_ = false;  // comments of an entry not begun yet
    PoEntry current_;
    // The field that a following string line extends; null when there is none.
    std::string* field_ = nullptr;
    std::string* previous_field_ = nullptr;
};

}  // namespace

bool PoEntry::HasFlag(const std::string& flag) const {
    for (const std::string& f : flags) {
        if (f == flag) return true;
    }
    return false;
}

void PoEntry::SetFlag(const std::string& flag, bool on) {
    for (auto it = flags.begin(); it != flags.end(); ++it) {
        if (*it != flag) continue;
        if (!on) flags.erase(it);
        return;
    }
    // Placed first, so that fuzzy set on an entry with c-format is written "#, fuzzy, c-format".
    if (on) flags.insert(flags.begin(), flag);
}

// Appends to entries; after a failure it still holds those completed before the faulty line.
bool ParsePo(const std::string& text, std::vector<PoEntry>& entries, PoError& error) {
    Reader reader(entries, error);
    size_t start = 0;
    int number = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    // With <= a last line without a line end is still read; a text that ends in '\n' gives one
    // more, empty line, which Line ignores.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!reader.Line(text.substr(start, end - start), ++number)) return false;
        start = end + 1;
    }
    return reader.End();
}

std::string PoHeaderField(const PoEntry& header, const std::string& name) {
    std::istringstream lines(header.translation);
    std::string line;
    while (std::getline(lines, line)) {
        // The colon keeps "Language" from matching "Language-Team:". Case counts, and the first
        // matching line decides.
        if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
        size_t first = line.find_first_not_of(" \t", name.size() + 1);
        return first == std::string::npos ? std::string() : line.substr(first);
    }
    return std::string();
}

std::string PoQuoted(const std::string& text, const std::string& indent) {
    size_t line_end = text.find('\n');
    // A line end at the very end alone does not split: "a\n" stays one string, while "a\nb"
    // becomes "" followed by "a\n" and "b" on lines of their own.
    if (line_end == std::string::npos || line_end + 1 == text.size()) return "\"" + Escaped(text, EscapeStyle::kPo) + "\"";
    std::string out = "\"\"";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The line end stays with the piece before it, so the pieces joined give the text again.
        end = end == std::string::npos ? text.size() : end + 1;
        out += "\n" + indent + "\"" + Escaped(text.substr(start, end - start), EscapeStyle::kPo) + "\"";
        start = end;
    }
    return out;
}

std::string FormatPoEntry(const PoEntry& entry) {
    std::string out = "\n";
    for (const std::string& comment : entry.translator_comments) out += comment.empty() ? "#\n" : "# " + comment + "\n";
    for (const std::string& comment : entry.extracted_comments) out += "#. " + comment + "\n";
    for (const std::string& reference : entry.references) out += "#: " + reference + "\n";
    if (!entry.flags.empty()) {
        out += "#,";
        for (size_t i = 0; i < entry.flags.size(); ++i) out += (i == 0 ? " " : ", ") + entry.flags[i];
        out += "\n";
    }
    // The comments, references and flags above go without this prefix even in an obsolete entry,
    // because the reader drops a comment that stands after "#~".
    std::string prefix = entry.obsolete ? "#~ " : "";
    if (entry.has_previous_id) {
        std::string previous = prefix + "#| ";
        if (!entry.previous_context.empty()) {
            out += previous + "msgctxt " + PoQuoted(entry.previous_context, previous) + "\n";
        }
        out += previous + "msgid " + PoQuoted(entry.previous_id, previous) + "\n";
    }
    // has_context decides, not the text, since an empty context is not the same as none.
    if (entry.has_context) out += prefix + "msgctxt " + PoQuoted(entry.context, prefix) + "\n";
    out += prefix + "msgid " + PoQuoted(entry.id, prefix) + "\n";
    out += prefix + "msgstr " + PoQuoted(entry.translation, prefix) + "\n";
    return out;
}

}  // namespace qelerr
