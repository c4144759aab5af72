// How long a document's nodes print, counted as the printer writes them, without
// printing them.
#include <cstring>
#include <string_view>

#include "document_nodes.h"
#include "document_printer.h"

namespace qel {

size_t EscapedLength(std::string_view bytes) {
    size_t length = bytes.size();
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // Eight bytes at a time where none of them can need an entity.
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        if (!MayNeedEntity(word)) continue;
        for (int i = 0; i < 8; ++i) {
            const unsigned char c = static_cast<unsigned char>(at[i]);
            if (kEscapes.length[c] != 0) length += kEscapes.length[c] - 1u;
        }
    }
    for (; at != end; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (kEscapes.length[c] != 0) length += kEscapes.length[c] - 1u;
    }
    return length;
}

size_t RecordSize(const Record& record) {
    return RecordSize(EscapedLength(record.name_view()), CodeDigits(record.error_code), EscapedLength(record.time_view()),
                      EscapedLength(record.text_view()));
}

namespace {

// Counts what the printer writes for each node at its nesting, allocating nothing.
// Recurses once per level: a document is at most kMaxXmlNesting deep.
class Measurer {
public:
    size_t Children(Node& parent, int depth) {
        size_t size = 0;
        for (Node* child = parent.first; child != nullptr; child = child->next) {
            size += Measure(*child, depth);
        }
        return size;
    }

    size_t Measure(Node& node, int depth) {
        const size_t indent = 4 * static_cast<size_t>(depth);
        size_t size = 0;
        switch (node.kind) {
            case NodeKind::kRecord:
                size = static_cast<Record&>(node).printed;  // at nesting 2, where records are
                break;
            case NodeKind::kText:
                size = indent + EscapedLength(node.value.view()) + 1;
                break;
            case NodeKind::kCData:
                size = indent + 9 + std::strlen(node.value.c_str()) + 3 + 1;
                break;
            case NodeKind::kComment:
                size = indent + 4 + std::strlen(node.value.c_str()) + 3 + 1;
                break;
            case NodeKind::kUnknown:
                size = indent + 1 + std::strlen(node.value.c_str()) + 1 + 1;
                break;
            case NodeKind::kDeclaration: {
                // '<?xml version="…" encoding="…" standalone="…" ?>', each value only when set
                const Declaration& declaration = static_cast<const Declaration&>(node);
                auto field = [](const Text& value, size_t name) {
                    size_t length = std::strlen(value.c_str());
                    return length == 0 ? 0 : name + 2 + length + 2;
                };
                size = indent + 6 + field(declaration.value, 7) + field(declaration.encoding, 8) +
                       field(declaration.standalone, 10) + 2 + 1;
                break;
            }
            case NodeKind::kElement:
                size = Element(node, depth, indent);
                break;
            case NodeKind::kDocument:
                size = Children(node, depth);
                break;
        }
        node.printed = size;
        return size;
    }

private:
    size_t Element(Node& node, int depth, size_t indent) {
        const size_t name = std::strlen(node.value.c_str());
        size_t size = indent + 1 + name;
        for (const Attribute* attribute = node.attributes; attribute != nullptr; attribute = attribute->next) {
            // ' name="value"' (or between single quotes: as long)
            size += 1 + EscapedLength(attribute->name.view()) + 2 + EscapedLength(attribute->value.view()) + 1;
        }
        const size_t closing = 2 + name + 1 + 1;
        if (node.first == nullptr) {
            size += 3 + 1;  // " />" and the line break
        } else if (node.first == node.last && node.first->kind == NodeKind::kText) {
            // the text and the closing tag on the element's line
            node.first->printed = EscapedLength(node.first->value.view());
            size += 1 + node.first->printed + closing;
        } else {
            size += 1 + 1 + Children(node, depth + 1) + indent + closing;
        }
        return size;
    }
};

}  // namespace

bool Measure(Document& document, size_t cap) {
    Measurer measurer;
    document.printed = measurer.Measure(document.root(), 0);
    document.errors = 0;
    if (document.printed > cap) return false;
    if (Node* list = document.list()) {
        for (const Node* node = list->first; node != nullptr; node = node->next) {
            if (node->IsErrInfo()) document.errors += node->printed;
        }
    }
    return true;
}

}  // namespace qel
