/*
 * Scans the raw bytes of an XML text by hand, without building a tree or validating it. One
 * forward scan keeps a stack of open elements, another a running line and column, and both jump
 * over comments, CDATA and declarations through SkipNonElement. OffsetOf turns a line and column
 * into a byte offset of the kind the element scan takes. The encoding helpers read the declared
 * name, sort it into a class and test bytes. No state is kept between calls.
 */
#include "xml_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tool.h"

namespace qelerr {

namespace {

// Bytes from 0x80 up count as name characters, so a multibyte name stays whole. The parameter is
// unsigned because isalpha is undefined for negative values other than EOF.
bool IsNameStart(unsigned char c) { return c == '_' || c == ':' || c >= 0x80 || std::isalpha(c) != 0; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || c == '-' || c == '.' || std::isdigit(c) != 0; }
// UTF-8 continuation bytes have the form 10xxxxxx. Leaving them out of the column count makes E4
// BD A0 one column.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Skips markup that holds no elements (comments, CDATA, declarations, processing
// instructions) starting at `at` ('<'); the offset after it, or `at` when it is none.
size_t SkipNonElement(const std::string& text, size_t at) {
    auto past = [&](const char* end) {
        size_t found = text.find(end, at);
        // Unterminated markup runs to the end of the text, which ends the caller's scan.
        return found == std::string::npos ? text.size() : found + std::strlen(end);
    };
    if (text.compare(at, 4, "<!--") == 0) return past("-->");
    if (text.compare(at, 9, "<![CDATA[") == 0) return past("]]>");
    // Must come after the comment and CDATA tests: "<!-- a > b -->" also starts with "<!" and
    // would end at its first '>'.
    if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "<!") == 0) return past(">");
    return at;
}

}  // namespace

size_t OffsetOf(const std::string& text, TextPosition position) {
    size_t at = 0;
    for (int line = 1; line < position.line && at < text.size(); ++at) {
        if (text[at] == '\n') ++line;
    }
    // Each step passes a lead byte and then its continuation bytes, so the offset never lands
    // inside a UTF-8 sequence.
    for (int column = 1; column < position.column && at < text.size(); ++column) {
        ++at;
        while (at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]))) ++at;
    }
    return at;
}

OpenElement InnermostOpenElement(const std::string& text, size_t offset) {
    std::vector<OpenElement> open;
    int line = 1;
    size_t end = std::min(offset, text.size());
    for (size_t at = 0; at < end;) {
        if (text[at] == '\n') ++line;
        if (text[at] != '<') {
            ++at;
            continue;
        }
        size_t skipped = SkipNonElement(text, at);
        if (skipped != at) {
            // The check at the top of the loop sees only the byte at `at`, so newlines inside
            // skipped markup are counted here.
            for (size_t i = at; i < skipped && i < text.size(); ++i) line += text[i] == '\n';
            at = skipped;
            continue;
        }
        bool closing = at + 1 < text.size() && text[at + 1] == '/';
        size_t name_start = at + (closing ? 2 : 1);
        size_t name_end = name_start;
        while (name_end < text.size() && IsNameChar(static_cast<unsigned char>(text[name_end]))) ++name_end;
        std::string name = text.substr(name_start, name_end - name_start);
        // To the tag's end, over quoted values.
        size_t tag_end = name_end;
        // Holds the mark that opened the value, so the other kind of quote and any '>' inside it
        // are plain text, as in b="it's > 1".
        char quote = 0;
        for (; tag_end < text.size(); ++tag_end) {
            char c = text[tag_end];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (tag_end >= end) {
            // The parser stopped inside this tag: the element it starts is the open one.
            if (!closing && !name.empty()) open.push_back(OpenElement{name, line});
            break;
        }
        // An element such as <b/> has no closing tag to pop it, so it is never pushed.
        bool empty = tag_end > at && text[tag_end - 1] == '/';
        if (closing) {
            // A closing tag that does not match the top is ignored. In "<a><b></a>" b stays on top
            // and is the element reported.
            if (!open.empty() && open.back().name == name) open.pop_back();
        } else if (!empty && !name.empty()) {
            open.push_back(OpenElement{name, line});
        }
        // Counted after the push, so an element whose tag spans several lines keeps the line of
        // its '<'.
        for (size_t i = at; i < tag_end; ++i) line += text[i] == '\n';
        at = tag_end + 1;
    }
    return open.empty() ? OpenElement() : open.back();
}

std::vector<EntityUse> UnknownEntities(const std::string& text) {
    static const char* const kKnown[] = {"amp", "lt", "gt", "quot", "apos"};
    std::vector<EntityUse> uses;
    // Moves in step with `at`; every path that advances one must advance the other.
    TextPosition position{1, 1};
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '<') {
            size_t skipped = SkipNonElement(text, at);
            if (skipped != at) {
                for (; at < skipped; ++at) {
                    if (text[at] == '\n') position = TextPosition{position.line + 1, 1};
                    else if (!IsContinuation(static_cast<unsigned char>(text[at]))) ++position.column;
                }
                continue;
            }
        }
        if (text[at] == '&' && at + 1 < text.size() && text[at + 1] != '#') {
            size_t name_end = at + 1;
            while (name_end < text.size() && IsNameChar(static_cast<unsigned char>(text[name_end]))) ++name_end;
            // Needs a name closed by ';', so a bare ampersand as in "a & b" is not reported.
            if (name_end > at + 1 && name_end < text.size() && text[name_end] == ';') {
                std::string name = text.substr(at + 1, name_end - at - 1);
                bool known = false;
                for (const char* k : kKnown) known = known || name == k;
                if (!known) uses.push_back(EntityUse{position, text.substr(at, name_end - at + 1)});
            }
        }
        if (text[at] == '\n') {
            position = TextPosition{position.line + 1, 1};
        } else if (!IsContinuation(static_cast<unsigned char>(text[at]))) {
            ++position.column;
        }
        ++at;
    }
    return uses;
}

std::string DeclaredEncoding(const std::string& text) {
    // A UTF-8 byte order mark may precede the declaration.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (text.compare(start, 5, "<?xml") != 0) return std::string();
    size_t end = text.find("?>", start);
    // Cuts out the declaration first, so the word "encoding" in the body is not matched. Without
    // "?>" it runs to the end of the text.
    std::string declaration = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = declaration.find("encoding");
    if (at == std::string::npos) return std::string();
    at = declaration.find_first_of("\"'", at);
    if (at == std::string::npos) return std::string();
    // The value must end with the same quote mark that opened it.
    size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string::npos) return std::string();
    return declaration.substr(at + 1, close - at - 1);
}

std::string EncodingClass(const std::string& declared) {
    std::string lower = Lower(declared);
    // Only the start is compared, so longer names beginning this way count as UTF-8 too.
    if (lower.empty() || lower.compare(0, 5, "utf-8") == 0 || lower.compare(0, 4, "utf8") == 0) return "UTF-8";
    if (lower == "gbk" || lower == "gb2312" || lower == "gb18030" || lower == "cp936") return "GBK";
    return declared;
}

bool IsGbk(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) continue;
        // Also fails for a lead byte that ends the text, before the trail is read.
        if (c < 0x81 || c > 0xFE || i + 1 >= text.size()) return false;
        // Consumes the trail, which may itself lie in the lead range and would otherwise be taken
        // for the start of another pair.
        unsigned char trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail > 0xFE || trail == 0x7F) return false;
    }
    return true;
}

bool HasNonAscii(const std::string& text) {
    for (char c : text) {
        // Where char is signed, such bytes are negative, so the comparison needs the cast.
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

}  // namespace qelerr
