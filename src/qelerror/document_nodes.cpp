/*
 * Builds, measures, copies and frees the node tree of an error document. Nodes and their strings
 * are cut from the document's arena and go with it, while each record is a separate operator new
 * block holding the struct and its three texts, and has to be freed by itself. A record is made by
 * measuring the entry, allocating for the total, then filling. The document's destructor frees
 * only records directly under the list that FindList last found, so FindList has to run once the
 * frame is linked.
 */
#include "document_nodes.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "support/hash.h"
#include "document_printer.h"

namespace qel {

namespace {

constexpr size_t kAlign = 8;
// The Chunk link sits at the start of this header; a 4-byte pointer alone would leave the nodes
// behind it misaligned.
constexpr size_t kChunkHeader = 16;  // keeps what follows aligned on every target

// The next multiple of kAlign, which must be a power of two for the mask to work: 13 gives 20 & ~7
// = 16, and 16 stays 16.
size_t Rounded(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

// ---- Nodes ------------------------------------------------------------------------------

const Attribute* Node::FindAttribute(std::string_view name) const {
    for (const Attribute* attribute = attributes; attribute != nullptr; attribute = attribute->next) {
        if (attribute->name.view() == name) return attribute;
    }
    return nullptr;
}

Node* Node::FirstChildElement(std::string_view name) const {
    // Looks at direct children only. A record never matches, not even for "ErrInfo", because
    // IsElement also compares the kind; IsErrInfo covers both.
    for (Node* child = first; child != nullptr; child = child->next) {
        if (child->IsElement(name)) return child;
    }
    return nullptr;
}

// ---- Records ----------------------------------------------------------------------------

uint64_t NameHead(const char* name, size_t length) { return name_words::FirstBytes(name, length); }

EntrySizes MeasureEntry(const ErrorEntry& error) {
    EntrySizes sizes;
    sizes.name = std::strlen(error.com_name);
    sizes.time = std::strlen(error.time);
    sizes.text = std::strlen(error.error_info);
    sizes.escaped_name = EscapedLength(std::string_view(error.com_name, sizes.name));
    sizes.escaped_time = EscapedLength(std::string_view(error.time, sizes.time));
    sizes.escaped_text = EscapedLength(std::string_view(error.error_info, sizes.text));
    auto ascii = [](const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0x80) != 0) return false;
        }
        return true;
    };
    // The time text is left out: the flag speaks for the name and the error text alone.
    sizes.ascii = ascii(error.com_name, sizes.name) && ascii(error.error_info, sizes.text);
    // Comes last because the head and the printed length are worked out from the lengths set
    // above.
    CompleteSizes(error, sizes);
    return sizes;
}

void CompleteSizes(const ErrorEntry& error, EntrySizes& sizes) {
    sizes.head = NameHead(error.com_name, sizes.name);
    // The fixed markup takes 58 characters, so a 3-byte name, a 2-digit code, a 19-byte time and a
    // 5-byte text, with nothing to escape, print as 87.
    sizes.printed = RecordSize(sizes.escaped_name, CodeDigits(error.error_code), sizes.escaped_time, sizes.escaped_text);
}

void FillRecord(Record& record, const ErrorEntry& error, const EntrySizes& sizes) {
    record.error_code = error.error_code;
    record.made_at = error.made_at;
    record.name_size = static_cast<uint32_t>(sizes.name);
    record.time_size = static_cast<uint32_t>(sizes.time);
    record.text_size = static_cast<uint32_t>(sizes.text);
    record.ascii = sizes.ascii;
    // The texts start right behind the struct, in the order name(), time() and text() compute.
    // With a 3-byte name and a 19-byte time, the time begins at offset 4 and the error text at 24.
    char* at = reinterpret_cast<char*>(&record + 1);
    std::memcpy(at, error.com_name, sizes.name + 1);
    std::memcpy(at + sizes.name + 1, error.time, sizes.time + 1);
    std::memcpy(at + sizes.name + 1 + sizes.time + 1, error.error_info, sizes.text + 1);
    record.head = sizes.head;
    record.printed = sizes.printed;
}

namespace {

// An unlinked record in a block of its own with room for `bytes` of texts, and a few
// more, so that the component's next error of a like length goes into it too; null
// when memory runs out or the texts are past what a record counts.
Record* AllocateRecord(size_t bytes) {
    // Leaves room for the rounding below, so that the rounded size still fits the 32-bit capacity.
    if (bytes > UINT32_MAX - 32) return nullptr;
    // Up to a multiple of 32: 70 bytes become 96, while 64 stay 64.
    bytes = (bytes + 31) & ~size_t{31};
    void* block = ::operator new(sizeof(Record) + bytes, std::nothrow);
    if (block == nullptr) return nullptr;
    Record* record = new (block) Record();
    record->capacity = static_cast<uint32_t>(bytes);
    return record;
}

}  // namespace

Record* NewRecord(const ErrorEntry& error) {
    const EntrySizes sizes = MeasureEntry(error);
    Record* record = AllocateRecord(sizes.bytes());
    if (record != nullptr) FillRecord(*record, error, sizes);
    return record;
}

namespace {

// Gives a record another time text in its own block; false, changing nothing, when the
// block has no room for it.
bool RetimeInPlace(Record& record, const char* time, int64_t made_at) {
    const size_t length = std::strlen(time);
    // The 3 counts the NULs. With a 3-byte name, a 40-byte text and a capacity of 64, a time of 18
    // bytes just fits and one of 19 does not.
    if (record.name_size + length + record.text_size + 3 > record.capacity) return false;
    char* at = reinterpret_cast<char*>(&record + 1) + record.name_size + 1;
    // The text moves first, to where it goes behind the new time.
    std::memmove(at + length + 1, record.text(), record.text_size + 1);
    std::memcpy(at, time, length + 1);
    // Set only after the move, since text() finds the old text through time_size. The head and the
    // ASCII flag stay valid, as neither depends on the time.
    record.time_size = static_cast<uint32_t>(length);
    record.made_at = made_at;
    record.printed = RecordSize(record);
    return true;
}

}  // namespace

// In place, the record keeps its links. A replacement comes back unlinked and the old block is
// freed without touching its neighbours, so a linked record must be taken out of its list first.
Record* RetimeRecord(Record* record, const char* time, int64_t made_at) {
    if (RetimeInPlace(*record, time, made_at)) return record;
    // The entry borrows the old record's name and text, so the old block can go only after
    // NewRecord has copied them.
    Record* retimed = NewRecord(ErrorEntry{record->name(), record->error_code, record->text(), time, made_at});
    if (retimed == nullptr) return nullptr;
    ::operator delete(record);
    return retimed;
}

void FreeRecords(Node* chain) {
    while (chain != nullptr) {
        Node* next = chain->next;
        // Other kinds are arena memory and must not be deleted here. No destructor call is needed:
        // a record has only plain fields.
        if (chain->kind == NodeKind::kRecord) ::operator delete(chain);
        chain = next;
    }
}

// ---- Arena and document -------------------------------------------------------------------

Arena::~Arena() {
    while (chunks_ != nullptr) {
        Chunk* next = chunks_->next;
        std::free(chunks_);
        chunks_ = next;
    }
}

// Hands out memory by advancing at_, first through the inline buffer, then through chunks. What is
// left of a chunk too short for the request is abandoned.
void* Arena::Allocate(size_t size) {
    size = Rounded(size);
    if (static_cast<size_t>(end_ - at_) < size) {
        // A request above the planned size gets a chunk of exactly its own size: 3000 bytes when
        // 1024 were planned.
        size_t chunk = std::max(next_size_, size);
        void* memory = std::malloc(kChunkHeader + chunk);
        // Thrown before any member changes, so the arena stays usable and still owns its earlier
        // chunks.
        if (memory == nullptr) throw std::bad_alloc();
        Chunk* added = static_cast<Chunk*>(memory);
        added->next = chunks_;
        chunks_ = added;
        at_ = static_cast<char*>(memory) + kChunkHeader;
        end_ = at_ + chunk;
        // Chunks grow 1024, 2048, 4096 and so on, up to 1 MiB.
        next_size_ = std::min<size_t>(2 * next_size_, size_t{1} << 20);
    }
    void* given = at_;
    at_ += size;
    return given;
}

Text Arena::Keep(std::string_view bytes) {
    // An empty Text already points at a static "", so c_str() works without taking arena memory.
    if (bytes.empty()) return Text();
    char* copy = static_cast<char*>(Allocate(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return Text{copy, bytes.size()};
}

Document::~Document() {
    if (list_ == nullptr) return;
    // The list and its siblings are still readable here, because the arena member is destroyed
    // only after this body.
    for (Node* node = list_->first; node != nullptr;) {
        Node* next = node->next;
        if (node->kind == NodeKind::kRecord) ::operator delete(node);
        node = next;
    }
}

void Document::FindList() {
    Node* message = root_.FirstChildElement("Message");
    list_ = message != nullptr ? message->FirstChildElement("ErrorList") : nullptr;
}

Declaration* NewDeclaration(Arena& arena) {
    Declaration* declaration = arena.New<Declaration>();
    // Literals outlive every document, so they are pointed at rather than copied into the arena.
    declaration->value = Text{"1.0", 3};
    declaration->encoding = Text{"utf-8", 5};
    return declaration;
}

// Appends to the root, so it expects an empty document. The printed sizes stay 0 until Measure
// sets them.
void StartDocument(Document& document, std::string_view bizid) {
    Arena& arena = document.arena();
    auto element = [&](Node& parent, const char* name) {
        Node* node = arena.New<Node>();
        node->kind = NodeKind::kElement;
        node->value = Text{name, std::strlen(name)};
        Append(parent, *node);
        return node;
    };
    Append(document.root(), *NewDeclaration(arena));
    Node* message = element(document.root(), "Message");
    Node* business = element(*message, "Business");
    Attribute* id = arena.New<Attribute>();
    Attribute* result = arena.New<Attribute>();
    id->name = Text{"ID", 2};
    // Copied, unlike the literals around it, because the caller's bytes need not outlive the call.
    id->value = arena.Keep(bizid);
    id->next = result;
    result->name = Text{"Result", 6};
    result->value = Text{"FAILURE", 7};
    business->attributes = id;
    element(*message, "ErrorList");
    document.FindList();
}

// ---- Copies ---------------------------------------------------------------------------------

namespace {

// A copy of `from` and what it holds, linked into `parent` as soon as it is made so
// that what was made belongs to the copy when memory runs out; throws std::bad_alloc.
// Recurses once per level: a stored document is at most kMaxXmlNesting deep.
void CopyInto(const Node& from, Node& parent, Arena& arena) {
    Node* copy;
    switch (from.kind) {
        case NodeKind::kRecord: {
            const Record& record = static_cast<const Record&>(from);
            void* block = ::operator new(record.block_size(), std::nothrow);
            if (block == nullptr) throw std::bad_alloc();
            // Takes the whole block, spare room included, so the copied capacity is true of the
            // new block as well.
            std::memcpy(block, static_cast<const void*>(&record), record.block_size());
            copy = static_cast<Record*>(block);
            // The copied links still point into the source tree and must be cleared before
            // linking.
            copy->parent = copy->prev = copy->next = nullptr;
            Append(parent, *copy);
            // The block copy already brought the printed length, and a record has no attributes or
            // children to follow.
            return;
        }
        case NodeKind::kDeclaration: {
            const Declaration& declaration = static_cast<const Declaration&>(from);
            Declaration* made = arena.New<Declaration>();
            made->encoding = arena.Keep(declaration.encoding.view());
            made->standalone = arena.Keep(declaration.standalone.view());
            copy = made;
            break;
        }
        default:
            copy = arena.New<Node>();
            copy->kind = from.kind;
            copy->end_tag = from.end_tag;
    }
    copy->value = arena.Keep(from.value.view());
    copy->printed = from.printed;
    // Points at the link to fill next, which keeps the attributes in order without a special case
    // for the first.
    Attribute** tail = &copy->attributes;
    for (const Attribute* attribute = from.attributes; attribute != nullptr; attribute = attribute->next) {
        Attribute* made = arena.New<Attribute>();
        made->name = arena.Keep(attribute->name.view());
        made->value = arena.Keep(attribute->value.view());
        *tail = made;
        tail = &made->next;
    }
    Append(parent, *copy);
    for (const Node* child = from.first; child != nullptr; child = child->next) CopyInto(*child, *copy, arena);
}

}  // namespace

std::unique_ptr<Document> CopyDocument(const Document& document) {
    std::unique_ptr<Document> copy(new (std::nothrow) Document());
    if (copy == nullptr) return nullptr;
    try {
        // Starts from the root's children, as the new document already has a root of its own.
        for (const Node* child = document.root().first; child != nullptr; child = child->next) {
            CopyInto(*child, copy->root(), copy->arena());
        }
    } catch (const std::bad_alloc&) {
        copy->FindList();  // so that the records copied so far are freed with it
        return nullptr;
    }
    // Searched anew: the source's list pointer would lead into the other document's nodes.
    copy->FindList();
    copy->printed = document.printed;
    copy->errors = document.errors;
    copy->one_entry_each = document.one_entry_each;
    return copy;
}

}  // namespace qel
