#include "xml_guard.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace qel {

namespace {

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

bool StartsWith(const char* p, const char* tag) {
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
int ParserLower(char c, bool utf8) {
    int v = c;
    if (utf8 && v >= 128) return v;
    return std::tolower(v);
}

// TinyXML's case-insensitive StringEqual: both sides through ParserLower, the tag as
// the parser spells it.
bool StartsWithNoCase(const char* p, const char* tag, bool utf8) {
    while (*p != '\0' && *tag != '\0' && ParserLower(*p, utf8) == ParserLower(*tag, utf8)) {
        ++p;
        ++tag;
    }
    return *tag == '\0';
}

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

const char* Walker::SkipSpace(const char* p) const {
    if (p == nullptr || *p == '\0') return nullptr;
    if (read_as_ == ReadAs::kUtf8) {
        while (*p != '\0') {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            // Byte-order marks and U+FFFE/U+FFFF count as white space.
            if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
                p += 3;
                continue;
            }
            if (!IsSpace(*p)) break;
            ++p;
        }
    } else {
        while (*p != '\0' && IsSpace(*p)) ++p;
    }
    return p;
}

const char* Walker::ReadName(const char* p) const {
    if (p == nullptr || *p == '\0') return nullptr;
    unsigned char first = static_cast<unsigned char>(*p);
    if (!IsAlpha(first) && first != '_') return nullptr;
    while (*p != '\0') {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!IsAlphaNum(c) && c != '_' && c != '-' && c != '.' && c != ':') break;
        ++p;
    }
    return p;
}

// An entity at '&'. A numeric one runs to the next ';' wherever that is, provided
// only digits stand between it and the '#' or the last 'x' before it.
const char* Walker::Entity(const char* p, ShortValue* value) const {
    if (p[1] == '#' && p[2] != '\0') {
        bool hex = p[2] == 'x';
        if (hex && p[3] == '\0') return nullptr;
        const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
        if (semicolon == nullptr) return nullptr;
        unsigned long ucs = 0;
        unsigned mult = 1;
        for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
            unsigned digit;
            if (*q >= '0' && *q <= '9') {
                digit = static_cast<unsigned>(*q - '0');
            } else if (hex && *q >= 'a' && *q <= 'f') {
                digit = static_cast<unsigned>(*q - 'a' + 10);
            } else if (hex && *q >= 'A' && *q <= 'F') {
                digit = static_cast<unsigned>(*q - 'A' + 10);
            } else {
                return nullptr;
            }
            ucs += mult * digit;
            mult *= hex ? 16 : 10;
        }
        // Only a declaration's value is kept, and that is read before any UTF-8.
        if (value != nullptr) value->Append(static_cast<char>(ucs));
        return semicolon + 1;
    }
    static const struct {
        const char* text;
        char value;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& named : kNamed) {
        size_t n = std::strlen(named.text);
        if (std::strncmp(named.text, p, n) == 0) {
            if (value != nullptr) value->Append(named.value);
            return p + n;
        }
    }
    return p + 1;  // an unknown entity: the '&' is dropped
}

// Text up to `end`; returns the position after `end`, or null when the text ends
// first (or right after `end`).
const char* Walker::ReadText(const char* p, const char* end, ShortValue* value) const {
    while (p != nullptr && *p != '\0' && !StartsWith(p, end)) {
        if (*p == '&') {
            p = Entity(p, value);
        } else {
            if (value != nullptr) value->Append(*p);
            ++p;
        }
    }
    if (p != nullptr && *p != '\0') p += std::strlen(end);
    return p != nullptr && *p != '\0' ? p : nullptr;
}

const char* Walker::Attribute(const char* p, ShortValue* value) const {
    p = SkipSpace(p);
    if (p == nullptr || *p == '\0') return nullptr;
    p = ReadName(p);
    if (p == nullptr || *p == '\0') return nullptr;
    p = SkipSpace(p);
    if (p == nullptr || *p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (p == nullptr || *p == '\0') return nullptr;
    if (value != nullptr) value->Clear();
    if (*p == '\'' || *p == '"') {
        const char end[2] = {*p, '\0'};
        return ReadText(p + 1, end, value);
    }
    // Unquoted: to white space, '/' or '>'; a quote there is an error.
    while (*p != '\0' && !IsSpace(*p) && *p != '/' && *p != '>') {
        if (*p == '\'' || *p == '"') return nullptr;
        if (value != nullptr) value->Append(*p);
        ++p;
    }
    return p;
}

NodeKind Walker::Identify(const char* p) const {
    p = SkipSpace(p);
    if (p == nullptr || *p != '<') return NodeKind::kNone;
    if (StartsWithKeyword(p, "<?xml")) return NodeKind::kDeclaration;
    if (StartsWith(p, "<!--")) return NodeKind::kComment;
    if (StartsWith(p, "<![CDATA[")) return NodeKind::kCdata;
    if (StartsWith(p, "<!")) return NodeKind::kUnknown;
    unsigned char next = static_cast<unsigned char>(p[1]);
    if (IsAlpha(next) || next == '_') return NodeKind::kElement;
    return NodeKind::kUnknown;  // "<?x", "< a", "<1": to the first '>'
}

const char* Walker::Declaration(const char* p, ShortValue* encoding) const {
    p = SkipSpace(p);
    if (p == nullptr || !StartsWithKeyword(p, "<?xml")) return nullptr;
    p += 5;
    while (p != nullptr && *p != '\0') {
        if (*p == '>') return p + 1;
        p = SkipSpace(p);
        if (p == nullptr || *p == '\0') break;
        if (StartsWithKeyword(p, "version") || StartsWithKeyword(p, "standalone")) {
            p = Attribute(p, nullptr);
        } else if (StartsWithKeyword(p, "encoding")) {
            p = Attribute(p, encoding);
        } else {
            while (*p != '\0' && *p != '>' && !IsSpace(*p)) ++p;
        }
    }
    return nullptr;
}

const char* Walker::Comment(const char* p) const {
    p = SkipSpace(p) + 4;
    while (*p != '\0' && !StartsWith(p, "-->")) ++p;
    return *p != '\0' ? p + 3 : p;
}

const char* Walker::Cdata(const char* p) const {
    p += 9;
    while (*p != '\0' && !StartsWith(p, "]]>")) ++p;
    return ReadText(p, "]]>", nullptr);
}

const char* Walker::Unknown(const char* p) const {
    p = SkipSpace(p) + 1;
    while (*p != '\0' && *p != '>') ++p;
    return *p == '>' ? p + 1 : p;
}

// Character data inside an element, up to the next '<' (which it does not take).
const char* Walker::Text(const char* p) const {
    p = ReadText(p, "<", nullptr);
    return p != nullptr ? p - 1 : nullptr;
}

const char* Walker::Other(NodeKind kind, const char* p, ShortValue* encoding) const {
    switch (kind) {
        case NodeKind::kDeclaration: return Declaration(p, encoding);
        case NodeKind::kComment: return Comment(p);
        case NodeKind::kCdata: return Cdata(p);
        case NodeKind::kUnknown: return Unknown(p);
        default: return nullptr;
    }
}

// An element's start tag: name and attributes, up to '>' or "/>" (`empty`). Opens
// the element.
const char* Walker::StartTag(const char* p, bool& empty) {
    p = SkipSpace(p);
    if (p == nullptr || *p != '<') return nullptr;
    p = SkipSpace(p + 1);
    const char* name = p;
    p = ReadName(p);
    if (p == nullptr || *p == '\0') return nullptr;
    if (depth_ == kMaxXmlNesting) {
        Refuse(XmlRefusal::kTooDeep, name);
        return nullptr;
    }
    open_[depth_++] = Open{name, static_cast<size_t>(p - name)};
    if (depth_ > deepest_) deepest_ = depth_;
    int attributes = 0;
    for (;;) {
        p = SkipSpace(p);
        if (p == nullptr || *p == '\0') return nullptr;
        if (*p == '/') {
            if (p[1] != '>') return nullptr;
            empty = true;
            return p + 2;
        }
        if (*p == '>') {
            empty = false;
            return p + 1;
        }
        if (++attributes > kMaxXmlAttributes) {
            Refuse(XmlRefusal::kTooManyAttributes, p);
            return nullptr;
        }
        if (attributes > most_attributes_) most_attributes_ = attributes;
        p = Attribute(p, nullptr);
        if (p == nullptr || *p == '\0') return nullptr;
    }
}

// The end tag of the innermost open element, at "</".
const char* Walker::EndTag(const char* p) const {
    const Open& open = open_[depth_ - 1];
    p += 2;
    if (std::strncmp(p, open.name, open.length) != 0) return nullptr;
    p = SkipSpace(p + open.length);
    return p != nullptr && *p == '>' ? p + 1 : nullptr;
}

// An element and all it holds, without recursion: each open element is a row of
// open_, and the loop reads the content of the innermost one.
const char* Walker::Element(const char* p) {
    const int outer = depth_;
    bool at_start_tag = true;
    for (;;) {
        if (at_start_tag) {
            bool empty = false;
            p = StartTag(p, empty);
            if (p == nullptr) return nullptr;
            if (empty && --depth_ == outer) return p;
            p = SkipSpace(p);
            at_start_tag = false;
        }
        if (p == nullptr || *p == '\0') return nullptr;  // the text ends inside the element
        if (*p != '<') {
            p = SkipSpace(Text(p));
            continue;
        }
        if (StartsWith(p, "</")) {
            p = EndTag(p);
            if (p == nullptr) return nullptr;
            if (--depth_ == outer) return p;
            p = SkipSpace(p);
            continue;
        }
        NodeKind kind = Identify(p);
        if (kind == NodeKind::kElement) {
            at_start_tag = true;
            continue;
        }
        ShortValue ignored;
        p = SkipSpace(Other(kind, p, &ignored));
    }
}

size_t Walker::Run(size_t length, XmlCheck& check) {
    size_t utf8_from = read_as_ == ReadAs::kUtf8 ? 0 : length;
    const char* p = text_;
    if (*p != '\0' && read_as_ == ReadAs::kUnknown) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
            read_as_ = ReadAs::kUtf8;
            utf8_from = 0;
        }
    }
    p = SkipSpace(p);
    while (p != nullptr && *p != '\0') {
        NodeKind kind = Identify(p);
        if (kind == NodeKind::kNone) break;
        ShortValue encoding;
        p = kind == NodeKind::kElement ? Element(p) : Other(kind, p, &encoding);
        if (refusal_ != XmlRefusal::kNone) break;
        // The first declaration decides the encoding of what follows it.
        if (read_as_ == ReadAs::kUnknown && kind == NodeKind::kDeclaration) {
            bool utf8 = encoding.NamesUtf8();
            read_as_ = utf8 ? ReadAs::kUtf8 : ReadAs::kLegacy;
            if (utf8) utf8_from = p != nullptr ? static_cast<size_t>(p - text_) : length;
        }
        p = SkipSpace(p);
    }
    check.refusal = refusal_;
    check.offset = refused_at_ != nullptr ? static_cast<size_t>(refused_at_ - text_) : 0;
    check.depth = deepest_;
    check.attributes = most_attributes_;
    return utf8_from;
}

// The offset of the first byte that does not belong to well-formed UTF-8, or `length`.
size_t FirstInvalidUtf8(const char* text, size_t length) {
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = start;
    const unsigned char* end = p + length;
    while (p < end) {
        // Eight bytes of ASCII at a time.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char* character = p;
        unsigned char c = *p++;
        if (c < 0x80) continue;
        int extra;
        uint32_t value;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            value = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            value = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            value = c & 0x07u;
        } else {
            return static_cast<size_t>(character - start);
        }
        if (end - p < extra) return static_cast<size_t>(character - start);
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return static_cast<size_t>(character - start);
            value = (value << 6) | (*p & 0x3Fu);
        }
        if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (extra == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return static_cast<size_t>(character - start);
        }
    }
    return length;
}

}  // namespace

XmlCheck CheckXmlText(const char* text, size_t length, XmlEncoding encoding) {
    XmlCheck check;
    Walker walker(text, encoding);
    size_t utf8_from = walker.Run(length, check);
    if (check.refusal != XmlRefusal::kNone || utf8_from >= length) return check;
    size_t invalid = utf8_from + FirstInvalidUtf8(text + utf8_from, length - utf8_from);
    if (invalid < length) {
        check.refusal = XmlRefusal::kNotUtf8;
        check.offset = invalid;
    }
    return check;
}

const char* XmlRefusalText(XmlRefusal refusal) {
    switch (refusal) {
        case XmlRefusal::kNone: return "";
        case XmlRefusal::kTooDeep: return "elements nested deeper than the library reads";
        case XmlRefusal::kTooManyAttributes: return "an element with more attributes than the library reads";
        case XmlRefusal::kNotUtf8: return "bytes that are not valid UTF-8";
    }
    return "";
}

bool IsUtf8(const char* text, size_t length) { return FirstInvalidUtf8(text, length) == length; }

}  // namespace qel
