// The steps of a recording (CQelComErr::SetComponentError): the entry made before any
// lock, then placed under the business's shard lock, in a copy made outside it while
// others read the document.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "support/qlog.h"
#include "support/util.h"
#include "comerr_document.h"
#include "document_printer.h"
#include "qelcomerrmgr.h"
#include "stored_document.h"

namespace qel {

namespace {

// The calendar time a time text made from `time` shows: 0 when it is empty.
int64_t ShownTime(int64_t time, const char* text) { return text[0] != '\0' ? time : 0; }

// What each byte of a caller's text prints as, in bytes: 0 for a byte that is not
// document text as it stands (a control character other than tab, line feed and
// carriage return, a byte past ASCII, the NUL that ends the text).
struct DocumentTextTable {
    unsigned char printed[256] = {};
    constexpr DocumentTextTable() {
        for (int c = 0x01; c < 0x80; ++c) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
            printed[c] = kEscapes.length[c] != 0 ? kEscapes.length[c] : 1;
        }
    }
};
constexpr DocumentTextTable kDocumentText;

// IsDocumentText for a text that does not print as it stands byte for byte, or a long
// one: eight bytes at a time where none is past ASCII or needs an entity. Out of line,
// so that the short text's look keeps to a few registers.
[[gnu::noinline]] bool IsDocumentTextLong(const char* text, size_t length, size_t& escaped) {
    size_t printed = 0;
    auto look = [&printed](char c) {
        const unsigned char bytes = kDocumentText.printed[static_cast<unsigned char>(c)];
        printed += bytes;
        return bytes != 0;
    };
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, text + at, 8);
        if ((word & 0x8080808080808080u) == 0 && !MayNeedEntity(word)) {
            printed += 8;
            continue;
        }
        for (size_t i = 0; i < 8; ++i) {
            if (!look(text[at + i])) return false;
        }
    }
    for (; at < length; ++at) {
        if (!look(text[at])) return false;
    }
    escaped = printed;
    return true;
}

// Whether a caller's text of `length` bytes is document text as it stands: printable
// ASCII, tab, line feed and carriage return alone, which every caller encoding and the
// conversion leave as they are (nothing in it is what XML cannot carry); with how long
// it prints escaped. A short text (most names and texts) that prints as it stands has
// one look at each byte, with no branch on what it is.
inline bool IsDocumentText(const char* text, size_t length, size_t& escaped) {
    constexpr size_t kShort = 16;
    if (length <= kShort) {
        unsigned char escapes_or_refused = 0;
        for (size_t at = 0; at < length; ++at) {
            escapes_or_refused |= kDocumentText.printed[static_cast<unsigned char>(text[at])] ^ 1u;
        }
        if (escapes_or_refused == 0) {
            escaped = length;
            return true;
        }
    }
    return IsDocumentTextLong(text, length, escaped);
}

// IsDocumentText for a component's name, which also gives the name's first 8 bytes
// (NameHead) from the same look at a short one.
inline bool IsDocumentName(const char* name, size_t length, size_t& escaped, uint64_t& head) {
    constexpr size_t kShort = 8;
    if (length <= kShort) {
        unsigned char escapes_or_refused = 0;
        uint64_t bytes = 0;
        for (size_t at = 0; at < length; ++at) {
            const unsigned char c = static_cast<unsigned char>(name[at]);
            escapes_or_refused |= kDocumentText.printed[c] ^ 1u;
            bytes |= uint64_t{c} << (8 * at);
        }
        if (escapes_or_refused == 0) {
            escaped = length;
            head = bytes;
            return true;
        }
    }
    head = NameHead(name, length);
    return IsDocumentTextLong(name, length, escaped);
}

}  // namespace

// The entry is converted (what XML cannot carry as U+FFFD) and measured before any
// lock, with the time text of the clock's second. An entry with texts of up to
// kLocalBytes is made under the lock, in its component's block; a longer one, which
// seldom finds room there, gets a block of its own now.
void CQelComErr::PrepareRecording(Recording& recording, const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info, size_t info_length) {
    recording.bizid = &bizid;
    PlacedTime& prepared = recording.prepared;
    // The platform's clock called directly: no call through the pointer for it.
    prepared.clock = clock_ == &platform::CurrentTime ? platform::CurrentTime() : clock_();
    prepared.length = time_text_.Text(prepared.clock, prepared.text);
    prepared.shown = ShownTime(prepared.clock, prepared.text);
    EntrySizes& sizes = recording.sizes;
    sizes.name = std::strlen(com_name);
    sizes.text = info_length != kLengthUnknown ? info_length : std::strlen(error_info);
    if (IsDocumentName(com_name, sizes.name, sizes.escaped_name, sizes.head) &&
        IsDocumentText(error_info, sizes.text, sizes.escaped_text)) {
        sizes.time = prepared.length;
        // The time text is digits, "-", ":" and a space: none of them is escaped.
        sizes.escaped_time = sizes.time;
        sizes.ascii = true;
        recording.entry = ErrorEntry{com_name, error_code, error_info, prepared.text, prepared.shown};
        sizes.printed = RecordSize(sizes.escaped_name, CodeDigits(error_code), sizes.escaped_time, sizes.escaped_text);
        recording.into_earlier = sizes.bytes() <= Recording::kLocalBytes;
        if (!recording.into_earlier) recording.record = NewRecord(recording.entry);
        return;
    }
    PrepareConverted(recording, com_name, error_code, error_info);
}

// The entry of texts that are not document text as they stand, converted, and kept in
// the recording's own room where they fit. Out of line: the conversions' buffers take
// room on the stack that the common recording has no use for.
void CQelComErr::PrepareConverted(Recording& recording, const char* com_name, int error_code, const char* error_info) {
    PlacedTime& prepared = recording.prepared;
    ConvBuffer info = CallerToUtf8(error_info);
    ConvBuffer name = CallerToUtf8(com_name);
    const ErrorEntry converted{name.c_str(), error_code, info.c_str(), prepared.text, prepared.shown};
    EntrySizes& sizes = recording.sizes;
    sizes = MeasureEntry(converted);
    if (sizes.name + 1 + sizes.text + 1 > Recording::kLocalBytes) {
        recording.record = NewRecord(converted);
        return;
    }
    char* kept_name = recording.local;
    char* kept_info = recording.local + sizes.name + 1;
    std::memcpy(kept_name, converted.com_name, sizes.name + 1);
    std::memcpy(kept_info, converted.error_info, sizes.text + 1);
    recording.entry = ErrorEntry{kept_name, error_code, kept_info, prepared.text, prepared.shown};
    recording.into_earlier = true;
}

namespace {

// Entries are in the order their calls took the lock, newest first with times that
// never increase down the list: an entry prepared before the document's newest takes
// that one's time (under the lock, where the document's newest time is). An entry
// whose time is behind the newest's only because the clock was set back meanwhile
// (read again here, in that case alone, it is still behind) keeps its own.
template <typename Recording, typename PlacedTime>
void TakeNewestTime(Recording& recording, const PlacedTime& newest, int64_t (*clock)()) {
    if (recording.prepared.clock >= newest.clock || clock() < newest.clock) return;
    if (!recording.into_earlier && recording.record == nullptr) return;
    recording.prepared = newest;
    if (recording.into_earlier) {
        // The entry's time is the recording's own copy of it.
        EntrySizes& sizes = recording.sizes;
        recording.entry.made_at = newest.shown;
        sizes.printed = sizes.printed - sizes.escaped_time + newest.length;
        sizes.time = sizes.escaped_time = newest.length;
        return;
    }
    Record* retimed = RetimeRecord(recording.record, newest.text, newest.shown);
    if (retimed == nullptr) FreeRecords(recording.record);
    recording.record = retimed;
}

// Places the recording's entry in `document`, whose newest entry's time is `newest`;
// false, changing nothing, when an entry to make finds no block of its component with
// room and needs a block of its own first.
template <typename Recording, typename PlacedTime>
bool PlaceInto(Document& document, PlacedTime& newest, Recording& recording, int64_t (*clock)()) {
    TakeNewestTime(recording, newest, clock);
    int result = QELERR_NO_MEMORY;
    if (recording.into_earlier) {
        result = PlaceEntry(document, recording.entry, recording.sizes, recording.removed);
    } else if (recording.record != nullptr) {
        result = PlaceRecord(document, recording.record, recording.removed);
    }
    if (result == kRecordNeedsBlock) return false;
    recording.result = result;
    if (result == QELERR_OK) newest = recording.prepared;
    recording.outcome = result == QELERR_OK ? Recording::Outcome::kPlaced : Recording::Outcome::kInsertFailed;
    return true;
}

}  // namespace

// Under the shard's lock: a business without errors gets its first document; one
// whose document nobody reads has it changed in place. kCopy when others are reading
// it, kNeedsBlock when the entry must first have a block of its own; both change
// nothing.
CQelComErr::Step CQelComErr::PlaceInSlot(Stored& slot, Recording& recording) {
    if (slot == nullptr) {
        recording.first_document = true;
        if (recording.into_earlier) return Step::kNeedsBlock;
        recording.outcome = Recording::Outcome::kMakeFailed;
        recording.result = QELERR_NO_MEMORY;
        if (recording.record == nullptr) return Step::kDone;
        // A document holds the identifier as it holds names: converted from the caller's.
        ConvBuffer id = CallerToUtf8(recording.bizid->c_str());
        std::unique_ptr<Document> made;
        recording.result =
            MakeComErrXml(std::string_view(id.c_str(), static_cast<size_t>(id.length())), recording.record, made);
        if (recording.result != QELERR_OK) return Step::kDone;
        Stored fresh = Store(std::move(made), recording.prepared);
        if (fresh == nullptr) {
            recording.result = QELERR_NO_MEMORY;
            return Step::kDone;
        }
        slot = std::move(fresh);
        recording.outcome = Recording::Outcome::kPlaced;
        return Step::kDone;
    }
    recording.first_document = false;
    if (slot->readers.load(std::memory_order_acquire) != 0) {
        return recording.into_earlier ? Step::kNeedsBlock : Step::kCopy;
    }
    return PlaceInto(*slot->document, slot->newest, recording, clock_) ? Step::kDone : Step::kNeedsBlock;
}

// A document that others are reading is copied, without the lock, and the copy
// changed; the copy takes its place if nothing else did meanwhile, else all again. An
// entry that needs a block of its own gets it without the lock, and all again.
void CQelComErr::PlaceRecording(Shard& shard, const BizId& bizid, Recording& recording) {
    for (;;) {
        Stored base;
        {
            platform::LockGuard guard(shard.tracker_lock);
            Stored* slot = Find(shard, bizid);
            if (slot == nullptr) return;  // Outcome::kUnknown
            const Step step = PlaceInSlot(*slot, recording);
            if (step == Step::kDone) return;
            if (step == Step::kCopy) {
                base = *slot;
                base->readers.fetch_add(1, std::memory_order_relaxed);
                shard.reads_in_flight.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (base == nullptr) {
            if (!recording.ToHeap()) {
                recording.result = QELERR_NO_MEMORY;
                recording.outcome = recording.first_document ? Recording::Outcome::kMakeFailed
                                                             : Recording::Outcome::kInsertFailed;
                return;
            }
            continue;
        }
        Stored copy = Store(CopyDocument(*base->document), base->newest);
        shard.reads_in_flight.fetch_sub(1, std::memory_order_release);
        platform::LockGuard guard(shard.tracker_lock);
        // Lowered under the lock: nothing changes the base in place before the check.
        base->readers.fetch_sub(1, std::memory_order_relaxed);
        Stored* slot = Find(shard, bizid);
        if (slot == nullptr) return;
        if (*slot != base) continue;  // replaced or emptied meanwhile: once more
        if (copy == nullptr) {
            recording.result = QELERR_NO_MEMORY;
            recording.outcome = Recording::Outcome::kInsertFailed;
            return;
        }
        PlaceInto(*copy->document, copy->newest, recording, clock_);  // the entry has its own block here
        if (recording.outcome == Recording::Outcome::kPlaced) {
            recording.replaced = std::move(*slot);
            *slot = std::move(copy);
        }
        return;
    }
}

}  // namespace qel
