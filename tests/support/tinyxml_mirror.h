// The library's document tree beside TinyXML's: the same nodes built as a TinyXML
// document, so that TinyXML's own printer can be held against the library's from the
// outside, and a tree TinyXML's parser built compared node for node with the one the
// library's reader built from the same text.
#ifndef QELERROR_TESTS_TINYXML_MIRROR_H
#define QELERROR_TESTS_TINYXML_MIRROR_H

#include <tinyxml.h>

#include <cctype>
#include <memory>
#include <string>

#include "qelerror/document_nodes.h"

namespace test {

inline std::string Bytes(const qel::Text& text) { return std::string(text.data, text.size); }

inline void MirrorChildren(const qel::Node& node, TiXmlNode& to);

// Appends a TinyXML node for `node` (and what it holds) to `to`.
inline void MirrorNode(const qel::Node& node, TiXmlNode& to) {
    const qel::Node* child = &node;
    {
        switch (child->kind) {
            case qel::NodeKind::kRecord: {
                const auto& record = static_cast<const qel::Record&>(*child);
                auto* element = new TiXmlElement("ErrInfo");
                element->SetAttribute(std::string("ComName"), std::string(record.name_view()));
                element->SetAttribute(std::string("ErrCode"), std::to_string(record.error_code));
                element->SetAttribute(std::string("Time"), std::string(record.time_view()));
                element->LinkEndChild(new TiXmlText(std::string(record.text_view())));
                to.LinkEndChild(element);
                break;
            }
            case qel::NodeKind::kElement: {
                auto* element = new TiXmlElement(Bytes(child->value));
                for (const qel::Attribute* a = child->attributes; a != nullptr; a = a->next) {
                    element->SetAttribute(Bytes(a->name), Bytes(a->value));
                }
                to.LinkEndChild(element);
                MirrorChildren(*child, *element);
                break;
            }
            case qel::NodeKind::kText:
            case qel::NodeKind::kCData: {
                auto* text = new TiXmlText(Bytes(child->value));
                text->SetCDATA(child->kind == qel::NodeKind::kCData);
                to.LinkEndChild(text);
                break;
            }
            case qel::NodeKind::kComment: {
                auto* comment = new TiXmlComment();
                comment->SetValue(Bytes(child->value));
                to.LinkEndChild(comment);
                break;
            }
            case qel::NodeKind::kUnknown: {
                auto* unknown = new TiXmlUnknown();
                unknown->SetValue(Bytes(child->value));
                to.LinkEndChild(unknown);
                break;
            }
            case qel::NodeKind::kDeclaration: {
                const auto& declaration = static_cast<const qel::Declaration&>(*child);
                to.LinkEndChild(new TiXmlDeclaration(Bytes(declaration.value), Bytes(declaration.encoding),
                                                     Bytes(declaration.standalone)));
                break;
            }
            case qel::NodeKind::kDocument:
                MirrorChildren(*child, to);
                break;
        }
    }
}

// Appends TinyXML nodes for `node`'s children to `to`.
inline void MirrorChildren(const qel::Node& node, TiXmlNode& to) {
    for (const qel::Node* child = node.first; child != nullptr; child = child->next) MirrorNode(*child, to);
}

// The document (or any node) as a TinyXML document of the same nodes.
inline std::unique_ptr<TiXmlDocument> ToTinyXml(const qel::Node& root) {
    auto document = std::make_unique<TiXmlDocument>();
    MirrorNode(root, *document);
    return document;
}

// TinyXML's print of the same nodes, with its default settings (or as one stream).
inline std::string TinyXmlPrint(const qel::Node& root, bool stream = false) {
    std::unique_ptr<TiXmlDocument> document = ToTinyXml(root);
    TiXmlPrinter printer;
    if (stream) printer.SetStreamPrinting();
    document->Accept(&printer);
    return std::string(printer.CStr(), printer.Size());
}

// A text with white space folded as TinyXML's parser folds it by default: runs to
// one space, none at either end, byte-order marks and U+FFFE/U+FFFF at the start dropped.
inline std::string Folded(const std::string& text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r'; };
    std::string folded;
    size_t i = 0;
    for (;;) {
        if (text.compare(i, 3, "\xEF\xBB\xBF") == 0 || text.compare(i, 3, "\xEF\xBF\xBE") == 0 ||
            text.compare(i, 3, "\xEF\xBF\xBF") == 0) {
            i += 3;
        } else if (i < text.size() && space(text[i])) {
            ++i;
        } else {
            break;
        }
    }
    bool pending = false;
    for (; i < text.size(); ++i) {
        if (space(text[i])) {
            pending = true;
            continue;
        }
        if (pending && !folded.empty()) folded += ' ';
        pending = false;
        folded += text[i];
    }
    return folded;
}

// Where `ours` (the library's reader) and `theirs` (TinyXML's parser, default
// settings) differ beyond the white space the library keeps: an empty text when they
// agree. A text of white space alone that TinyXML drops may stand alone in an
// element of ours.
inline std::string TreeDifference(const qel::Node& ours, const TiXmlNode& theirs, const std::string& where = "/") {
    const qel::Node* a = ours.first;
    const TiXmlNode* b = theirs.FirstChild();
    for (; a != nullptr || b != nullptr; a = a != nullptr ? a->next : nullptr, b = b != nullptr ? b->NextSibling() : nullptr) {
        if (a != nullptr && b == nullptr && a->kind == qel::NodeKind::kText && a == ours.first && a == ours.last &&
            Folded(Bytes(a->value)).empty()) {
            continue;
        }
        if (a == nullptr || b == nullptr) return where + ": a node more on one side";
        switch (a->kind) {
            case qel::NodeKind::kElement: {
                const TiXmlElement* element = b->ToElement();
                if (element == nullptr || element->ValueStr() != Bytes(a->value)) return where + ": element " + Bytes(a->value);
                const TiXmlAttribute* theirs_attribute = element->FirstAttribute();
                for (const qel::Attribute* at = a->attributes; at != nullptr; at = at->next) {
                    if (theirs_attribute == nullptr || theirs_attribute->NameTStr() != Bytes(at->name) ||
                        theirs_attribute->ValueStr() != Bytes(at->value)) {
                        return where + ": attribute " + Bytes(at->name) + " of " + Bytes(a->value);
                    }
                    theirs_attribute = theirs_attribute->Next();
                }
                if (theirs_attribute != nullptr) return where + ": attributes of " + Bytes(a->value);
                std::string inner = TreeDifference(*a, *b, where + Bytes(a->value) + "/");
                if (!inner.empty()) return inner;
                break;
            }
            case qel::NodeKind::kText:
            case qel::NodeKind::kCData: {
                const TiXmlText* text = b->ToText();
                const bool cdata = a->kind == qel::NodeKind::kCData;
                if (text == nullptr || text->CDATA() != cdata) return where + ": text kind";
                if (cdata ? text->ValueStr() != Bytes(a->value) : Folded(text->ValueStr()) != Folded(Bytes(a->value))) {
                    return where + ": text \"" + Bytes(a->value) + "\" against \"" + text->ValueStr() + "\"";
                }
                break;
            }
            case qel::NodeKind::kComment:
                if (b->ToComment() == nullptr || b->ValueStr() != Bytes(a->value)) return where + ": comment";
                break;
            case qel::NodeKind::kUnknown:
                if (b->ToUnknown() == nullptr || b->ValueStr() != Bytes(a->value)) return where + ": unknown";
                break;
            case qel::NodeKind::kDeclaration: {
                const TiXmlDeclaration* declaration = b->ToDeclaration();
                const auto& mine = static_cast<const qel::Declaration&>(*a);
                if (declaration == nullptr || declaration->Version() != Bytes(mine.value) ||
                    declaration->Encoding() != Bytes(mine.encoding) || declaration->Standalone() != Bytes(mine.standalone)) {
                    return where + ": declaration";
                }
                break;
            }
            default:
                return where + ": a node kind a reader never makes";
        }
    }
    return std::string();
}

}  // namespace test

#endif
