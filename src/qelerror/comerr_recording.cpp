// The steps of a recording (CQelComErr::SetComponentError): the entry made before any
// lock, then placed under the business's shard lock, in a copy made outside it while
// others read the document.
#include <cstdint>
#include <memory>
#include <string_view>

#include "support/qlog.h"
#include "support/util.h"
#include "comerr_document.h"
#include "qelcomerrmgr.h"
#include "stored_document.h"

namespace qel {

namespace {

// The calendar time a time text made from `time` shows: 0 when it is empty.
int64_t ShownTime(int64_t time, const char* text) { return text[0] != '\0' ? time : 0; }

// Whether a caller's text is document text as it stands: printable ASCII, tab, line
// feed and carriage return alone, which every caller encoding and the conversion leave
// as they are (nothing in it is what XML cannot carry).
bool IsDocumentText(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        if ((*c < 0x20 && *c != '\t' && *c != '\n' && *c != '\r') || *c >= 0x80) return false;
    }
    return true;
}

}  // namespace

// The entry is converted (what XML cannot carry as U+FFFD) and made before any lock,
// with the time text of the clock's second.
void CQelComErr::PrepareRecording(Recording& recording, const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info) {
    recording.bizid = &bizid;
    PlacedTime& prepared = recording.prepared;
    prepared.clock = clock_();
    time_text_.Text(prepared.clock, prepared.text);
    prepared.shown = ShownTime(prepared.clock, prepared.text);
    if (IsDocumentText(com_name) && IsDocumentText(error_info)) {
        recording.record = NewRecord(ErrorEntry{com_name, error_code, error_info, prepared.text, prepared.shown});
        return;
    }
    ConvBuffer info = CallerToUtf8(error_info);
    ConvBuffer name = CallerToUtf8(com_name);
    recording.record = NewRecord(ErrorEntry{name.c_str(), error_code, info.c_str(), prepared.text, prepared.shown});
}

namespace {

// Entries are in the order their calls took the lock, newest first with times that
// never increase down the list: an entry prepared before the document's newest takes
// that one's time (under the lock, where the document's newest time is). An entry
// whose time is behind the newest's only because the clock was set back meanwhile
// (read again here, in that case alone, it is still behind) keeps its own.
template <typename Recording, typename PlacedTime>
void TakeNewestTime(Recording& recording, const PlacedTime& newest, int64_t (*clock)()) {
    if (recording.record == nullptr || recording.prepared.clock >= newest.clock || clock() < newest.clock) return;
    recording.prepared = newest;
    Record* retimed = RetimeRecord(recording.record, newest.text, newest.shown);
    if (retimed == nullptr) FreeRecords(recording.record);
    recording.record = retimed;
}

// Places the recording's entry in `document`, whose newest entry's time is `newest`.
template <typename Recording, typename PlacedTime>
void PlaceInto(Document& document, PlacedTime& newest, Recording& recording, int64_t (*clock)()) {
    TakeNewestTime(recording, newest, clock);
    recording.result = recording.record != nullptr ? PlaceRecord(document, recording.record, recording.removed)
                                                   : QELERR_NO_MEMORY;
    if (recording.result == QELERR_OK) newest = recording.prepared;
    recording.outcome = recording.result == QELERR_OK ? Recording::Outcome::kPlaced : Recording::Outcome::kInsertFailed;
}

}  // namespace

// Under the shard's lock: a business without errors gets its first document; one
// whose document nobody reads has it changed in place. False, changing nothing, when
// others are reading it.
bool CQelComErr::PlaceInSlot(Stored& slot, Recording& recording) {
    if (slot == nullptr) {
        recording.outcome = Recording::Outcome::kMakeFailed;
        recording.result = QELERR_NO_MEMORY;
        if (recording.record == nullptr) return true;
        // A document holds the identifier as it holds names: converted from the caller's.
        ConvBuffer id = CallerToUtf8(recording.bizid->c_str());
        std::unique_ptr<Document> made;
        recording.result =
            MakeComErrXml(std::string_view(id.c_str(), static_cast<size_t>(id.length())), recording.record, made);
        if (recording.result != QELERR_OK) return true;
        Stored fresh = Store(std::move(made), recording.prepared);
        if (fresh == nullptr) {
            recording.result = QELERR_NO_MEMORY;
            return true;
        }
        slot = std::move(fresh);
        recording.outcome = Recording::Outcome::kPlaced;
        return true;
    }
    if (slot->readers.load(std::memory_order_acquire) != 0) return false;
    PlaceInto(*slot->document, slot->newest, recording, clock_);
    return true;
}

// A document that others are reading is copied, without the lock, and the copy
// changed; the copy takes its place if nothing else did meanwhile, else all again.
void CQelComErr::PlaceRecording(Shard& shard, const BizId& bizid, Recording& recording) {
    for (;;) {
        Stored base;
        {
            platform::LockGuard guard(shard.tracker_lock);
            Stored* slot = Find(shard, bizid);
            if (slot == nullptr) return;  // Outcome::kUnknown
            if (PlaceInSlot(*slot, recording)) return;
            base = *slot;
            base->readers.fetch_add(1, std::memory_order_relaxed);
            shard.reads_in_flight.fetch_add(1, std::memory_order_relaxed);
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
        PlaceInto(*copy->document, copy->newest, recording, clock_);
        if (recording.outcome == Recording::Outcome::kPlaced) {
            recording.replaced = std::move(*slot);
            *slot = std::move(copy);
        }
        return;
    }
}

}  // namespace qel
