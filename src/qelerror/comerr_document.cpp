// A business's document built one error at a time.
#include "comerr_document.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qel {

namespace {

// Whether an ErrInfo is of the record's component (one without ComName is of none);
// a caller's name is read as a C string, as it always was.
bool SameComponent(const Node& info, const Record& record) {
    if (info.kind == NodeKind::kRecord) {
        const Record& other = static_cast<const Record&>(info);
        return other.hash == record.hash && other.name_view() == record.name_view();
    }
    const Attribute* name = info.FindAttribute("ComName");
    return name != nullptr && std::strcmp(name->value.c_str(), record.name()) == 0;
}

// How much longer an ErrorList printed on one line ("<ErrorList />", or with one text)
// gets on lines of its own, holding an error: at most 15 bytes (its closing tag's line).
constexpr size_t kListOpened = 15;

}  // namespace

int MakeComErrXml(std::string_view bizid, Record*& record, std::unique_ptr<Document>& document) {
    document.reset();
    if (record->printed > kMaxComponentXmlBytes) return QELERR_INVALID_ARGUMENT;
    std::unique_ptr<Document> made(new (std::nothrow) Document());
    if (made == nullptr) return QELERR_NO_MEMORY;
    try {
        StartDocument(*made, bizid);
    } catch (const std::bad_alloc&) {
        return QELERR_NO_MEMORY;
    }
    Append(*made->list(), *record);
    Record* taken = record;
    record = nullptr;
    if (!Measure(*made, kMaxComponentXmlBytes)) {
        Unlink(*taken);
        record = taken;
        return QELERR_INVALID_ARGUMENT;
    }
    document = std::move(made);
    return QELERR_OK;
}

int PlaceRecord(Document& document, Record*& record, Removed& removed, bool transient) {
    Node* list = document.list();
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const bool one_line =
        list->first == nullptr || (list->first == list->last && list->first->kind == NodeKind::kText);
    const size_t others = document.printed - std::min(document.errors, document.printed);
    if (others + (one_line ? kListOpened : 0) + record->printed > kMaxComponentXmlBytes) {
        return QELERR_INVALID_ARGUMENT;
    }
    // A transient record goes into the first earlier entry of its component with room.
    Record* reused = nullptr;
    if (transient) {
        for (Node* node = list->first; node != nullptr && reused == nullptr; node = node->next) {
            if (node->kind != NodeKind::kRecord || !SameComponent(*node, *record)) continue;
            if (static_cast<Record*>(node)->capacity >= record->used()) reused = static_cast<Record*>(node);
        }
        if (reused == nullptr) return kRecordNeedsBlock;
    }
    // In one pass: the component's earlier entries move out, and the new one goes where
    // removing first and inserting after would put it: before the first ErrInfo of
    // another component, or at the end when there is none.
    Node* before = nullptr;
    size_t gone = 0;
    for (Node* node = list->first; node != nullptr;) {
        Node* next = node->next;
        if (node->IsErrInfo()) {
            if (SameComponent(*node, *record)) {
                gone += node->printed;
                Unlink(*node);
                if (node != reused) removed.Add(*node);
            } else if (before == nullptr) {
                before = node;
            }
        }
        node = next;
    }
    if (reused != nullptr) CopyRecordInto(*reused, *record);
    Record& placed = reused != nullptr ? *reused : *record;
    record = nullptr;
    InsertBefore(*list, before, placed);
    document.errors = document.errors + placed.printed - std::min(gone, document.errors);
    if (one_line) {
        Measure(document);  // the list's own lines changed: counted anew
    } else {
        document.printed = document.printed + placed.printed - std::min(gone, document.printed);
    }
    // The oldest errors go, from the end, until the text is within the limit again.
    for (Node* node = list->last; node != nullptr && document.printed > kMaxComponentXmlBytes;) {
        Node* previous = node->prev;
        if (node != &placed && node->IsErrInfo()) {
            const size_t size = node->printed;
            Unlink(*node);
            removed.Add(*node);
            ++removed.dropped;
            document.errors -= std::min(size, document.errors);
            document.printed -= std::min(size, document.printed);
        }
        node = previous;
    }
    return QELERR_OK;
}

}  // namespace qel
