// The reader of report texts. Each function mirrors the TinyXML 2.6.2 function of the
// same role (TiXmlDocument::Parse, TiXmlElement::Parse and ReadValue, TiXmlText,
// TiXmlComment, TiXmlUnknown and TiXmlDeclaration::Parse, TiXmlAttribute::Parse,
// ReadText, GetEntity) step for step, with the parser's white space kept: it returns
// where that function returns, null where it returns null, and marks an error where
// that function sets the document's error. The XML guard has checked the text first:
// valid UTF-8, nested no deeper than kMaxXmlNesting (the reader recurses once per
// level, as the parser does), at most kMaxXmlAttributes attributes an element.
#include "document_reader.h"

#include <cstring>
#include <string>

#include "support/utf8.h"
#include "support/xml_walker.h"

namespace qel {

namespace {

using xml_walk::StartsWith;

class Reader {
public:
    explicit Reader(Document& document) : document_(document), arena_(document.arena()) {}

    ReadResult Run(const char* p) {
        if (*p == '\0') return ReadResult::kNotWellFormed;
        p = SkipSpace(p);
        while (p != nullptr && *p != '\0') {
            Node* node = Identify(p);
            if (node == nullptr) break;
            p = ParseNode(*node, p);
            Append(document_.root(), *node);
            p = SkipSpace(p);
        }
        if (error_ || document_.root().first == nullptr) return ReadResult::kNotWellFormed;
        return utf8_ ? ReadResult::kRead : ReadResult::kNotUtf8;
    }

private:
    bool IsSpace(char c) const { return classes_.space[static_cast<unsigned char>(c)]; }
    bool IsAlpha(unsigned char c) const { return classes_.alpha[c]; }
    bool IsAlphaNum(unsigned char c) const { return classes_.alnum[c]; }

    // SkipWhiteSpace in UTF-8: byte-order marks and U+FFFE/U+FFFF count as white space.
    const char* SkipSpace(const char* p) const {
        if (p == nullptr || *p == '\0') return nullptr;
        return xml_walk::SkipUtf8Space(p, classes_);
    }

    const char* ReadName(const char* p, Text* name) {
        *name = Text();
        if (p == nullptr || *p == '\0') return nullptr;
        unsigned char c = static_cast<unsigned char>(*p);
        if (!IsAlpha(c) && c != '_') return nullptr;
        const char* start = p;
        while (*p != '\0') {
            c = static_cast<unsigned char>(*p);
            if (!IsAlphaNum(c) && c != '_' && c != '-' && c != '.' && c != ':') break;
            ++p;
        }
        *name = arena_.Keep(std::string_view(start, static_cast<size_t>(p - start)));
        return p;
    }

    // GetEntity at '&': appends what it stands for; null where the parser gives up.
    const char* Entity(const char* p, std::string& out) {
        if (p[1] == '#' && p[2] != '\0') {
            unsigned long ucs = 0;
            const char* const after = xml_walk::ReadNumericEntity(p, ucs);
            if (after == nullptr) return nullptr;
            AppendUtf8(ucs, out);
            return after;
        }
        static const struct {
            const char* text;
            size_t length;
            char value;
        } kNamed[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
        for (const auto& named : kNamed) {
            if (std::strncmp(named.text, p, named.length) == 0) {
                out += named.value;
                return p + named.length;
            }
        }
        return p + 1;  // not an entity the parser knows: the '&' is dropped
    }

    // ConvertUTF32ToUTF8, which writes nothing from 0x200000 on and writes surrogates
    // and numbers past U+10FFFF as it writes the others.
    void AppendUtf8(unsigned long ucs, std::string& out) {
        char bytes[4];
        int length;
        if (ucs < 0x80) {
            length = 1;
        } else if (ucs < 0x800) {
            length = 2;
        } else if (ucs < 0x10000) {
            length = 3;
        } else if (ucs < 0x200000) {
            length = 4;
        } else {
            return;
        }
        static const unsigned long kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
        for (int i = length - 1; i > 0; --i) {
            bytes[i] = static_cast<char>((ucs | 0x80) & 0xBF);
            ucs >>= 6;
        }
        bytes[0] = static_cast<char>(ucs | kFirstByteMark[length]);
        if (!IsUtf8(bytes, static_cast<size_t>(length))) utf8_ = false;
        out.append(bytes, static_cast<size_t>(length));
    }

    // ReadText keeping all white space: to `end` (taken), or null when the text ends
    // first or right after it. `out` holds what was read, also when it gives null.
    const char* ReadText(const char* p, const char* end, size_t end_length, std::string& out) {
        out.clear();
        while (p != nullptr && *p != '\0' && !StartsWith(p, end)) {
            if (*p == '&') {
                p = Entity(p, out);
            } else {
                // One UTF-8 character: the guard let only valid UTF-8 through.
                out += *p;
                ++p;
            }
        }
        if (p != nullptr && *p != '\0') p += end_length;
        return p != nullptr && *p != '\0' ? p : nullptr;
    }

    // TiXmlAttribute::Parse: name, '=', and a quoted or unquoted value.
    const char* ParseAttribute(const char* p, Text& name, std::string& value) {
        value.clear();
        p = SkipSpace(p);
        if (p == nullptr || *p == '\0') return nullptr;
        p = ReadName(p, &name);
        if (p == nullptr || *p == '\0') return nullptr;
        p = SkipSpace(p);
        if (p == nullptr || *p != '=') return nullptr;
        p = SkipSpace(p + 1);
        if (p == nullptr || *p == '\0') return nullptr;
        if (*p == '\'' || *p == '"') {
            const char end[2] = {*p, '\0'};
            return ReadText(p + 1, end, 1, value);
        }
        // Unquoted: to white space, '/' or '>'; a quote there is an error.
        while (*p != '\0' && !IsSpace(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"') return nullptr;
            value += *p;
            ++p;
        }
        return p;
    }

    Node* NewNode(NodeKind kind) {
        Node* node = arena_.New<Node>();
        node->kind = kind;
        return node;
    }

    Node* Identify(const char* p) {
        p = SkipSpace(p);
        if (p == nullptr || *p != '<') return nullptr;
        if (xml_walk::StartsWithNoCase(p, "<?xml", true)) return arena_.New<Declaration>();
        if (StartsWith(p, "<!--")) return NewNode(NodeKind::kComment);
        if (StartsWith(p, "<![CDATA[")) return NewNode(NodeKind::kCData);
        if (StartsWith(p, "<!")) return NewNode(NodeKind::kUnknown);
        unsigned char next = static_cast<unsigned char>(p[1]);
        if (IsAlpha(next) || next == '_') return NewNode(NodeKind::kElement);
        return NewNode(NodeKind::kUnknown);
    }

    const char* ParseNode(Node& node, const char* p) {
        switch (node.kind) {
            case NodeKind::kDeclaration: return ParseDeclaration(static_cast<Declaration&>(node), p);
            case NodeKind::kComment: return ParseComment(node, p);
            case NodeKind::kCData: return ParseCData(node, p);
            case NodeKind::kUnknown: return ParseUnknown(node, p);
            case NodeKind::kElement: return ParseElement(node, p);
            default: return nullptr;
        }
    }

    const char* Fail() {
        error_ = true;
        return nullptr;
    }

    // Declarations keep their values as the parser does, through a C string.
    Text KeepValue(const std::string& value) { return arena_.Keep(std::string_view(value.c_str())); }

    const char* ParseDeclaration(Declaration& declaration, const char* p) {
        p = SkipSpace(p);
        if (p == nullptr || !xml_walk::StartsWithNoCase(p, "<?xml", true)) return Fail();
        p += 5;
        while (p != nullptr && *p != '\0') {
            if (*p == '>') return p + 1;
            p = SkipSpace(p);
            if (p == nullptr || *p == '\0') return nullptr;
            Text* field = nullptr;
            if (xml_walk::StartsWithNoCase(p, "version", true)) {
                field = &declaration.value;
            } else if (xml_walk::StartsWithNoCase(p, "encoding", true)) {
                field = &declaration.encoding;
            } else if (xml_walk::StartsWithNoCase(p, "standalone", true)) {
                field = &declaration.standalone;
            }
            if (field != nullptr) {
                // An attribute of no document: its failures set no error.
                Text name;
                p = ParseAttribute(p, name, scratch_);
                *field = KeepValue(scratch_);
            } else {
                while (*p != '\0' && *p != '>' && !IsSpace(*p)) ++p;
            }
        }
        return nullptr;
    }

    const char* ParseComment(Node& comment, const char* p) {
        p = SkipSpace(p) + 4;
        const char* start = p;
        while (*p != '\0' && !StartsWith(p, "-->")) ++p;
        comment.value = arena_.Keep(std::string_view(start, static_cast<size_t>(p - start)));
        return *p != '\0' ? p + 3 : p;
    }

    const char* ParseUnknown(Node& unknown, const char* p) {
        p = SkipSpace(p) + 1;
        const char* start = p;
        while (*p != '\0' && *p != '>') ++p;
        unknown.value = arena_.Keep(std::string_view(start, static_cast<size_t>(p - start)));
        return *p == '>' ? p + 1 : p;
    }

    // Kept byte for byte up to "]]>"; as the parser, null when the text ends there.
    const char* ParseCData(Node& cdata, const char* p) {
        p += 9;
        const char* start = p;
        while (*p != '\0' && !StartsWith(p, "]]>")) ++p;
        cdata.value = arena_.Keep(std::string_view(start, static_cast<size_t>(p - start)));
        if (*p != '\0') p += 3;
        return *p != '\0' ? p : nullptr;
    }

    const char* ParseElement(Node& element, const char* p) {
        p = SkipSpace(p);
        if (p == nullptr || *p != '<') return Fail();
        p = SkipSpace(p + 1);
        p = ReadName(p, &element.value);
        if (p == nullptr || *p == '\0') return Fail();
        Attribute** tail = &element.attributes;
        for (;;) {
            p = SkipSpace(p);
            if (p == nullptr || *p == '\0') return Fail();
            if (*p == '/') {
                ++p;
                if (*p != '>') return Fail();
                return p + 1;
            }
            if (*p == '>') {
                p = ReadValue(element, p + 1);
                if (p == nullptr || *p == '\0') return Fail();
                // "</name", white space, '>'
                if (p[0] != '<' || p[1] != '/' || std::strncmp(p + 2, element.value.data, element.value.size) != 0) {
                    return Fail();
                }
                p = SkipSpace(p + 2 + element.value.size);
                if (p == nullptr || *p != '>') return Fail();
                element.end_tag = true;
                return p + 1;
            }
            Attribute* attribute = arena_.New<Attribute>();
            p = ParseAttribute(p, attribute->name, scratch_);
            if (p == nullptr || *p == '\0') return Fail();
            if (element.FindAttribute(attribute->name.view()) != nullptr) return Fail();  // named twice
            attribute->value = arena_.Keep(scratch_);
            *tail = attribute;
            tail = &attribute->next;
        }
    }

    // An element's content up to its end tag ("</", not taken).
    const char* ReadValue(Node& element, const char* p) {
        const char* with_space = p;
        p = SkipSpace(p);
        while (p != nullptr && *p != '\0') {
            if (*p != '<') {
                // A text, from where its white space begins.
                const char* end = ReadText(with_space, "<", 1, scratch_);
                end = end != nullptr ? end - 1 : nullptr;
                if (!Blank(scratch_) || (element.first == nullptr && SoleBlank(with_space, end))) {
                    Node* text = NewNode(NodeKind::kText);
                    text->value = arena_.Keep(scratch_);
                    Append(element, *text);
                }
                p = end;
            } else if (p[1] == '/') {
                // White space alone that the skip passed over, as the element's content.
                if (element.first == nullptr && with_space != p && SoleBlank(with_space, p)) {
                    Node* text = NewNode(NodeKind::kText);
                    text->value = arena_.Keep(std::string_view(with_space, static_cast<size_t>(p - with_space)));
                    Append(element, *text);
                }
                return p;
            } else {
                Node* node = Identify(p);
                p = ParseNode(*node, p);
                Append(element, *node);
            }
            with_space = p;
            p = SkipSpace(p);
        }
        if (p == nullptr) Fail();
        return p;
    }

    bool Blank(const std::string& text) const {
        for (char c : text) {
            if (!IsSpace(c)) return false;
        }
        return true;
    }

    // Whether white space alone from `start` to `end` is the whole content of an
    // element (its end tag follows) and holds no line break, which only indents.
    static bool SoleBlank(const char* start, const char* end) {
        if (end == nullptr || end[0] != '<' || end[1] != '/') return false;
        for (const char* p = start; p != end; ++p) {
            if (*p == '\n' || *p == '\r') return false;
        }
        return true;
    }

    Document& document_;
    Arena& arena_;
    const xml_walk::CharClasses classes_;
    std::string scratch_;
    bool error_ = false;
    bool utf8_ = true;
};

}  // namespace

ReadResult ReadDocument(const char* text, Document& document) {
    Reader reader(document);
    ReadResult result = reader.Run(text);
    document.FindList();
    return result;
}

}  // namespace qel
