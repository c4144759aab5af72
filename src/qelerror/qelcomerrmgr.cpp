#include "qelcomerrmgr.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <thread>

#include "support/hash.h"
#include "support/immortal.h"
#include "support/library_events.h"
#include "support/qlog.h"
#include "support/util.h"
#include "comerr_document.h"
#include "document_printer.h"
#include "export_alias.h"
#include "export_boundary.h"
#include "qelerrmgr.h"
#include "start_count.h"

namespace qel {

namespace {

// Constant-initialised, so that it holds "no slot" before any load-time code runs.
uint32_t tls_index = platform::kNoSlot;

// Never destroyed by exit handlers (threads may record while the process exits);
// destroyed at unload.
Immortal<CQelComErr> tracker_singleton;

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

// ---- Thread blocks and notifications ----------------------------------------------

char* GetTlsData() {
    if (void* block = platform::SlotGet(tls_index)) return static_cast<char*>(block);
    platform::WatchForProcessExit();
    void* block = platform::BlockAlloc(kThreadBlockSize);
    if (block == nullptr) {
        QLOG(4, "GetTlsData", "failed to LocalAlloc, errcode: %d.", platform::LastError());
        return nullptr;
    }
    if (!platform::SlotSet(tls_index, block)) {
        int error = platform::LastError();
        platform::BlockFree(block);
        QLOG(4, "GetTlsData", "failed to TlsSetValue, errcode: %d.", error);
        return nullptr;
    }
    return static_cast<char*>(block);
}

void OnProcessAttach() {
    BindLoadedLogSink();
    tls_index = platform::SlotAlloc();
    if (tls_index == platform::kNoSlot) {
        QLOG_IN_NOTIFICATION(4, "DllMain", "failed to TlsAlloc, errcode: %d.", platform::LastError());
    }
}

void OnThreadAttach() {
    platform::WatchForProcessExit();
    void* block = platform::BlockAlloc(kThreadBlockSize);
    if (block == nullptr) {
        QLOG_IN_NOTIFICATION(4, "DllMain", "failed to LocalAlloc, errcode: %d.", platform::LastError());
    }
    if (!platform::SlotSet(tls_index, block)) {
        int error = platform::LastError();
        if (block != nullptr) platform::BlockFree(block);
        QLOG_IN_NOTIFICATION(4, "DllMain", "failed to TlsSetValue, errcode: %d.", error);
    }
}

void OnThreadDetach(void* block) {
    if (block != nullptr) {
        // Whatever the thread still calls after this finds no block, not a freed one.
        platform::SlotSet(tls_index, nullptr);
        platform::BlockFree(block);
    } else {
        QLOG_IN_NOTIFICATION(4, "DllMain", "the lpvData is null.");
    }
}

void* CurrentThreadSlotValue() { return platform::SlotGet(tls_index); }

void OnProcessDetach(bool process_exiting) {
    // At the process's exit other threads may still be inside the library: nothing
    // is released under them, and the process's end reclaims it all.
    if (process_exiting) return;
    if (tls_index != platform::kNoSlot) platform::SlotFree(tls_index);
    tls_index = platform::kNoSlot;
    tracker_singleton.Destroy();
    CQelError::DestroyInstance();
    DestroyStartCount();
    CloseLogFile();
}

// A fork copies the lock as it stands: it is taken before, so that no other thread
// holds it at the copy, and released in both processes after.
void OnForkPrepare() QEL_NO_THREAD_SAFETY_ANALYSIS { CQelComErr::Instance().LockForFork(); }
void OnForkParent() QEL_NO_THREAD_SAFETY_ANALYSIS { CQelComErr::Instance().UnlockAfterFork(); }
void OnForkChild() QEL_NO_THREAD_SAFETY_ANALYSIS { CQelComErr::Instance().UnlockAfterFork(); }

// ---- The tracker ---------------------------------------------------------------------

CQelComErr& CQelComErr::Instance() { return tracker_singleton.get(); }

void CQelComErr::LockForFork() QEL_NO_THREAD_SAFETY_ANALYSIS {
    for (Shard& shard : shards_) shard.tracker_lock.Enter();
    // No read starts without its shard's lock; those under way take no lock of ours
    // until they are done (the calendar's is taken last, below).
    for (Shard& shard : shards_) {
        while (shard.reads_in_flight.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    time_writer.Enter();
    platform::LockCalendarForFork();
}

void CQelComErr::UnlockAfterFork() QEL_NO_THREAD_SAFETY_ANALYSIS {
    platform::UnlockCalendarAfterFork();
    time_writer.Leave();
    for (Shard& shard : shards_) shard.tracker_lock.Leave();
}

CQelComErr::CQelComErr() = default;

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

CQelComErr::Document* CQelComErr::Find(Shard& shard, const BizId& bizid) {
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

struct CQelComErr::StoredDocument {
    StoredDocument(std::unique_ptr<TiXmlDocument> made, const DocumentSize& measured)
        : document(std::move(made)), size(measured) {}
    std::unique_ptr<TiXmlDocument> document;
    DocumentSize size;  // changes with the document, under the shard's lock
    // Raised under the shard's lock; lowered, in release order, when the read is done.
    // A recording changes the document in place only when it is 0.
    std::atomic<int> readers{0};
};

CQelComErr::Document CQelComErr::Store(std::unique_ptr<TiXmlDocument> made, const DocumentSize& size) {
    if (made == nullptr) return nullptr;
    try {
        return std::make_shared<StoredDocument>(std::move(made), size);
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
    Snapshot(const Document& stored, std::atomic<int>& in_flight) : stored_(stored), in_flight_(&in_flight) {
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

    const TiXmlDocument* document() const { return stored_ != nullptr ? stored_->document.get() : nullptr; }
    // How long the document prints; fixed while it is read.
    size_t printed() const { return stored_ != nullptr ? stored_->size.printed : 0; }

private:
    Document stored_;
    std::atomic<int>* in_flight_ = nullptr;
};

CQelComErr::Snapshot CQelComErr::Read(const BizId& bizid, bool& known) {
    Shard& shard = ShardOf(bizid);
    platform::LockGuard guard(shard.tracker_lock);
    Document* slot = Find(shard, bizid);
    known = slot != nullptr;
    return known ? Snapshot(*slot, shard.reads_in_flight) : Snapshot();
}

int CQelComErr::SetBusinessID(const BizId& bizid) {
    Shard& shard = ShardOf(bizid);
    std::string key(bizid.view());
    Document released;
    platform::LockGuard guard(shard.tracker_lock);
    if (Document* slot = Find(shard, bizid)) {
        released = std::move(*slot);
    } else {
        shard.biz_err_map.emplace(std::move(key), nullptr);  // throws std::bad_alloc, changing nothing
    }
    return QELERR_OK;
}

int CQelComErr::SetComponentError(const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info) {
    QLOG(3, kSetComponentError,
         "set error message of component, biz_id:%s, com_name:%s, error_code:%d, error_info:%s.",
         bizid.c_str(), com_name, error_code, error_info);
    // The entry is converted and built before the lock.
    ConvBuffer info = CallerToUtf8(error_info);
    ConvBuffer name = CallerToUtf8(com_name);
    int64_t prepared_at = platform::CurrentTime();
    char time[24];
    CurrentTimeText(prepared_at, time);
    std::unique_ptr<TiXmlElement> entry =
        PrepareErrInfo(ErrorEntry{name.c_str(), error_code, info.c_str(), time, ShownTime(prepared_at, time)});
    size_t entry_size = entry != nullptr ? ErrInfoSize(*entry) : 0;
    TiXmlElement removed("removed");
    Shard& shard = ShardOf(bizid);
    // Entries are in the order their calls took the lock, newest first with times
    // that never increase down the list: the clock is read again under it.
    auto retime = [&] {
        int64_t now = platform::CurrentTime();
        if (entry != nullptr && now != prepared_at) {
            prepared_at = now;
            CurrentTimeText(now, time);
            if (!RetimeErrInfo(*entry, time, ShownTime(now, time))) entry.reset();
            if (entry != nullptr) entry_size = ErrInfoSize(*entry);
        }
    };
    enum class Outcome { kUnknown, kPlaced, kInsertFailed, kMakeFailed } outcome = Outcome::kUnknown;
    int result = QELERR_OK;
    Document replaced;
    std::unique_ptr<TiXmlDocument> made;  // a first document that could not be stored
    for (;;) {
        // A document that others are reading is copied, without the lock, and the copy
        // changed; the copy takes its place if nothing else did meanwhile.
        Document base;
        {
            platform::LockGuard guard(shard.tracker_lock);
            Document* slot = Find(shard, bizid);
            if (slot == nullptr) {
                outcome = Outcome::kUnknown;
                break;
            }
            retime();
            if (*slot == nullptr) {
                // An error that alone would print longer than a report text may be.
                if (entry != nullptr && entry_size > kMaxComponentXmlBytes) {
                    outcome = Outcome::kMakeFailed;
                    result = QELERR_INVALID_ARGUMENT;
                    break;
                }
                made = entry != nullptr ? MakeComErrXml(bizid.c_str(), entry) : nullptr;
                DocumentSize size;
                if (made != nullptr && !MeasureDocument(*made, size)) {
                    outcome = Outcome::kMakeFailed;
                    result = QELERR_INVALID_ARGUMENT;
                    break;
                }
                Document fresh = Store(std::move(made), size);
                if (fresh == nullptr) {
                    outcome = Outcome::kMakeFailed;
                    result = QELERR_NO_MEMORY;
                    break;
                }
                *slot = std::move(fresh);
                outcome = Outcome::kPlaced;
                break;
            }
            if ((*slot)->readers.load(std::memory_order_acquire) == 0) {
                result = entry != nullptr
                             ? PlaceErrInfoWithin(*(*slot)->document, (*slot)->size, entry, entry_size, removed)
                             : QELERR_NO_MEMORY;
                outcome = result == QELERR_OK ? Outcome::kPlaced : Outcome::kInsertFailed;
                break;
            }
            base = *slot;
            base->readers.fetch_add(1, std::memory_order_relaxed);
            shard.reads_in_flight.fetch_add(1, std::memory_order_relaxed);
        }
        Document copy = Store(CopyDocument(*base->document), base->size);
        shard.reads_in_flight.fetch_sub(1, std::memory_order_release);
        platform::LockGuard guard(shard.tracker_lock);
        // Lowered under the lock: nothing changes the base in place before the check.
        base->readers.fetch_sub(1, std::memory_order_relaxed);
        Document* slot = Find(shard, bizid);
        if (slot == nullptr) {
            outcome = Outcome::kUnknown;
            break;
        }
        if (*slot != base) continue;  // replaced or emptied meanwhile: once more
        retime();
        result = entry != nullptr && copy != nullptr
                     ? PlaceErrInfoWithin(*copy->document, copy->size, entry, entry_size, removed)
                     : QELERR_NO_MEMORY;
        if (result == QELERR_OK) {
            replaced = std::move(*slot);
            *slot = std::move(copy);
            outcome = Outcome::kPlaced;
        } else {
            outcome = Outcome::kInsertFailed;
        }
        break;
    }
    switch (outcome) {
        case Outcome::kUnknown:
            return UnknownBusiness(kSetComponentError);
        case Outcome::kInsertFailed:
            QLOG(5, kSetComponentError, "insert component error xml failed, errcode:%d.", result);
            break;
        case Outcome::kMakeFailed:
            QLOG(5, kSetComponentError, "make component error xml failed.");
            break;
        case Outcome::kPlaced:
            break;
    }
    return result;
}

int CQelComErr::SetComponentErrorXml(const BizId& bizid, const char* error_msg) {
    QLOG(3, kSetComponentErrorXml, "set error message of component, biz_id:%s, error_msg:%s.", bizid.c_str(),
         error_msg);
    // Parsed and checked outside the lock, straight into the document that is stored.
    std::unique_ptr<TiXmlDocument> parsed;
    DocumentSize size;
    int result = ParseReportText(error_msg, parsed, size);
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
    Document stored;
    if (!success) {
        stored = Store(std::move(parsed), size);
        if (stored == nullptr) {
            QLOG(5, kSetComponentErrorXml, "not enough memory.");
            return QELERR_NO_MEMORY;
        }
    }
    Shard& shard = ShardOf(bizid);
    Document replaced;
    {
        platform::LockGuard guard(shard.tracker_lock);
        if (Document* slot = Find(shard, bizid)) {
            if (!success) {
                replaced = std::move(*slot);
                *slot = std::move(stored);
            }
            return QELERR_OK;
        }
    }
    return UnknownBusiness(kSetComponentErrorXml);
}

int CQelComErr::ParseComErr(const TiXmlDocument& document, const BizId& bizid, bool& success) {
    int result = CheckReport(document, bizid.view(), success);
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
    if (const TiXmlDocument* document = snapshot.document()) {
        PrintDocument(*document, text, snapshot.printed());
    }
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
    QLOG(3, kSetComponentErrorStack, "the error stack is: %s", log.c_str());

    if (FieldText(stack->entries[0].business_id, sizeof stack->entries[0].business_id) !=
        bizid.view()) {
        QLOG(5, kSetComponentErrorStack, "the bizid does not match, local bizid:%s.", bizid.c_str());
        return QELERR_BUSINESS_ID_MISMATCH;
    }
    // The new document is built before the lock is taken; under it the documents only
    // change places.
    std::unique_ptr<TiXmlDocument> made(new (std::nothrow) TiXmlDocument());
    bool allocated = made != nullptr;
    int result = allocated ? StackToXml(*stack, *made) : QELERR_NO_MEMORY;
    Document document;
    DocumentSize size;
    if (result == QELERR_OK) {
        MeasureDocument(*made, size);  // ten short errors at most: always within the limit
        document = Store(std::move(made), size);
        if (document == nullptr) {
            allocated = false;
            result = QELERR_NO_MEMORY;
        }
    }
    Shard& shard = ShardOf(bizid);
    Document replaced;
    bool known = false;
    {
        platform::LockGuard guard(shard.tracker_lock);
        if (Document* slot = Find(shard, bizid)) {
            known = true;
            if (result == QELERR_OK) {
                replaced = std::move(*slot);
                *slot = std::move(document);
            }
        }
    }
    if (!known) return UnknownBusiness(kSetComponentErrorStack);
    if (!allocated) QLOG(5, kSetComponentErrorStack, "not enough memory.");
    return result;
}

int CQelComErr::GetComponentErrorStack(const BizId& bizid, _COMERRSTACK_* stack) {
    std::memset(stack, 0, sizeof *stack);
    bool known = false;
    Snapshot snapshot = Read(bizid, known);
    if (!known) return UnknownBusiness(kGetComponentErrorStack);
    const TiXmlDocument* document = snapshot.document();
    return document != nullptr ? XmlToStack(*document, *stack) : QELERR_OK;
}

int CQelComErr::ResetComponentError(const BizId& bizid) {
    Shard& shard = ShardOf(bizid);
    Document released;
    platform::LockGuard guard(shard.tracker_lock);
    if (Document* slot = Find(shard, bizid)) released = std::move(*slot);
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

// The current time as document text. Recordings come many per second: the text is
// made once per second, since the local-time conversion is costly and takes the C
// library's own time-zone lock. Readers take no lock (no thread-local storage either:
// a DLL's would outlive FreeLibrary in threads still running): they copy the text and
// check that the sequence count did not move meanwhile; a writer makes the count odd
// while it changes the text.
void CQelComErr::CurrentTimeText(int64_t now, char (&text)[24]) {
    for (;;) {
        uint32_t before = time_sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;  // a writer is at it
        if (shown_time.load(std::memory_order_relaxed) != now) break;
        uint64_t words[3];
        for (int i = 0; i < 3; ++i) words[i] = shown_time_text[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (time_sequence.load(std::memory_order_relaxed) != before) continue;
        std::memcpy(text, words, sizeof text);
        return;
    }
    std::memset(text, 0, sizeof text);
    std::string made = TimeToStr(now);
    std::memcpy(text, made.c_str(), std::min(made.size(), sizeof text - 1));
    uint64_t words[3];
    std::memcpy(words, text, sizeof words);
    platform::LockGuard guard(time_writer);
    uint32_t sequence = time_sequence.load(std::memory_order_relaxed);
    time_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    shown_time.store(now, std::memory_order_relaxed);
    for (int i = 0; i < 3; ++i) shown_time_text[i].store(words[i], std::memory_order_relaxed);
    time_sequence.store(sequence + 2, std::memory_order_release);
}

}  // namespace qel

// ---- Exports ------------------------------------------------------------------------------
//
// Each export obtains the calling thread's identifier first (6 when there is none),
// then checks its arguments, then asks the tracker, all inside AtBoundary: a failure
// to obtain memory becomes 2 and nothing thrown reaches the caller.

using qel::AtBoundary;
using qel::BizId;
using qel::CQelComErr;
using qel::GetTlsData;

namespace {

const char* BoundId(char* block) { return block != nullptr && block[0] != '\0' ? block : nullptr; }

// When a recording's format is expanded: the C++ form checks first, so that on a
// thread without business or without a name the format and its values are never
// touched; the C form expands first.
enum class Expansion { kAfterChecks, kBeforeChecks };

// A recording from a format and its values: the checks in their order, the thread's
// identifier (6), then the component's name (1); the text cut to 1023 bytes and
// recorded literally (a "%" in the expansion stays as it is).
int RecordFormatted(const char* com_name, int error_code, const char* format, va_list args, Expansion when) {
    char text[1024] = {0};
    auto expand = [&] {
        if (format != nullptr) qel::platform::FormatTruncated(text, sizeof text, format, args);
    };
    if (when == Expansion::kBeforeChecks) expand();
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
    if (com_name == nullptr) {
        QLOG(5, "SetComponentError", "the param (com_name) is null, bizid:%s.", bound);
        return QELERR_INVALID_ARGUMENT;
    }
    if (when == Expansion::kAfterChecks) expand();
    return CQelComErr::Instance().SetComponentError(BizId(bound), com_name, error_code, text);
}

}  // namespace

QELERR_API int CreateBusinessID(char* const biz_id) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        if (biz_id == nullptr) {
            QLOG(5, "CreateBusinessID", "the param (biz_id) is null.");
            return QELERR_INVALID_ARGUMENT;
        }
        std::memset(biz_id, 0, 4);
        qel::platform::Guid guid;
        if (!qel::platform::NewGuid(guid)) {
            QLOG(5, "CreateBusinessID", "create business id failed.");
            return QELERR_PLATFORM_FAILURE;
        }
        std::snprintf(biz_id, 33, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X",
                      static_cast<unsigned>(guid.data1), guid.data2, guid.data3, guid.data4[0],
                      guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                      guid.data4[6], guid.data4[7]);
        return QELERR_OK;
    });
}

QELERR_API std::string CreateBusinessID() {
    return AtBoundary(std::string(), [] {
        char buffer[64] = {0};
        CreateBusinessID(buffer);
        return std::string(buffer);
    });
}

QELERR_API int SetBusinessID(const char* biz_id, bool create) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        char* block = GetTlsData();
        if (block == nullptr) return QELERR_PLATFORM_FAILURE;
        if (biz_id == nullptr) {
            std::memset(block, 0, qel::kThreadBlockSize);
            return QELERR_OK;
        }
        size_t n = strnlen(biz_id, qel::kThreadBlockSize);
        if (n == 0 || n >= qel::kThreadBlockSize) {
            std::memset(block, 0, qel::kThreadBlockSize);
            return QELERR_INVALID_ARGUMENT;
        }
        // The business is entered before the thread is bound, so that a failure to
        // obtain memory (2) leaves both the thread's binding and the map as they were.
        if (create) {
            int result = CQelComErr::Instance().SetBusinessID(BizId(biz_id));
            if (result != QELERR_OK) return result;
        }
        std::memcpy(block, biz_id, n + 1);
        return QELERR_OK;
    });
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetBusinessID(void) {
    return AtBoundary(qel::kEmptyText, [] {
        const char* block = GetTlsData();
        return block != nullptr ? block : qel::kEmptyText;
    });
}

QELERR_API int SetComponentError(const char* com_name, int error_code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = AtBoundary(QELERR_NO_MEMORY, [&] {
        return RecordFormatted(com_name, error_code, format, args, Expansion::kAfterChecks);
    });
    va_end(args);
    return result;
}

extern "C" QELERR_API int QelErr_SetComponentError(const char* com_name, int error_code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = AtBoundary(QELERR_NO_MEMORY, [&] {
        return RecordFormatted(com_name, error_code, format, args, Expansion::kBeforeChecks);
    });
    va_end(args);
    return result;
}

QELERR_API int SetComponentErrorXml(const char* error_msg) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (error_msg == nullptr) {
            QLOG(5, "SetComponentErrorXml", "the param (error_msg) is null, bizid:%s.", bound);
            return QELERR_INVALID_ARGUMENT;
        }
        return CQelComErr::Instance().SetComponentErrorXml(BizId(bound), error_msg);
    });
}

QELERR_API int SetComponentErrorStack(_COMERRSTACK_* stack) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (stack == nullptr) return QELERR_INVALID_ARGUMENT;
        return CQelComErr::Instance().SetComponentErrorStack(BizId(bound), stack);
    });
}

QELERR_API int GetComponentErrorStack(_COMERRSTACK_* stack) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (stack == nullptr) return QELERR_INVALID_ARGUMENT;
        return CQelComErr::Instance().GetComponentErrorStack(BizId(bound), stack);
    });
}

QELERR_API int GetComponentErrorXml(char* buff, int buff_len, int* len) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (len == nullptr) {
            QLOG(5, "GetComponentErrorXml", "the param (len) is null, bizid:%s.", bound);
            return QELERR_INVALID_ARGUMENT;
        }
        std::string text;
        int result = CQelComErr::Instance().GetComponentErrorXml(BizId(bound), text);
        if (result != QELERR_OK) return result;
        if (text.size() >= static_cast<size_t>(INT32_MAX)) return QELERR_NO_MEMORY;
        int needed = static_cast<int>(text.size()) + 1;
        *len = needed;
        if (buff == nullptr ? buff_len == 0 : buff_len >= needed) {
            if (buff != nullptr) std::memcpy(buff, text.c_str(), static_cast<size_t>(needed));
            return QELERR_OK;
        }
        // The address is shown as the 8 hexadecimal digits of its low 32 bits.
        QLOG(5, "GetComponentErrorXml", "the buffer small, bizid:%s, buff:%08x, buff_len:%d, len:%d.", bound,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(buff)), buff_len, needed);
        return QELERR_BUFFER_TOO_SMALL;
    });
}

QELERR_API std::string GetComponentErrorXml() {
    return AtBoundary(std::string(), [] {
        std::string text;
        if (const char* bound = BoundId(GetTlsData())) {
            CQelComErr::Instance().GetComponentErrorXml(BizId(bound), text);
        }
        return text;
    });
}

QELERR_API int ResetComponentError() {
    return AtBoundary(QELERR_NO_MEMORY, [] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_OK;
        return CQelComErr::Instance().ResetComponentError(BizId(bound));
    });
}

QELERR_API int RemoveComponentError() {
    return AtBoundary(QELERR_NO_MEMORY, [] {
        char* block = GetTlsData();
        if (BoundId(block) == nullptr) return QELERR_OK;
        CQelComErr::Instance().RemoveComponentError(BizId(block));
        std::memset(block, 0, qel::kThreadBlockSize);
        return QELERR_OK;
    });
}

extern "C" QELERR_API int QELERR_CALL QelErr_ClearComponentError(void) {
    return AtBoundary(QELERR_NO_MEMORY, [] {
        // Without a block there is nothing to unbind; the businesses are cleared all the same.
        if (char* block = GetTlsData()) std::memset(block, 0, qel::kThreadBlockSize);
        return CQelComErr::Instance().ClearComponentError();
    });
}

// The undecorated forms.
extern "C" QELERR_API int QELERR_CALL QelErr_CreateBusinessID(char* biz_id) { return CreateBusinessID(biz_id); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetBusinessID(const char* biz_id) { return SetBusinessID(biz_id, true); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetAsynBusinessID(const char* biz_id) { return SetBusinessID(biz_id, false); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetComponentErrorXml(const char* error_msg) { return SetComponentErrorXml(error_msg); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetComponentErrorStack(_COMERRSTACK_* stack) { return SetComponentErrorStack(stack); }
extern "C" QELERR_API int QELERR_CALL QelErr_GetComponentErrorStack(_COMERRSTACK_* stack) { return GetComponentErrorStack(stack); }
extern "C" QELERR_API int QELERR_CALL QelErr_GetComponentErrorXml(char* buff, int buff_len, int* len) { return GetComponentErrorXml(buff, buff_len, len); }
extern "C" QELERR_API int QELERR_CALL QelErr_ResetComponentError(void) { return ResetComponentError(); }
extern "C" QELERR_API int QELERR_CALL QelErr_RemoveComponentError(void) { return RemoveComponentError(); }

// One function under two names each (on Windows the export list does the same).
QEL_EXPORT_ALIAS(const char* GetBusinessID(), QelErr_GetBusinessID)
QEL_EXPORT_ALIAS(int ClearComponentError(), QelErr_ClearComponentError)
