// A business's document built one error at a time.
#include "comerr_document.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qel {

namespace {

// The component of an entry being placed: its name, and the name's first 8 bytes.
struct Component {
    const char* name;
    size_t size;
    uint64_t head;
};

// Whether an ErrInfo is of `component` (one without ComName is of none); a caller's
// name is read as a C string, as it always was.
bool SameComponent(const Node& info, const Component& component) {
    if (info.kind == NodeKind::kRecord) {
        const Record& other = static_cast<const Record&>(info);
        return other.head == component.head && other.name_size == component.size &&
               (component.size <= 8 || std::memcmp(other.name() + 8, component.name + 8, component.size - 8) == 0);
    }
    const Attribute* name = info.FindAttribute("ComName");
    return name != nullptr && std::strcmp(name->value.c_str(), component.name) == 0;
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
    made->one_entry_each = true;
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

namespace {

// What is placed: a record of its own, or an entry made in its component's earlier
// block (`record` null then).
struct Placing {
    Record* record;
    const ErrorEntry* entry;
    const EntrySizes* sizes;
    Component component;
    size_t printed;  // how long it prints
    size_t bytes;    // what its texts need in a record's block
};

// The oldest errors go, from the end, until the text is within the limit again.
void DropOldest(Document& document, Node& list, const Node& placed, Removed& removed) {
    for (Node* node = list.last; node != nullptr && document.printed > kMaxComponentXmlBytes;) {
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
}

// The entry made in the block of its component's entry, where that stands first in a
// list of one entry each: it stays where it is (before every other component's).
bool ReplaceFirst(Document& document, Node& list, const Placing& placing, Removed& removed) {
    Node* first = list.first;
    if (!document.one_entry_each || placing.record != nullptr || first == nullptr || first->kind != NodeKind::kRecord ||
        !SameComponent(*first, placing.component) || static_cast<Record*>(first)->capacity < placing.bytes) {
        return false;
    }
    Record& placed = *static_cast<Record*>(first);
    const size_t gone = placed.printed;
    FillRecord(placed, *placing.entry, *placing.sizes);
    document.errors = document.errors + placed.printed - std::min(gone, document.errors);
    document.printed = document.printed + placed.printed - std::min(gone, document.printed);
    DropOldest(document, list, placed, removed);
    return true;
}

int Place(Document& document, const Placing& placing, Removed& removed) {
    Node* list = document.list();
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const bool one_line =
        list->first == nullptr || (list->first == list->last && list->first->kind == NodeKind::kText);
    const size_t others = document.printed - std::min(document.errors, document.printed);
    if (others + (one_line ? kListOpened : 0) + placing.printed > kMaxComponentXmlBytes) {
        return QELERR_INVALID_ARGUMENT;
    }
    if (ReplaceFirst(document, *list, placing, removed)) return QELERR_OK;
    // One look down the list finds where the new entry goes (before the first ErrInfo
    // of another component, or at the end when there is none, where removing first and
    // inserting after would put it), the component's earlier entry and, for an entry,
    // the first of them whose block has room for it. Nothing changes before an entry
    // is known to have a block.
    const bool into_earlier = placing.record == nullptr;
    Node* before = nullptr;
    Node* earlier = nullptr;  // the component's first earlier entry
    bool more = false;        // and it has more than one (only a caller's document can)
    Record* reused = nullptr;
    for (Node* node = list->first; node != nullptr; node = node->next) {
        if (!node->IsErrInfo()) continue;
        if (!SameComponent(*node, placing.component)) {
            if (before == nullptr) before = node;
            if (document.one_entry_each && earlier != nullptr) break;  // see below
            continue;
        }
        if (earlier != nullptr) more = true;
        if (earlier == nullptr) earlier = node;
        if (into_earlier && reused == nullptr && node->kind == NodeKind::kRecord &&
            static_cast<Record*>(node)->capacity >= placing.bytes) {
            reused = static_cast<Record*>(node);
        }
        // In a list of one entry each, the rest holds no other entry of the component:
        // once it and the first entry of another are found, all is known.
        if (document.one_entry_each && before != nullptr) break;
    }
    if (into_earlier && reused == nullptr) return kRecordNeedsBlock;
    size_t gone = 0;
    auto take_out = [&](Node& node) {
        gone += node.printed;
        Unlink(node);
        if (&node != reused) removed.Add(node);
    };
    if (!more) {
        if (earlier != nullptr) take_out(*earlier);
    } else {
        for (Node* node = earlier; node != nullptr;) {
            Node* next = node->next;
            if (node->IsErrInfo() && SameComponent(*node, placing.component)) take_out(*node);
            node = next;
        }
    }
    if (reused != nullptr) FillRecord(*reused, *placing.entry, *placing.sizes);
    Record& placed = reused != nullptr ? *reused : *placing.record;
    InsertBefore(*list, before, placed);
    document.errors = document.errors + placed.printed - std::min(gone, document.errors);
    if (one_line) {
        Measure(document);  // the list's own lines changed: counted anew
    } else {
        document.printed = document.printed + placed.printed - std::min(gone, document.printed);
    }
    DropOldest(document, *list, placed, removed);
    return QELERR_OK;
}

}  // namespace

int PlaceRecord(Document& document, Record*& record, Removed& removed) {
    const Placing placing{record,  nullptr,          nullptr, Component{record->name(), record->name_size, record->head},
                          record->printed, record->used()};
    const int result = Place(document, placing, removed);
    if (result == QELERR_OK) record = nullptr;
    return result;
}

int PlaceEntry(Document& document, const ErrorEntry& entry, const EntrySizes& sizes, Removed& removed) {
    const Placing placing{nullptr, &entry, &sizes, Component{entry.com_name, sizes.name, sizes.head}, sizes.printed,
                          sizes.bytes()};
    return Place(document, placing, removed);
}

}  // namespace qel
