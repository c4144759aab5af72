#include "qelcomerrmgr.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <thread>

#include "support/hash.h"
#include "support/qlog.h"
#include "support/util.h"
#include "comerr_document.h"
#include "document_printer.h"

namespace qel {

namespace {

// The tracker's methods as their records name them.
constexpr char kSetComponentError[] = "CQelComErr::SetComponentError";
constexpr char kSetComponentErrorXml[] = "CQelComErr::SetComponentErrorXml";
constexpr char kGetComponentErrorXml[] = "CQelComErr::GetComponentErrorXml";
constexpr char kSetComponentErrorStack[] = "CQelComErr::SetComponentErrorStack";
constexpr char kGetComponentErrorStack[] = "CQelComErr::GetComponentErrorStack";

// Plain decimal digits, whatever locale the host has set.
void AppendDecimal(std::string& out, int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The calendar time a time text made from `time` shows: 0 when it is empty.
int64_t ShownTime(int64_t time, const char* text) { return text[0] != '\0' ? time : 0; }

// The record of a call for a business the tracker does not know, written after the
// lock is released; the result 7. A macro, so that the record carries the line of the
// method that writes it, as every record does.
#define UnknownBusiness(function) (QLOG(4, (function), "the business id is invalid."), QELERR_UNKNOWN_BUSINESS_ID)

}  // namespace

void CQelComErr::LockForFork() QEL_NO_THREAD_SAFETY_ANALYSIS {
    for (Shard& shard : shards_) shard.tracker_lock.Enter();
    // No read starts without its shard's lock; those under way take no lock of ours
    // until they are done (the calendar's is taken last, below).
    for (Shard& shard : shards_) {
        while (shard.reads_in_flight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    time_text_.LockForFork();
    platform::LockCalendarForFork();
}

void CQelComErr::UnlockAfterFork() QEL_NO_THREAD_SAFETY_ANALYSIS {
    platform::UnlockCalendarAfterFork();
    time_text_.UnlockAfterFork();
    for (Shard& shard : shards_) shard.tracker_lock.Leave();
}

CQelComErr::CQelComErr(int64_t (*clock)()) : clock_(clock) {}

CQelComErr::~CQelComErr() {
    try {
        ClearComponentError();
    } catch (...) {
    }
}

size_t CQelComErr::ShardIndex(std::string_view bizid) {
    uint32_t hash = Fnv1a(bizid);
    return (hash ^ (hash >> 16)) % kShards;
}

CQelComErr::Shard& CQelComErr::ShardOf(const BizId& bizid) { return shards_[ShardIndex(bizid.view())]; }

CQelComErr::Stored* CQelComErr::Find(Shard& shard, const BizId& bizid) {
    auto entry = shard.biz_err_map.find(bizid.view());
    return entry != shard.biz_err_map.end() ? &entry->second : nullptr;
}

// Each method below has one shape: what can be made before is made before the lock of
// the business's shard is taken; under it the business is found and its slot changed;
// documents are printed and read after the release. Documents and entries taken out
// are destroyed after the release too (they are declared before the lock guard), so
// that no caller holds a lock for the destruction of a large document. No record is
// written under a lock: a host's logging library may call the tracker again, or hold
// a lock of its own across a fork() that waits for ours.

// The time of the newest entry a recording placed in a document: a later recording
// that read the clock before it (and took the lock after it) takes this time instead,
// so that times never increase down the list. Only such a race is evened out: a
// recording whose clock went back (the clock was set back) keeps the time it read.
struct CQelComErr::PlacedTime {
    int64_t clock = INT64_MIN;  // the clock's value; none placed yet
    int64_t shown = 0;          // the calendar time the text shows
    char text[24] = {};
};

struct CQelComErr::StoredDocument {
    StoredDocument(std::unique_ptr<Document> made, const PlacedTime& placed) : document(std::move(made)), newest(placed) {}
    std::unique_ptr<Document> document;  // changes, with its sizes, under the shard's lock
    PlacedTime newest;                   // likewise
    // Raised under the shard's lock; lowered, in release order, when the read is done.
    // A recording changes the document in place only when it is 0.
    std::atomic<int> readers{0};
};

CQelComErr::Stored CQelComErr::Store(std::unique_ptr<Document> made, const PlacedTime& newest) {
    if (made == nullptr) return nullptr;
    try {
        return std::make_shared<StoredDocument>(std::move(made), newest);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A reference to a stored document that counts as one of its readers, and as a read
// in flight, while it lives.
class CQelComErr::Snapshot {
public:
    Snapshot() = default;
    // Under the shard's lock.
    Snapshot(const Stored& stored, std::atomic<int>& in_flight) : stored_(stored), in_flight_(&in_flight) {
        if (stored_ == nullptr) return;
        stored_->readers.fetch_add(1, std::memory_order_relaxed);
        in_flight_->fetch_add(1, std::memory_order_relaxed);
    }
    Snapshot(Snapshot&& other) noexcept : stored_(std::move(other.stored_)), in_flight_(other.in_flight_) {}
    ~Snapshot() {
        if (stored_ == nullptr) return;
        // What this reader read happens before a recording that finds no reader.
        stored_->readers.fetch_sub(1, std::memory_order_release);
        in_flight_->fetch_sub(1, std::memory_order_release);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    Snapshot& operator=(Snapshot&&) = delete;

    // Fixed, with its sizes, while it is read.
    const Document* document() const { return stored_ != nullptr ? stored_->document.get() : nullptr; }

private:
    Stored stored_;
    std::atomic<int>* in_flight_ = nullptr;
};

CQelComErr::Snapshot CQelComErr::Read(const BizId& bizid, bool& known) {
    Shard& shard = ShardOf(bizid);
    platform::LockGuard guard(shard.tracker_lock);
    Stored* slot = Find(shard, bizid);
    known = slot != nullptr;
    return known ? Snapshot(*slot, shard.reads_in_flight) : Snapshot();
}

int CQelComErr::SetBusinessID(const BizId& bizid) {
    Shard& shard = ShardOf(bizid);
    std::string key(bizid.view());
    Stored released;
    platform::LockGuard guard(shard.tracker_lock);
    if (Stored* slot = Find(shard, bizid)) {
        released = std::move(*slot);
    } else {
        shard.biz_err_map.emplace(std::move(key), nullptr);  // throws std::bad_alloc, changing nothing
    }
    return QELERR_OK;
}

// A recording's state from its first step to its last. What it took out, and the
// document a copy replaced, go with it, after the lock is released.
struct CQelComErr::Recording {
    Recording() = default;
    ~Recording() { FreeRecords(record); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    PlacedTime prepared;
    const BizId* bizid = nullptr;
    Record* record = nullptr;  // the new entry, until a document takes it; null when memory ran out
    enum class Outcome { kUnknown, kPlaced, kInsertFailed, kMakeFailed } outcome = Outcome::kUnknown;
    int result = QELERR_OK;
    Removed removed;
    Stored replaced;
};

int CQelComErr::SetComponentError(const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info) {
    QLOG_ROUTINE(3, kSetComponentError,
                 "set error message of component, biz_id:%s, com_name:%s, error_code:%d, error_info:%s.",
                 bizid.c_str(), com_name, error_code, error_info);
    Recording recording;
    PrepareRecording(recording, bizid, com_name, error_code, error_info);
    PlaceRecording(ShardOf(bizid), bizid, recording);
    switch (recording.outcome) {
        case Recording::Outcome::kUnknown:
            return UnknownBusiness(kSetComponentError);
        case Recording::Outcome::kInsertFailed:
            QLOG(5, kSetComponentError, "insert component error xml failed, errcode:%d.", recording.result);
            break;
        case Recording::Outcome::kMakeFailed:
            QLOG(5, kSetComponentError, "make component error xml failed.");
            break;
        case Recording::Outcome::kPlaced:
            if (recording.removed.dropped != 0) {
                QLOG(4, kSetComponentError,
                     "the oldest errors of the business were dropped to keep its report within 4 MiB, "
                     "biz_id:%s, dropped:%d.",
                     bizid.c_str(), recording.removed.dropped);
            }
            break;
    }
    return recording.result;
}

// The entry is converted (what XML cannot carry as U+FFFD) and made before any lock,
// with the time text of the clock's second.
void CQelComErr::PrepareRecording(Recording& recording, const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info) {
    ConvBuffer info = CallerToUtf8(error_info);
    ConvBuffer name = CallerToUtf8(com_name);
    recording.bizid = &bizid;
    PlacedTime& prepared = recording.prepared;
    prepared.clock = clock_();
    time_text_.Text(prepared.clock, prepared.text);
    prepared.shown = ShownTime(prepared.clock, prepared.text);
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

int CQelComErr::SetComponentErrorXml(const BizId& bizid, const char* error_msg) {
    QLOG_ROUTINE(3, kSetComponentErrorXml, "set error message of component, biz_id:%s, error_msg:%s.",
                 bizid.c_str(), error_msg);
    // Parsed and checked outside the lock, straight into the document that is stored.
    std::unique_ptr<Document> parsed;
    int result = ParseReportText(error_msg, parsed);
    if (result == QELERR_NO_MEMORY) {
        QLOG(5, kSetComponentErrorXml, "not enough memory.");
        return result;
    }
    bool success = false;
    if (result == QELERR_OK) result = ParseComErr(*parsed, bizid, success);
    if (result != QELERR_OK) {
        QLOG(5, kSetComponentErrorXml, "the param (error_msg) is error.");
        return result;
    }
    Stored stored;
    if (!success) {
        stored = Store(std::move(parsed), PlacedTime());
        if (stored == nullptr) {
            QLOG(5, kSetComponentErrorXml, "not enough memory.");
            return QELERR_NO_MEMORY;
        }
    }
    Shard& shard = ShardOf(bizid);
    Stored replaced;
    {
        platform::LockGuard guard(shard.tracker_lock);
        if (Stored* slot = Find(shard, bizid)) {
            if (!success) {
                replaced = std::move(*slot);
                *slot = std::move(stored);
            }
            return QELERR_OK;
        }
    }
    return UnknownBusiness(kSetComponentErrorXml);
}

int CQelComErr::ParseComErr(const Document& document, const BizId& bizid, bool& success) {
    // A document holds the identifier as it holds names: converted from the caller's.
    ConvBuffer id = CallerToUtf8(bizid.c_str());
    int result = CheckReport(document, std::string_view(id.c_str(), static_cast<size_t>(id.length())), success);
    if (result == QELERR_BUSINESS_ID_MISMATCH) {
        QLOG(5, "CQelComErr::ParseComErr", "the bizid does not match, local bizid:%s.", bizid.c_str());
    }
    return result;
}

int CQelComErr::GetComponentErrorXml(const BizId& bizid, std::string& text) {
    text.clear();
    bool known = false;
    Snapshot snapshot = Read(bizid, known);
    if (!known) return UnknownBusiness(kGetComponentErrorXml);
    if (const Document* document = snapshot.document()) PrintDocument(document->root(), text, document->printed);
    return QELERR_OK;
}

int CQelComErr::SetComponentErrorStack(const BizId& bizid, const _COMERRSTACK_* stack) {
    int count = StackEntryCount(*stack);
    if (count == 0) return QELERR_OK;

    std::string log;
    for (int i = 0; i < count; ++i) {
        const _COMERRENTRY_& entry = stack->entries[i];
        log += "\n\tbusiness_id:";
        log += FieldText(entry.business_id, sizeof entry.business_id);
        log += ", com_name:";
        log += FieldText(entry.com_name, sizeof entry.com_name);
        log += ", timestamp:";
        AppendDecimal(log, entry.timestamp);
        log += ", error_code:";
        AppendDecimal(log, entry.error_code);
        log += ", error_msg:";
        log += FieldText(entry.error_msg, sizeof entry.error_msg);
        log += '.';
    }
    QLOG_ROUTINE(3, kSetComponentErrorStack, "the error stack is: %s", log.c_str());

    if (FieldText(stack->entries[0].business_id, sizeof stack->entries[0].business_id) !=
        bizid.view()) {
        QLOG(5, kSetComponentErrorStack, "the bizid does not match, local bizid:%s.", bizid.c_str());
        return QELERR_BUSINESS_ID_MISMATCH;
    }
    // The new document is built before the lock is taken; under it the documents only
    // change places.
    std::unique_ptr<Document> made;
    int result = StackToXml(*stack, made);
    Stored document;
    if (result == QELERR_OK) {
        document = Store(std::move(made), PlacedTime());
        if (document == nullptr) result = QELERR_NO_MEMORY;
    }
    Shard& shard = ShardOf(bizid);
    Stored replaced;
    bool known = false;
    {
        platform::LockGuard guard(shard.tracker_lock);
        if (Stored* slot = Find(shard, bizid)) {
            known = true;
            if (result == QELERR_OK) {
                replaced = std::move(*slot);
                *slot = std::move(document);
            }
        }
    }
    if (!known) return UnknownBusiness(kSetComponentErrorStack);
    if (result == QELERR_NO_MEMORY) QLOG(5, kSetComponentErrorStack, "not enough memory.");
    return result;
}

int CQelComErr::GetComponentErrorStack(const BizId& bizid, _COMERRSTACK_* stack) {
    bool known = false;
    Snapshot snapshot = Read(bizid, known);
    // XmlToStack zeroes the record first: it is zeroed once on every path.
    if (const Document* document = snapshot.document()) return XmlToStack(*document, *stack);
    std::memset(stack, 0, sizeof *stack);
    return known ? QELERR_OK : UnknownBusiness(kGetComponentErrorStack);
}

int CQelComErr::ResetComponentError(const BizId& bizid) {
    Shard& shard = ShardOf(bizid);
    Stored released;
    platform::LockGuard guard(shard.tracker_lock);
    if (Stored* slot = Find(shard, bizid)) released = std::move(*slot);
    return QELERR_OK;
}

int CQelComErr::RemoveComponentError(const BizId& bizid) {
    Shard& shard = ShardOf(bizid);
    BizErrMap::node_type released;
    platform::LockGuard guard(shard.tracker_lock);
    auto entry = shard.biz_err_map.find(bizid.view());
    if (entry != shard.biz_err_map.end()) released = shard.biz_err_map.extract(entry);
    return QELERR_OK;
}

// One step across all businesses: every shard's lock is taken, in index order, before
// any map is emptied, so that a recording racing with it lands wholly before or after.
int CQelComErr::ClearComponentError() QEL_NO_THREAD_SAFETY_ANALYSIS {
    BizErrMap released[kShards];
    for (Shard& shard : shards_) shard.tracker_lock.Enter();
    for (size_t i = 0; i < kShards; ++i) released[i].swap(shards_[i].biz_err_map);
    for (size_t i = kShards; i-- > 0;) shards_[i].tracker_lock.Leave();
    return QELERR_OK;
}

}  // namespace qel
