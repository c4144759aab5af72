// A business's document built one error at a time, and copied.
#include "comerr_document.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "support/hash.h"
#include "document_nodes.h"
#include "node_splice.h"

namespace qel {

namespace {

// Whether an ErrInfo is of component `com_name` (one without ComName is of none). An
// entry the library made has its ComName first: it is compared without a search.
bool SameComponent(const TiXmlElement& info, std::string_view com_name) {
    if (const RecordedErrInfo* recorded = AsRecorded(info)) return recorded->ComName()->ValueStr() == com_name;
    const char* name = info.Attribute("ComName");
    return name != nullptr && std::strcmp(name, com_name.data()) == 0;
}

// Appends copies of the children of `from` to `to`, each linked as soon as it is made
// so that what was made belongs to `to` when an allocation fails; throws std::bad_alloc.
// Recurses once per level: a stored document is at most kMaxXmlNesting deep.
void CopyChildren(const TiXmlNode& from, TiXmlNode& to) {
    for (const TiXmlNode* child = from.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlElement* element = child->ToElement()) {
            if (const RecordedErrInfo* recorded = AsRecorded(*element)) {
                // Filled as a new entry is, so that the copy holds its fields in itself too.
                std::unique_ptr<RecordedErrInfo> copy(new RecordedErrInfo(recorded->made_at(), recorded->error_code()));
                copy->Fill(recorded->ComName()->Value(), recorded->ErrCode()->Value(), recorded->Time()->Value(),
                           recorded->Text().c_str());
                copy->set_printed(recorded->printed());
                to.LinkEndChild(copy.release());
                continue;
            }
            std::unique_ptr<TiXmlElement> copy(new TiXmlElement(element->ValueStr()));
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
        gone += ErrorSize(*node);
    }
    size.errors = size.errors + info_size - std::min(gone, size.errors);
    size.printed = size.printed + opened + info_size - std::min(gone, size.printed);
    // The oldest errors go, from the end, until the text is within the limit again.
    for (TiXmlNode* node = list->LastChild(); node != nullptr && size.printed > kMaxComponentXmlBytes;) {
        TiXmlNode* previous = node->PreviousSibling();
        if (node != placed && IsErrInfo(*node)) {
            size_t dropped = ErrorSize(*node);
            removed.LinkEndChild(Unlink(*list, node).release());
            size.errors -= std::min(dropped, size.errors);
            size.printed -= std::min(dropped, size.printed);
        }
        node = previous;
    }
    return QELERR_OK;
}

bool ErrorIndex::Build(TiXmlDocument& document) {
    list_ = nullptr;
    items_.clear();
    TiXmlElement* list = ErrorListOf(document);
    if (list == nullptr) return false;
    try {
        for (TiXmlNode* node = list->FirstChild(); node != nullptr; node = node->NextSibling()) {
            const RecordedErrInfo* recorded = AsRecorded(*node);
            if (recorded == nullptr) return false;
            items_.push_back(Item{Fnv1a(recorded->ComName()->ValueStr()), const_cast<RecordedErrInfo*>(recorded)});
        }
        // One entry per component (a stack record may hold two of one): equal names
        // have equal hashes, which sorting puts side by side.
        std::vector<Item> sorted = items_;
        std::sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.hash < b.hash; });
        for (size_t i = 0; i + 1 < sorted.size(); ++i) {
            for (size_t j = i + 1; j < sorted.size() && sorted[j].hash == sorted[i].hash; ++j) {
                if (sorted[i].info->ComName()->ValueStr() == sorted[j].info->ComName()->ValueStr()) {
                    items_.clear();
                    return false;
                }
            }
        }
        // Room for a few more before a recording must grow it under its lock.
        items_.reserve(items_.size() + 16);
    } catch (const std::bad_alloc&) {
        items_.clear();
        return false;
    }
    list_ = list;
    return true;
}

int PlaceErrInfoWithin(TiXmlDocument& document, DocumentSize& size, ErrorIndex& index,
                       std::unique_ptr<TiXmlElement>& info, size_t info_size, TiXmlNode& removed) {
    RecordedErrInfo* placed = const_cast<RecordedErrInfo*>(AsRecorded(*info));
    if (!index.usable() || placed == nullptr) return PlaceErrInfoWithin(document, size, info, info_size, removed);
    std::vector<ErrorIndex::Item>& items = index.items_;
    TiXmlElement& list = *index.list_;
    const std::string& name = placed->ComName()->ValueStr();
    uint32_t hash = Fnv1a(name);
    auto same = std::find_if(items.begin(), items.end(), [&](const ErrorIndex::Item& item) {
        return item.hash == hash && item.info->ComName()->ValueStr() == name;
    });
    if (same == items.end() && items.size() == items.capacity()) {
        try {
            items.reserve(2 * items.size() + 16);
        } catch (const std::bad_alloc&) {
            index = ErrorIndex();
            return PlaceErrInfoWithin(document, size, info, info_size, removed);
        }
        same = items.end();
    }
    // As the walk counts it: the list holds errors alone, on lines of their own once
    // it holds one.
    size_t opened = items.empty() ? kListOpened : 0;
    size_t others = size.printed - std::min(size.errors, size.printed);
    if (others + opened + info_size > kMaxComponentXmlBytes) return QELERR_INVALID_ARGUMENT;
    size_t gone = 0;
    if (same != items.end()) {
        gone = same->info->printed();
        removed.LinkEndChild(Unlink(list, same->info).release());
        items.erase(same);
    }
    LinkBefore(list, items.empty() ? nullptr : items.front().info, std::unique_ptr<TiXmlNode>(info.release()));
    items.insert(items.begin(), ErrorIndex::Item{hash, placed});  // within the capacity: nothing thrown
    size.errors = size.errors + info_size - std::min(gone, size.errors);
    size.printed = size.printed + opened + info_size - std::min(gone, size.printed);
    // The oldest errors go, from the end, until the text is within the limit again.
    while (size.printed > kMaxComponentXmlBytes && items.size() > 1) {
        RecordedErrInfo* oldest = items.back().info;
        items.pop_back();
        size_t dropped = oldest->printed();
        removed.LinkEndChild(Unlink(list, oldest).release());
        size.errors -= std::min(dropped, size.errors);
        size.printed -= std::min(dropped, size.printed);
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
        if (AsRecorded(info) == nullptr) {
            info.SetAttribute("Time", time);
            return true;
        }
        auto& recorded = static_cast<RecordedErrInfo&>(info);
        recorded.Time()->SetValue(time);
        recorded.set_made_at(made_at);
        recorded.set_printed(MeasureRecorded(recorded));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int PlaceErrInfo(TiXmlDocument& document, std::unique_ptr<TiXmlElement>& info, TiXmlNode& removed) {
    TiXmlElement* list = ErrorListOf(document);
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const RecordedErrInfo* recorded = AsRecorded(*info);
    // A NUL-terminated view (SameComponent compares caller's names with strcmp); every
    // entry the library makes has its ComName.
    const char* listed = recorded != nullptr ? nullptr : info->Attribute("ComName");
    std::string_view name = recorded != nullptr ? std::string_view(recorded->ComName()->ValueStr())
                                                : std::string_view(listed != nullptr ? listed : "");
    // In one pass: the component's earlier entries move out, and the new one goes where
    // removing first and inserting after would put it: before the first ErrInfo of
    // another component, or at the end when there is none.
    TiXmlNode* before = nullptr;
    for (TiXmlNode* node = list->FirstChild(); node != nullptr;) {
        TiXmlNode* next = node->NextSibling();
        if (IsErrInfo(*node)) {
            if (SameComponent(*node->ToElement(), name)) {
                removed.LinkEndChild(Unlink(*list, node).release());
            } else if (before == nullptr) {
                before = node;
            }
        }
        node = next;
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
