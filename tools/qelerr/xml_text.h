// Looks at a description file's text itself, for what the parser's result does not
// show: the element a broken file leaves open, entities the parser passes over, the
// encoding the declaration names, and whether bytes are valid GBK.
#ifndef QELERR_XML_TEXT_H
#define QELERR_XML_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace qelerr {

// A place in the text, as TinyXML counts it: lines and columns from 1, one column per
// character (a UTF-8 sequence counts once).
struct TextPosition {
    int line = 0;
    int column = 0;
};

// The offset of a line and column in `text` (its end when past it).
size_t OffsetOf(const std::string& text, TextPosition position);

// The innermost element still open where the text stops being read at `offset`:
// its name and the line of its start tag; an empty name when none is open.
struct OpenElement {
    std::string name;
    int line = 0;
};
OpenElement InnermostOpenElement(const std::string& text, size_t offset);

// References to entities other than the five XML defines and character references
// ("&bogus;"), which TinyXML keeps as text without the ampersand.
struct EntityUse {
    TextPosition position;
    std::string reference;  // "&bogus;"
};
std::vector<EntityUse> UnknownEntities(const std::string& text);

// The encoding the text's XML declaration names ("" when it has no declaration or no
// encoding), as written.
std::string DeclaredEncoding(const std::string& text);

// How a file's bytes are meant to be read, by the encoding its declaration names:
// "UTF-8" for none or UTF-8, "GBK" for the GB family (code page 936), the name itself
// otherwise.
std::string EncodingClass(const std::string& declared);

// Whether the text is well-formed GBK: ASCII, or a lead byte 0x81-0xFE followed by a
// trail byte 0x40-0xFE other than 0x7F.
bool IsGbk(const std::string& text);

// Whether the text has a byte outside ASCII.
bool HasNonAscii(const std::string& text);

}  // namespace qelerr

#endif
