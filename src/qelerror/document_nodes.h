// The component error document's own tree: a document node, elements with their
// attributes in order, texts, CDATA sections, comments, unknown nodes (<!DOCTYPE …>,
// <?pi …>), declarations, and the library's own entries, which stay plain records
// until they are printed. Everything but the records lives in the document's arena
// and goes with it; each record is one block of its own, so that a recording that
// replaces a component's entry frees the old one instead of growing the document.
// Every node knows how long it prints (set by Measure, kept up to date by the
// recording), as the printer writes it at the node's nesting.
#ifndef QELERROR_DOCUMENT_NODES_H
#define QELERROR_DOCUMENT_NODES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "error_entry.h"

namespace qel {

// Bytes a document holds, with a NUL after them. A text or attribute value may hold
// NUL bytes of its own (from "&#0;"); c_str() reads it as TinyXML's const char* would,
// up to the first.
struct Text {
    const char* data = "";
    size_t size = 0;
    std::string_view view() const { return std::string_view(data, size); }
    const char* c_str() const { return data; }
};

enum class NodeKind : uint8_t { kDocument, kElement, kText, kCData, kComment, kUnknown, kDeclaration, kRecord };

struct Attribute {
    Text name;
    Text value;
    Attribute* next = nullptr;
};

struct Node {
    explicit Node(NodeKind node_kind = NodeKind::kElement) : kind(node_kind) {}
    NodeKind kind;
    // An element that was read closed by its end tag ("<X></X>"), not as "<X/>".
    bool end_tag = false;
    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
    Node* first = nullptr;  // children of the document and of elements
    Node* last = nullptr;
    // The element's name; the value of a text, CDATA, comment or unknown node; a
    // declaration's version.
    Text value;
    Attribute* attributes = nullptr;  // an element's, in order
    size_t printed = 0;               // how long it prints at its nesting

    bool IsElement(std::string_view name) const { return kind == NodeKind::kElement && value.view() == name; }
    // An ErrInfo element, or an entry the library made.
    bool IsErrInfo() const { return kind == NodeKind::kRecord || IsElement("ErrInfo"); }
    // The first attribute of that name; null when there is none.
    const Attribute* FindAttribute(std::string_view name) const;
    // The first child element of that name; null when there is none.
    Node* FirstChildElement(std::string_view name) const;
};

struct Declaration : Node {
    Declaration() : Node(NodeKind::kDeclaration) {}
    Text encoding;
    Text standalone;
};

// An ErrInfo entry the library made: its fields in one block, the component's name,
// the time text and the error text following the record, each with its NUL. Printed
// as an ErrInfo element with ComName, ErrCode and Time in that order and one text.
struct Record : Node {
    Record() : Node(NodeKind::kRecord) {}
    int error_code = 0;
    int64_t made_at = kTimeFromText;
    uint64_t head = 0;  // the component name's first 8 bytes, zero past its end
    uint32_t name_size = 0;
    uint32_t time_size = 0;
    uint32_t text_size = 0;
    uint32_t capacity = 0;  // the bytes the block has for the three texts
    bool ascii = false;     // the name and the text are ASCII: the same in every caller encoding

    const char* name() const { return reinterpret_cast<const char*>(this + 1); }
    const char* time() const { return name() + name_size + 1; }
    const char* text() const { return time() + time_size + 1; }
    std::string_view name_view() const { return std::string_view(name(), name_size); }
    std::string_view time_view() const { return std::string_view(time(), time_size); }
    std::string_view text_view() const { return std::string_view(text(), text_size); }
    size_t used() const { return name_size + time_size + text_size + 3; }
    size_t block_size() const { return sizeof(Record) + capacity; }
};

// The lengths of an entry's texts, and how long its name and text print escaped; with
// what follows from them for its record.
struct EntrySizes {
    size_t name = 0;
    size_t time = 0;
    size_t text = 0;
    size_t escaped_name = 0;
    size_t escaped_time = 0;
    size_t escaped_text = 0;
    bool ascii = false;  // the name and the text
    uint64_t head = 0;   // the record's: NameHead of the name
    size_t printed = 0;  // how long the record prints (RecordSize)
    size_t bytes() const { return name + time + text + 3; }  // what a record needs for them
};
EntrySizes MeasureEntry(const ErrorEntry& error);
// Sets `head` and `printed` of `sizes`, whose lengths are those of `error`'s texts.
void CompleteSizes(const ErrorEntry& error, EntrySizes& sizes);
// The first 8 bytes of a component's name of `length` bytes, zero past its end (a
// record's `head`); from the caller's text, not from a record's copy just made, whose
// words would wait for its stores.
uint64_t NameHead(const char* name, size_t length);
// Fills `record` (whose block has room for sizes.bytes()) with `error`, of those
// (complete) sizes; its links stay as they are.
void FillRecord(Record& record, const ErrorEntry& error, const EntrySizes& sizes);
// A new record of `error`, unlinked; null when memory runs out.
Record* NewRecord(const ErrorEntry& error);
// Gives a record another time text, showing `made_at`: in its own block when that has
// room, else in a new block (the old one freed). Null, leaving `record` as it was, when
// memory runs out.
Record* RetimeRecord(Record* record, const char* time, int64_t made_at);
// Frees records chained by `next` (what a recording took out).
void FreeRecords(Node* chain);

// The memory of one document's nodes: taken in growing chunks, released all at once.
class Arena {
public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Throws std::bad_alloc.
    void* Allocate(size_t size);
    template <typename T>
    T* New() {
        return new (Allocate(sizeof(T))) T();
    }
    // A copy of `bytes` with a NUL after them; throws std::bad_alloc.
    Text Keep(std::string_view bytes);

private:
    struct Chunk {
        Chunk* next;
    };
    alignas(std::max_align_t) char inline_[512];  // room for the library's frame of a document
    char* at_ = inline_;
    char* end_ = inline_ + sizeof inline_;
    Chunk* chunks_ = nullptr;
    size_t next_size_ = 1024;
};

// A document: its node, its arena, and where its ErrorList is.
class Document {
public:
    Document() = default;
    ~Document();  // frees its records
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Node& root() { return root_; }
    const Node& root() const { return root_; }
    Arena& arena() { return arena_; }

    // The first child element "ErrorList" of the first child element "Message";
    // null when there is none. Found again by FindList after the frame changes.
    Node* list() const { return list_; }
    void FindList();

    // The whole report text's length, and that of the ErrInfo entries of the list (at
    // their nesting), as Measure last set them and the recording keeps them.
    size_t printed = 0;
    size_t errors = 0;
    // The list holds the library's entries alone, at most one of each component: what
    // a document the library made from one entry keeps through every recording (a
    // caller's document or a stack's may hold anything).
    bool one_entry_each = false;

private:
    Node root_{NodeKind::kDocument};
    Node* list_ = nullptr;
    Arena arena_;
};

// Links `child` before `before` (a child of `parent`), or last when that is null.
inline void InsertBefore(Node& parent, Node* before, Node& child) {
    child.parent = &parent;
    child.next = before;
    child.prev = before != nullptr ? before->prev : parent.last;
    if (child.prev != nullptr) {
        child.prev->next = &child;
    } else {
        parent.first = &child;
    }
    if (before != nullptr) {
        before->prev = &child;
    } else {
        parent.last = &child;
    }
}

// Takes `child` out of its parent's children.
inline void Unlink(Node& child) {
    Node& parent = *child.parent;
    if (child.prev != nullptr) {
        child.prev->next = child.next;
    } else {
        parent.first = child.next;
    }
    if (child.next != nullptr) {
        child.next->prev = child.prev;
    } else {
        parent.last = child.prev;
    }
    child.parent = child.prev = child.next = nullptr;
}

// Links `child` as the last child of `parent`.
inline void Append(Node& parent, Node& child) { InsertBefore(parent, nullptr, child); }

// A copy of `document`, sizes included; null when memory runs out (nothing is left behind).
std::unique_ptr<Document> CopyDocument(const Document& document);

// The library's frame: declaration, Message, Business with `bizid` and "FAILURE", and
// an empty ErrorList; throws std::bad_alloc.
void StartDocument(Document& document, std::string_view bizid);
// The library's declaration: version "1.0", encoding "utf-8", standalone empty.
Declaration* NewDeclaration(Arena& arena);

// Sets the printed size of every node of `document`, the document's and its errors';
// false when the text is longer than `cap`.
bool Measure(Document& document, size_t cap = SIZE_MAX);
// How long a record prints as an error of a document (nesting 2); from the escaped
// lengths of its name, time text and text and its code's digits.
size_t RecordSize(const Record& record);
inline size_t RecordSize(size_t escaped_name, size_t code_digits, size_t escaped_time, size_t escaped_text) {
    // '        <ErrInfo ComName="…" ErrCode="…" Time="…">text</ErrInfo>' and the line break
    return 8 + 8 + 10 + escaped_name + 1 + 10 + code_digits + 1 + 7 + escaped_time + 1 + 1 + escaped_text + 10 + 1;
}

// How many characters "%d" writes for `code`.
inline size_t CodeDigits(int code) {
    static constexpr uint32_t kPowers[] = {1u,      10u,      100u,      1000u,      10000u,
                                           100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    const uint32_t magnitude = code < 0 ? 0u - static_cast<uint32_t>(code) : static_cast<uint32_t>(code);
    // From the count of its bits (log10 2 is about 1233 / 4096), one less where that
    // overshoots: no digit by digit division, whose steps wait for each other.
    const uint32_t bits = 32u - static_cast<uint32_t>(__builtin_clz(magnitude | 1u));
    const uint32_t guess = (bits * 1233u) >> 12;
    return (code < 0 ? 1 : 0) + guess + ((magnitude | 1u) >= kPowers[guess] ? 1 : 0);
}

// The length of `bytes` as the printer escapes them.
size_t EscapedLength(std::string_view bytes);

}  // namespace qel

#endif
