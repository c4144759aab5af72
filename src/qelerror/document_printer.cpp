#include "document_printer.h"

#include <cstring>
#include <string>

#include <tinyxml.h>

namespace qel {
namespace {

// What each byte becomes in text and attribute values: 0 for itself, otherwise the
// entity TinyXML writes. Every byte below 0x20 becomes "&#xHH;" (upper-case hex); a
// "&" is always escaped, "&#x41;" in a value included.
struct EscapeTable {
    unsigned char length[256] = {};
    char text[256][7] = {};

    constexpr EscapeTable() {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (int c = 0; c < 0x20; ++c) {
            const char entity[6] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 0xF], ';'};
            for (int i = 0; i < 6; ++i) text[c][i] = entity[i];
            length[c] = 6;
        }
        Set('&', "&amp;", 5);
        Set('<', "&lt;", 4);
        Set('>', "&gt;", 4);
        Set('"', "&quot;", 6);
        Set('\'', "&apos;", 6);
    }
    constexpr void Set(unsigned char c, const char* entity, unsigned char size) {
        for (int i = 0; i < size; ++i) text[c][i] = entity[i];
        length[c] = size;
    }
};

constexpr EscapeTable kEscapes;

class Printer {
public:
    explicit Printer(std::string& out) : out_(out) {}

    // Everything of `node` before its children; true when it has children to print.
    bool Open(const TiXmlNode& node) {
        switch (node.Type()) {
            case TiXmlNode::TINYXML_DOCUMENT:
                return node.FirstChild() != nullptr;
            case TiXmlNode::TINYXML_ELEMENT:
                return OpenElement(*node.ToElement());
            case TiXmlNode::TINYXML_TEXT:
                Text(*node.ToText());
                return false;
            case TiXmlNode::TINYXML_DECLARATION:
                Declaration(*node.ToDeclaration());
                return false;
            case TiXmlNode::TINYXML_COMMENT:
                Indent();
                Wrapped("<!--", node.Value(), "-->");
                return false;
            case TiXmlNode::TINYXML_UNKNOWN:
                Indent();
                Wrapped("<", node.Value(), ">");
                return false;
            default:
                return false;
        }
    }

    // Everything of a node with children after them.
    void Close(const TiXmlNode& node) {
        if (node.Type() != TiXmlNode::TINYXML_ELEMENT) return;
        --depth_;
        if (simple_text_) {
            simple_text_ = false;
        } else {
            Indent();
        }
        Wrapped("</", node.Value(), ">");
    }

private:
    bool OpenElement(const TiXmlElement& element) {
        Indent();
        out_ += '<';
        // Names go out up to a NUL, as TinyXML writes them (through Value()).
        out_ += element.Value();
        for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            const std::string& value = attribute->ValueStr();
            // A value holding a double quote goes between single ones (escaped anyway).
            const char quote = value.find('"') == std::string::npos ? '"' : '\'';
            out_ += ' ';
            Escaped(attribute->NameTStr());
            out_ += '=';
            out_ += quote;
            Escaped(value);
            out_ += quote;
        }
        ++depth_;
        const TiXmlNode* first = element.FirstChild();
        if (first == nullptr) {
            --depth_;
            out_.append(" />\n", 4);
            return false;
        }
        const TiXmlText* text = first->ToText();
        if (text != nullptr && first == element.LastChild() && !text->CDATA()) {
            simple_text_ = true;  // the text and the closing tag on this line
            out_ += '>';
        } else {
            out_.append(">\n", 2);
        }
        return true;
    }

    void Text(const TiXmlText& text) {
        if (text.CDATA()) {
            Indent();
            Wrapped("<![CDATA[", text.Value(), "]]>");
        } else if (simple_text_) {
            Escaped(text.ValueTStr());
        } else {
            Indent();
            Escaped(text.ValueTStr());
            out_ += '\n';
        }
    }

    void Declaration(const TiXmlDeclaration& declaration) {
        Indent();
        out_.append("<?xml ", 6);
        Field("version=\"", declaration.Version());
        Field("encoding=\"", declaration.Encoding());
        Field("standalone=\"", declaration.Standalone());
        out_.append("?>\n", 3);
    }

    void Field(const char* name, const char* value) {
        if (*value == '\0') return;
        out_ += name;
        out_ += value;
        out_.append("\" ", 2);
    }

    void Wrapped(const char* before, const char* value, const char* after) {
        out_ += before;
        out_ += value;
        out_ += after;
        out_ += '\n';
    }

    void Indent() { out_.append(4 * static_cast<size_t>(depth_), ' '); }

    void Escaped(const std::string& value) {
        const char* run = value.data();
        const char* const end = run + value.size();
        for (const char* at = run; at != end; ++at) {
            const unsigned char c = static_cast<unsigned char>(*at);
            if (kEscapes.length[c] == 0) continue;
            out_.append(run, static_cast<size_t>(at - run));
            out_.append(kEscapes.text[c], kEscapes.length[c]);
            run = at + 1;
        }
        out_.append(run, static_cast<size_t>(end - run));
    }

    std::string& out_;
    int depth_ = 0;
    bool simple_text_ = false;  // the element just opened holds one text, not CDATA
};

}  // namespace

void PrintDocument(const TiXmlNode& root, std::string& out, size_t expected) {
    if (expected != 0) out.reserve(out.size() + expected);
    Printer printer(out);
    // Depth first without recursion, so that a deeply nested document needs no stack.
    const TiXmlNode* node = &root;
    for (;;) {
        if (printer.Open(*node)) {
            node = node->FirstChild();
            continue;
        }
        while (node != &root && node->NextSibling() == nullptr) {
            node = node->Parent();
            printer.Close(*node);
        }
        if (node == &root) return;
        node = node->NextSibling();
    }
}

}  // namespace qel
