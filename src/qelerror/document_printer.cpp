#include "document_printer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <tinyxml.h>

namespace qel {
namespace {

// Writes into the caller's string through a cursor: the string is sized ahead (from
// the estimate, then doubled when it runs short) and cut to what was written at the end.
class Printer {
public:
    Printer(std::string& out, size_t expected) : out_(out) {
        const size_t held = out_.size();
        out_.resize(held + (expected != 0 ? expected : 256));
        Aim(held);
    }
    // What was written, and nothing more, stays in the string.
    void Finish() { out_.resize(Used()); }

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
                Wrapped("<!--", 4, node.Value(), "-->\n", 4);
                return false;
            case TiXmlNode::TINYXML_UNKNOWN:
                Indent();
                Wrapped("<", 1, node.Value(), ">\n", 2);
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
        Wrapped("</", 2, node.Value(), ">\n", 2);
    }

private:
    bool OpenElement(const TiXmlElement& element) {
        Indent();
        Put('<');
        // Names go out up to a NUL, as TinyXML writes them (through Value()).
        Put(element.Value());
        for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            Put(' ');
            Escaped(attribute->NameTStr());
            Put('=');
            // A value holding a double quote goes between single ones (escaped anyway):
            // the opening quote is set once the value has been seen.
            const size_t opening = Used();
            Put('"');
            const char quote = Escaped(attribute->ValueStr()) ? '\'' : '"';
            out_[opening] = quote;
            Put(quote);
        }
        const TiXmlNode* first = element.FirstChild();
        if (first == nullptr) {
            Put(" />\n", 4);
            return false;
        }
        ++depth_;
        const TiXmlText* text = first->ToText();
        if (text != nullptr && first == element.LastChild() && !text->CDATA()) {
            simple_text_ = true;  // the text and the closing tag on this line
            Put('>');
        } else {
            Put(">\n", 2);
        }
        return true;
    }

    void Text(const TiXmlText& text) {
        if (text.CDATA()) {
            Indent();
            Wrapped("<![CDATA[", 9, text.Value(), "]]>\n", 4);
        } else if (simple_text_) {
            Escaped(text.ValueTStr());
        } else {
            Indent();
            Escaped(text.ValueTStr());
            Put('\n');
        }
    }

    void Declaration(const TiXmlDeclaration& declaration) {
        Indent();
        Put("<?xml ", 6);
        Field("version=\"", 9, declaration.Version());
        Field("encoding=\"", 10, declaration.Encoding());
        Field("standalone=\"", 12, declaration.Standalone());
        Put("?>\n", 3);
    }

    void Field(const char* name, size_t length, const char* value) {
        if (*value == '\0') return;
        Put(name, length);
        Put(value);
        Put("\" ", 2);
    }

    void Wrapped(const char* before, size_t before_length, const char* value, const char* after,
                 size_t after_length) {
        Put(before, before_length);
        Put(value);
        Put(after, after_length);
    }

    void Indent() {
        const size_t length = 4 * static_cast<size_t>(depth_);
        Room(length);
        std::memset(at_, ' ', length);
        at_ += length;
    }

    // Writes `value` escaped; true when it held a double quote. Eight bytes at a time
    // where none of them can need an entity.
    bool Escaped(const std::string& value) {
        bool quote = false;
        const char* run = value.data();
        const char* at = run;
        const char* const end = run + value.size();
        auto look = [&](const char* byte) {
            const unsigned char c = static_cast<unsigned char>(*byte);
            if (kEscapes.length[c] == 0) return;
            quote |= c == '"';
            Put(run, static_cast<size_t>(byte - run));
            Put(kEscapes.text[c], kEscapes.length[c]);
            run = byte + 1;
        };
        while (end - at >= 8) {
            uint64_t word;
            std::memcpy(&word, at, 8);
            if (MayNeedEntity(word)) {
                for (int i = 0; i < 8; ++i) look(at + i);
            }
            at += 8;
        }
        for (; at != end; ++at) look(at);
        Put(run, static_cast<size_t>(end - run));
        return quote;
    }

    void Put(char c) {
        Room(1);
        *at_++ = c;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Put(const char* text, size_t length) {
        Room(length);
        std::memcpy(at_, text, length);
        at_ += length;
    }

    void Room(size_t length) {
        if (static_cast<size_t>(end_ - at_) < length) Grow(length);
    }
    void Grow(size_t length) {
        const size_t used = Used();
        out_.resize(std::max(out_.size() * 2, used + length));
        Aim(used);
    }
    size_t Used() const { return static_cast<size_t>(at_ - out_.data()); }
    void Aim(size_t used) {
        at_ = &out_[0] + used;
        end_ = &out_[0] + out_.size();
    }

    std::string& out_;
    char* at_ = nullptr;
    char* end_ = nullptr;
    int depth_ = 0;
    bool simple_text_ = false;  // the element just opened holds one text, not CDATA
};

}  // namespace

void PrintDocument(const TiXmlNode& root, std::string& out, size_t expected) {
    const size_t held = out.size();
    try {
        Printer printer(out, expected);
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
            if (node == &root) break;
            node = node->NextSibling();
        }
        printer.Finish();
    } catch (...) {
        out.resize(held);  // shorter: cannot throw
        throw;
    }
}

}  // namespace qel
