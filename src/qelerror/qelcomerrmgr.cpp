#include "qelcomerrmgr.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <thread>

#include "support/qlog.h"
#include "support/util.h"
#include "comerr_document.h"
#include "document_printer.h"
#include "stored_document.h"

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

size_t CQelComErr::ShardIndex(std::string_view bizid) { return static_cast<size_t>(BusinessIdHash(bizid) % kShards); }

CQelComErr::Shard& CQelComErr::ShardOf(const BizId& bizid) { return shards_[bizid.hash() % kShards]; }

CQelComErr::Stored* CQelComErr::Find(Shard& shard, const BizId& bizid) {
    return shard.biz_err_map.Find(bizid.key());
}

// Each method below has one shape: what can be made before is made before the lock of
// the business's shard is taken; under it the business is found and its slot changed;
// documents are printed and read after the release. Documents and entries taken out
// are destroyed after the release too (they are declared before the lock guard), so
// that no caller holds a lock for the destruction of a large document. No record is
// written under a lock: a host's logging library may call the tracker again, or hold
// a lock of its own across a fork() that waits for ours.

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
    // Made before the lock; freed after it when the business is known already.
    BizErrMap::Taken business = BizErrMap::Make(bizid.view());
    Stored released;
    platform::LockGuard guard(shard.tracker_lock);
    if (Stored* slot = Find(shard, bizid)) {
        released = std::move(*slot);
    } else {
        shard.biz_err_map.Insert(bizid.key(), std::move(business));  // throws std::bad_alloc, changing nothing
    }
    return QELERR_OK;
}

int CQelComErr::SetComponentError(const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info, size_t info_length) {
    QLOG_ROUTINE(3, kSetComponentError,
                 "set error message of component, biz_id:%s, com_name:%s, error_code:%d, error_info:%s.",
                 bizid.c_str(), com_name, error_code, error_info);
    Recording recording;
    PrepareRecording(recording, bizid, com_name, error_code, error_info, info_length);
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
    BizErrMap::Taken released;
    platform::LockGuard guard(shard.tracker_lock);
    released = shard.biz_err_map.Remove(bizid.key());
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
