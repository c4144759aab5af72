// The tracker's parts that its units share (qelcomerrmgr.cpp, comerr_recording.cpp): a
// stored document with its newest entry's time and its readers, and a recording's
// state from step to step.
#ifndef QELERROR_STORED_DOCUMENT_H
#define QELERROR_STORED_DOCUMENT_H

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include "comerr_document.h"
#include "qelcomerrmgr.h"

namespace qel {

// The time of the newest entry a recording placed in a document: a later recording
// that read the clock before it (and took the lock after it) takes this time instead,
// so that times never increase down the list. Only such a race is evened out: a
// recording whose clock went back (the clock was set back) keeps the time it read.
struct CQelComErr::PlacedTime {
    int64_t clock = INT64_MIN;  // the clock's value; none placed yet
    int64_t shown = 0;          // the calendar time the text shows
    size_t length = 0;          // the text's
    char text[24];  // NUL-padded; zero in a value-initialized PlacedTime()
};

struct CQelComErr::StoredDocument {
    StoredDocument(std::unique_ptr<Document> made, const PlacedTime& placed) : document(std::move(made)), newest(placed) {}
    std::unique_ptr<Document> document;  // changes, with its sizes, under the shard's lock
    PlacedTime newest;                   // likewise
    // Raised under the shard's lock; lowered, in release order, when the read is done.
    // A recording changes the document in place only when it is 0.
    std::atomic<int> readers{0};
};

// A recording's state from its first step to its last. What it took out, and the
// document a copy replaced, go with it, after the lock is released.
// The new entry is made, under the lock, in the block of its component's earlier entry
// (from the caller's texts, or their conversion kept in `local`); a block of its own is
// made, outside the lock, only where there is none with room (a new component, a first
// document, a copy).
struct CQelComErr::Recording {
    static constexpr size_t kLocalBytes = 448;
    Recording() = default;
    ~Recording() {
        if (record != nullptr) FreeRecords(record);
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Makes the entry in a block of its own; false when memory runs out.
    bool ToHeap() {
        if (!into_earlier) return record != nullptr;
        into_earlier = false;
        record = NewRecord(entry);
        return record != nullptr;
    }

    PlacedTime prepared;
    const BizId* bizid = nullptr;
    // The entry, its time `prepared`'s, while it is to be made in its component's block.
    ErrorEntry entry{};
    EntrySizes sizes;
    bool into_earlier = false;
    Record* record = nullptr;  // otherwise: the new entry, until a document takes it; null when memory ran out
    bool first_document = false;
    enum class Outcome { kUnknown, kPlaced, kInsertFailed, kMakeFailed } outcome = Outcome::kUnknown;
    int result = QELERR_OK;
    Removed removed;
    Stored replaced;
    char local[kLocalBytes];  // the converted name and text of an entry to make
};

}  // namespace qel

#endif
