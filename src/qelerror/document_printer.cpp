#include "document_printer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
    bool Open(const Node& node) {
        switch (node.kind) {
            case NodeKind::kDocument:
                return node.first != nullptr;
            case NodeKind::kElement:
                return OpenElement(node);
            case NodeKind::kRecord:
                PrintRecord(static_cast<const Record&>(node));
                return false;
            case NodeKind::kText:
                PlainText(node.value);
                return false;
            case NodeKind::kCData:
                Indent();
                Wrapped("<![CDATA[", 9, node.value.c_str(), "]]>\n", 4);
                return false;
            case NodeKind::kDeclaration:
                Declaration(static_cast<const qel::Declaration&>(node));
                return false;
            case NodeKind::kComment:
                Indent();
                Wrapped("<!--", 4, node.value.c_str(), "-->\n", 4);
                return false;
            case NodeKind::kUnknown:
                Indent();
                Wrapped("<", 1, node.value.c_str(), ">\n", 2);
                return false;
        }
        return false;
    }

    // Everything of a node with children after them.
    void Close(const Node& node) {
        if (node.kind != NodeKind::kElement) return;
        --depth_;
        if (simple_text_) {
            simple_text_ = false;
        } else {
            Indent();
        }
        Wrapped("</", 2, node.value.c_str(), ">\n", 2);
    }

private:
    bool OpenElement(const Node& element) {
        Indent();
        Put('<');
        // Names go out up to a NUL, as TinyXML writes them (through Value()).
        Put(element.value.c_str());
        for (const Attribute* attribute = element.attributes; attribute != nullptr; attribute = attribute->next) {
            Put(' ');
            Escaped(attribute->name.view());
            Put('=');
            // A value holding a double quote goes between single ones (escaped anyway):
            // the opening quote is set once the value has been seen.
            const size_t opening = Used();
            Put('"');
            const char quote = Escaped(attribute->value.view()) ? '\'' : '"';
            out_[opening] = quote;
            Put(quote);
        }
        const Node* first = element.first;
        if (first == nullptr) {
            Put(" />\n", 4);
            return false;
        }
        ++depth_;
        if (first->kind == NodeKind::kText && first == element.last) {
            simple_text_ = true;  // the text and the closing tag on this line
            Put('>');
        } else {
            Put(">\n", 2);
        }
        return true;
    }

    void PlainText(const Text& text) {
        if (simple_text_) {
            Escaped(text.view());
        } else {
            Indent();
            Escaped(text.view());
            Put('\n');
        }
    }

    // A record as the ErrInfo element it stands for, at nesting 2.
    void PrintRecord(const Record& record) {
        Indent();
        Put("<ErrInfo ComName=\"", 18);
        QuotedValue(record.name_view());
        Put(" ErrCode=\"", 10);
        char code[12];
        Put(code, static_cast<size_t>(std::to_chars(code, code + sizeof code, record.error_code).ptr - code));
        Put('"');
        Put(" Time=\"", 7);
        QuotedValue(record.time_view());
        Put('>');
        Escaped(record.text_view());
        Put("</ErrInfo>\n", 11);
    }

    // An attribute's value after its opening quote, and its closing quote.
    void QuotedValue(std::string_view value) {
        const size_t opening = Used() - 1;
        const char quote = Escaped(value) ? '\'' : '"';
        out_[opening] = quote;
        Put(quote);
    }

    void Declaration(const qel::Declaration& declaration) {
        Indent();
        Put("<?xml ", 6);
        Field("version=\"", 9, declaration.value.c_str());
        Field("encoding=\"", 10, declaration.encoding.c_str());
        Field("standalone=\"", 12, declaration.standalone.c_str());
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
    bool Escaped(std::string_view value) {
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
    bool simple_text_ = false;  // the element just opened holds one plain text
};

}  // namespace

void PrintDocument(const Node& root, std::string& out, size_t expected) {
    const size_t held = out.size();
    try {
        Printer printer(out, expected);
        // Depth first without recursion, so that a deeply nested document needs no stack.
        const Node* node = &root;
        for (;;) {
            if (printer.Open(*node)) {
                node = node->first;
                continue;
            }
            while (node != &root && node->next == nullptr) {
                node = node->parent;
                printer.Close(*node);
            }
            if (node == &root) break;
            node = node->next;
        }
        printer.Finish();
    } catch (...) {
        out.resize(held);  // shorter: cannot throw
        throw;
    }
}

}  // namespace qel
