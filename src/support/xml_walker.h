// The pass over an XML text by TinyXML 2.6.2's own rules that the guard makes: where
// each node ends, how deep elements nest, how many attributes each has, and from where
// the parser reads UTF-8.
#ifndef QELERROR_SUPPORT_XML_WALKER_H
#define QELERROR_SUPPORT_XML_WALKER_H

#include <cctype>
#include <cstddef>

#include "xml_guard.h"

namespace qel {
namespace xml_walk {

// The parser's encoding while it reads (TinyXML's UNKNOWN, UTF8 and LEGACY).
enum class ReadAs { kUnknown, kUtf8, kLegacy };

enum class NodeKind { kNone, kDeclaration, kComment, kCdata, kUnknown, kElement };

// TinyXML's character classes. They call the C library's, which follow the host's C
// locale; so does the check, through a table made from those calls for each check.
struct CharClasses {
    CharClasses() {
        for (int c = 0; c < 256; ++c) {
            space[c] = std::isspace(c) != 0 || c == '\n' || c == '\r';
            alpha[c] = c < 127 ? std::isalpha(c) != 0 : true;
            alnum[c] = c < 127 ? std::isalnum(c) != 0 : true;
        }
    }
    bool space[256];
    bool alpha[256];
    bool alnum[256];
};

// The parser's white space skip in UTF-8, from `p` (neither null nor at the NUL):
// byte-order marks and U+FFFE/U+FFFF count as white space.
inline const char* SkipUtf8Space(const char* p, const CharClasses& classes) {
    while (*p != '\0') {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
            p += 3;
            continue;
        }
        if (!classes.space[u[0]]) break;
        ++p;
    }
    return p;
}

inline bool StartsWith(const char* p, const char* tag) {
    while (*p != '\0' && *tag != '\0' && *p == *tag) {
        ++p;
        ++tag;
    }
    return *tag == '\0';
}

// TinyXML's ToLower, called as the parser calls it: with a plain char, so that a byte
// past ASCII arrives negative where char is signed. The host's C locale decides, and
// under some a byte past ASCII lower-cases to an ASCII letter (0xDD to 'i' under
// tr_TR.ISO-8859-9, 0xA9 under mt_MT.ISO-8859-3) while 'I' does not become 'i'.
inline int ParserLower(char c, bool utf8) {
    int v = c;
    if (utf8 && v >= 128) return v;
    return std::tolower(v);
}

// TinyXML's case-insensitive StringEqual: both sides through ParserLower, the tag as
// the parser spells it.
inline bool StartsWithNoCase(const char* p, const char* tag, bool utf8) {
    while (*p != '\0' && *tag != '\0' && ParserLower(*p, utf8) == ParserLower(*tag, utf8)) {
        ++p;
        ++tag;
    }
    return *tag == '\0';
}

// A numeric entity, "&#...;" or "&#x...;", at `p` (its '&', with '#' and one more
// character after it): runs to the next ';' wherever that is, provided only digits
// stand between it and the '#' or the last 'x' before it. Stores the number in `ucs`
// (wrapping as the parser's unsigned arithmetic wraps) and returns the position after
// the ';', or null where the parser gives up.
const char* ReadNumericEntity(const char* p, unsigned long& ucs);

// The start of a decoded attribute value: enough to tell a declaration's encoding,
// which TinyXML matches by its first letters.
struct ShortValue {
    char data[16 + 1] = {};
    size_t kept = 0;
    void Clear() {
        kept = 0;
        data[0] = '\0';
    }
    void Append(char c) {
        if (kept + 1 < sizeof data) {
            data[kept++] = c;
            data[kept] = '\0';
        }
    }
    // The parser's rule, on the value as a C string: empty, or beginning "UTF-8" or "UTF8"
    // (compared as bytes of no known encoding yet).
    bool NamesUtf8() const {
        return data[0] == '\0' || StartsWithNoCase(data, "UTF-8", false) || StartsWithNoCase(data, "UTF8", false);
    }
};

// One pass over the text by the parser's rules. Each function mirrors the TinyXML
// function of the same role and returns what it would: the position after the node,
// or null where the parser fails or the text is refused. It steps byte by byte where
// the parser steps by UTF-8 character: the same positions in valid UTF-8, and never
// past the terminating NUL in text that is not.
class Walker {
public:
    Walker(const char* text, XmlEncoding encoding)
        : classes_(), text_(text), read_as_(encoding == XmlEncoding::kUtf8 ? ReadAs::kUtf8 : ReadAs::kUnknown) {}

    // Walks the document; returns where UTF-8 reading starts (the text's length when
    // the parser never reads UTF-8), with the refusal in `check`.
    size_t Run(size_t length, XmlCheck& check);

private:
    bool IsSpace(char c) const { return classes_.space[static_cast<unsigned char>(c)]; }
    bool IsAlpha(unsigned char c) const { return classes_.alpha[c]; }
    bool IsAlphaNum(unsigned char c) const { return classes_.alnum[c]; }
    bool StartsWithKeyword(const char* p, const char* tag) const {
        return StartsWithNoCase(p, tag, read_as_ == ReadAs::kUtf8);
    }

    const char* SkipSpace(const char* p) const;
    const char* ReadName(const char* p) const;
    const char* Entity(const char* p, ShortValue* value) const;
    const char* ReadText(const char* p, const char* end, ShortValue* value) const;
    const char* Attribute(const char* p, ShortValue* value) const;
    NodeKind Identify(const char* p) const;
    const char* Declaration(const char* p, ShortValue* encoding) const;
    const char* Comment(const char* p) const;
    const char* Cdata(const char* p) const;
    const char* Unknown(const char* p) const;
    const char* Text(const char* p) const;
    const char* Other(NodeKind kind, const char* p, ShortValue* encoding) const;
    const char* StartTag(const char* p, bool& empty);
    const char* EndTag(const char* p) const;
    const char* Element(const char* p);
    void Refuse(XmlRefusal refusal, const char* at) {
        refusal_ = refusal;
        refused_at_ = at;
    }

    struct Open {
        const char* name;
        size_t length;
    };

    const CharClasses classes_;
    const char* text_;
    ReadAs read_as_;
    Open open_[kMaxXmlNesting];
    int depth_ = 0;
    int deepest_ = 0;
    int most_attributes_ = 0;
    XmlRefusal refusal_ = XmlRefusal::kNone;
    const char* refused_at_ = nullptr;
};

}  // namespace xml_walk
}  // namespace qel

#endif
