// A business's document built one error at a time, and copied.
#include "comerr_document.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "document_nodes.h"
#include "node_splice.h"

namespace qel {

namespace {

// Whether an ErrInfo is of component `com_name` (one without ComName is of none).
bool SameComponent(const TiXmlElement& info, const char* com_name) {
    const char* name = info.Attribute("ComName");
    return name != nullptr && std::strcmp(name, com_name) == 0;
}

// Appends copies of the children of `from` to `to`, each linked as soon as it is made
// so that what was made belongs to `to` when an allocation fails; throws std::bad_alloc.
// Recurses once per level: a stored document is at most kMaxXmlNesting deep.
void CopyChildren(const TiXmlNode& from, TiXmlNode& to) {
    for (const TiXmlNode* child = from.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlElement* element = child->ToElement()) {
            const RecordedErrInfo* recorded = AsRecorded(*element);
            std::unique_ptr<TiXmlElement> copy(recorded != nullptr
                                                   ? new RecordedErrInfo(recorded->made_at(), recorded->error_code())
                                                   : new TiXmlElement(element->ValueStr()));
            for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next()) {
                copy->SetAttribute(attribute->NameTStr(), attribute->ValueStr());
            }
            TiXmlElement& linked = *copy;
            to.LinkEndChild(copy.release());
            CopyChildren(*element, linked);
        } else if (const TiXmlText* text = child->ToText()) {
            std::unique_ptr<TiXmlText> copy(new TiXmlText(text->ValueStr()));
            copy->SetCDATA(text->CDATA());
            to.LinkEndChild(copy.release());
        } else if (const TiXmlComment* comment = child->ToComment()) {
            std::unique_ptr<TiXmlComment> copy(new TiXmlComment());
            copy->SetValue(comment->ValueStr());
            to.LinkEndChild(copy.release());
        } else if (const TiXmlUnknown* unknown = child->ToUnknown()) {
            std::unique_ptr<TiXmlUnknown> copy(new TiXmlUnknown());
            copy->SetValue(unknown->ValueStr());
            to.LinkEndChild(copy.release());
        } else if (const TiXmlDeclaration* declaration = child->ToDeclaration()) {
            to.LinkEndChild(new TiXmlDeclaration(declaration->Version(), declaration->Encoding(),
                                                 declaration->Standalone()));
        }
    }
}

// How much longer an ErrorList printed on one line ("<ErrorList />", or with one text)
// gets on two lines, holding an error: at most 15 bytes (its closing tag's line).
constexpr size_t kListOpened = 15;

}  // namespace

int PlaceErrInfoWithin(TiXmlDocument& document, DocumentSize& size, std::unique_ptr<TiXmlElement>& info,
                       size_t info_size, TiXmlNode& removed) {
    TiXmlElement* list = ErrorListOf(document);
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const TiXmlNode* first = list->FirstChild();
    bool one_line = first == nullptr ||
                    (first->ToText() != nullptr && first == list->LastChild() && !first->ToText()->CDATA());
    size_t opened = one_line ? kListOpened : 0;
    size_t others = size.printed - std::min(size.errors, size.printed);
    if (others + opened + info_size > kMaxComponentXmlBytes) return QELERR_INVALID_ARGUMENT;
    const TiXmlElement* placed = info.get();
    int result = PlaceErrInfo(document, info, removed);
    if (result != QELERR_OK) return result;
    size_t gone = 0;
    for (const TiXmlNode* node = removed.FirstChild(); node != nullptr; node = node->NextSibling()) {
        gone += PrintedSize(*node, 2);
    }
    size.errors = size.errors + info_size - std::min(gone, size.errors);
    size.printed = size.printed + opened + info_size - std::min(gone, size.printed);
    // The oldest errors go, from the end, until the text is within the limit again.
    for (TiXmlNode* node = list->LastChild(); node != nullptr && size.printed > kMaxComponentXmlBytes;) {
        TiXmlNode* previous = node->PreviousSibling();
        if (node != placed && IsErrInfo(*node)) {
            size_t dropped = PrintedSize(*node, 2);
            removed.LinkEndChild(Unlink(*list, node).release());
            size.errors -= std::min(dropped, size.errors);
            size.printed -= std::min(dropped, size.printed);
        }
        node = previous;
    }
    return QELERR_OK;
}

std::unique_ptr<TiXmlElement> PrepareErrInfo(const ErrorEntry& error) {
    try {
        return NewErrInfo(error);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool RetimeErrInfo(TiXmlElement& info, const char* time, int64_t made_at) {
    try {
        info.SetAttribute("Time", time);
        if (AsRecorded(info) != nullptr) static_cast<RecordedErrInfo&>(info).set_made_at(made_at);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int PlaceErrInfo(TiXmlDocument& document, std::unique_ptr<TiXmlElement>& info, TiXmlNode& removed) {
    TiXmlElement* list = ErrorListOf(document);
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const char* com_name = info->Attribute("ComName");
    // Where removing first and inserting after would put it: before the first ErrInfo
    // of another component, or at the end when there is none.
    TiXmlElement* before = list->FirstChildElement("ErrInfo");
    while (before != nullptr && SameComponent(*before, com_name)) before = before->NextSiblingElement("ErrInfo");
    TiXmlElement* current = list->FirstChildElement("ErrInfo");
    while (current != nullptr) {
        TiXmlElement* next = current->NextSiblingElement("ErrInfo");
        if (SameComponent(*current, com_name)) removed.LinkEndChild(Unlink(*list, current).release());
        current = next;
    }
    LinkBefore(*list, before, std::unique_ptr<TiXmlNode>(info.release()));
    return QELERR_OK;
}

std::unique_ptr<TiXmlDocument> MakeComErrXml(const char* bizid, std::unique_ptr<TiXmlElement>& info) {
    std::unique_ptr<TiXmlDocument> document(new (std::nothrow) TiXmlDocument());
    if (document == nullptr) return nullptr;
    try {
        TiXmlElement* list = StartDocument(*document, bizid);
        list->LinkEndChild(info.release());
        return document;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<TiXmlDocument> CopyDocument(const TiXmlDocument& document) {
    std::unique_ptr<TiXmlDocument> copy(new (std::nothrow) TiXmlDocument());
    if (copy == nullptr) return nullptr;
    try {
        CopyChildren(document, *copy);
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace qel
