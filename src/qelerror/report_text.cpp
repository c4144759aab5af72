// A caller's report text: read into the document that will be stored, made to print
// as it read, and checked against the document's shape.
#include "comerr_document.h"

#include <cstring>
#include <new>
#include <string>

#include "document_reader.h"
#include "support/utf8.h"
#include "support/xml_guard.h"

namespace qel {

namespace {

// Calls visit(node) for every node of `document`, depth first, without recursion.
template <typename Visit>
void ForEachNode(Node& root, Visit&& visit) {
    Node* node = root.first;
    while (node != nullptr) {
        visit(*node);
        if (node->first != nullptr) {
            node = node->first;
            continue;
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == &root) node = nullptr;
        }
        if (node != nullptr) node = node->next;
    }
}

// Whether every declaration of the document prints as it reads: the printer writes a
// declaration's values between double quotes as they are, so a value holding '"', '&'
// or a control character (which no well-formed declaration has) would make the report
// text unreadable.
bool DeclarationsPrintable(Document& document) {
    auto printable = [](const Text& value) {
        for (const char* c = value.c_str(); *c != '\0'; ++c) {
            if (*c == '"' || *c == '&' || static_cast<unsigned char>(*c) < 0x20) return false;
        }
        return true;
    };
    bool all = true;
    ForEachNode(document.root(), [&](Node& node) {
        if (node.kind != NodeKind::kDeclaration) return;
        const Declaration& declaration = static_cast<const Declaration&>(node);
        all = all && printable(declaration.value) && printable(declaration.encoding) && printable(declaration.standalone);
    });
    return all;
}

// Whether every unknown node of the document ("<!DOCTYPE ...>", "<?pi ...>", and what
// else TinyXML reads as one) reads back as one once what XML cannot carry is replaced:
// a node read as unknown because its first character is a control character would
// begin with U+FFFD, which a parser reads as the start of an element's name.
bool UnknownsReadBack(Document& document) {
    bool all = true;
    ForEachNode(document.root(), [&](Node& node) {
        if (node.kind != NodeKind::kUnknown || node.value.size == 0) return;
        const unsigned char first = static_cast<unsigned char>(node.value.data[0]);
        all = all && (first >= 0x20 || first == '\t' || first == '\n' || first == '\r');
    });
    return all;
}

// A value of the document with what XML cannot carry (controls that a character
// reference or the raw byte put there) replaced by U+FFFD, as in the library's own
// texts. Throws std::bad_alloc.
void KeepToXmlCharacters(Text& value, Arena& arena) {
    const NonXmlCharacters found = FindNonXmlCharacters(value.data, value.size);
    if (found.count == 0) return;
    std::string replaced(value.size + 2 * found.controls, '\0');
    CopyReplacingNonXml(value.data, value.size, &replaced[0]);
    value = arena.Keep(replaced);
}

void KeepToXmlCharacters(Document& document) {
    ForEachNode(document.root(), [&](Node& node) {
        switch (node.kind) {
            case NodeKind::kElement:
                for (Attribute* attribute = node.attributes; attribute != nullptr; attribute = attribute->next) {
                    KeepToXmlCharacters(attribute->value, document.arena());
                }
                break;
            case NodeKind::kText:
            case NodeKind::kCData:
            case NodeKind::kComment:
            case NodeKind::kUnknown:
                KeepToXmlCharacters(node.value, document.arena());
                break;
            default:
                break;
        }
    });
}

// An error written "<ErrInfo ...></ErrInfo>" gets the empty text the library's own
// errors have, so that it prints as it was written; one written "<ErrInfo .../>"
// stays without. Throws std::bad_alloc.
void KeepEmptyErrorsAsWritten(Document& document) {
    Node* list = document.list();
    if (list == nullptr) return;
    for (Node* info = list->first; info != nullptr; info = info->next) {
        if (info->IsElement("ErrInfo") && info->first == nullptr && info->end_tag) {
            Node* text = document.arena().New<Node>();
            text->kind = NodeKind::kText;
            Append(*info, *text);
        }
    }
}

}  // namespace

int ParseReportText(const char* text, std::unique_ptr<Document>& document) {
    document.reset();
    // What the reader could not take safely is refused before it sees it.
    size_t length = strnlen(text, kMaxComponentXmlBytes + 1);
    if (length > kMaxComponentXmlBytes ||
        CheckXmlText(text, length, XmlEncoding::kUtf8).refusal != XmlRefusal::kNone) {
        return QELERR_INVALID_ARGUMENT;
    }
    std::unique_ptr<Document> read(new (std::nothrow) Document());
    if (read == nullptr) return QELERR_NO_MEMORY;
    try {
        if (ReadDocument(text, *read) != ReadResult::kRead || !DeclarationsPrintable(*read) ||
            !UnknownsReadBack(*read)) {
            return QELERR_INVALID_ARGUMENT;
        }
        KeepToXmlCharacters(*read);
        KeepEmptyErrorsAsWritten(*read);
        if (read->root().first->kind != NodeKind::kDeclaration) {
            InsertBefore(read->root(), read->root().first, *NewDeclaration(read->arena()));
        }
    } catch (const std::bad_alloc&) {
        return QELERR_NO_MEMORY;
    }
    if (!Measure(*read, kMaxComponentXmlBytes)) return QELERR_INVALID_ARGUMENT;
    document = std::move(read);
    return QELERR_OK;
}

int CheckReport(const Document& document, std::string_view bizid, bool& success) {
    success = false;
    const Node* message = document.root().FirstChildElement("Message");
    if (message == nullptr) return QELERR_BAD_DOCUMENT;
    const Node* business = message->FirstChildElement("Business");
    if (business == nullptr) return QELERR_BAD_DOCUMENT;
    const Attribute* id = business->FindAttribute("ID");
    if (id == nullptr || id->value.view() != bizid) return QELERR_BUSINESS_ID_MISMATCH;
    const Attribute* result = business->FindAttribute("Result");
    if (result == nullptr) return QELERR_BAD_DOCUMENT;
    if (std::strcmp(result->value.c_str(), "SUCCESS") == 0) {
        success = true;
        return message->FirstChildElement("ErrorList") != nullptr ? QELERR_BAD_DOCUMENT : QELERR_OK;
    }
    if (std::strcmp(result->value.c_str(), "FAILURE") != 0) return QELERR_BAD_DOCUMENT;
    const Node* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    for (const Node* info = list->first; info != nullptr; info = info->next) {
        if (!info->IsElement("ErrInfo")) continue;
        if (info->FindAttribute("ComName") == nullptr || info->FindAttribute("ErrCode") == nullptr ||
            info->FindAttribute("Time") == nullptr) {
            return QELERR_BAD_DOCUMENT;
        }
    }
    return QELERR_OK;
}

}  // namespace qel
