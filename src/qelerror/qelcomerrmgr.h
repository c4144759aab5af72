// CQelComErr: component error tracking. Tables from business identifier to the
// business's XML document (comerr_document.h), spread over shards by the identifier's
// hash, each shard with its own lock.
#ifndef QELERROR_QELCOMERRMGR_H
#define QELERROR_QELCOMERRMGR_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qelerror.h"
#include "support/platform.h"
#include "support/thread_annotations.h"
#include "business_table.h"
#include "comerr_document.h"
#include "thread_block.h"
#include "time_text_cache.h"

namespace qel {

class CQelComErr {
public:
    // `clock` gives the current calendar time (platform::CurrentTime; a test's own).
    explicit CQelComErr(int64_t (*clock)() = platform::CurrentTime);
    ~CQelComErr();
    CQelComErr(const CQelComErr&) = delete;
    CQelComErr& operator=(const CQelComErr&) = delete;

    static CQelComErr& Instance();

    int SetBusinessID(const BizId& bizid);
    // `info_length`: `error_info`'s length where the caller knows it (kLengthUnknown: not).
    static constexpr size_t kLengthUnknown = SIZE_MAX;
    int SetComponentError(const BizId& bizid, const char* com_name, int error_code, const char* error_info,
                          size_t info_length = kLengthUnknown);
    int SetComponentErrorXml(const BizId& bizid, const char* error_msg);
    int GetComponentErrorXml(const BizId& bizid, std::string& text);
    int SetComponentErrorStack(const BizId& bizid, const _COMERRSTACK_* stack);
    int GetComponentErrorStack(const BizId& bizid, _COMERRSTACK_* stack);
    int ResetComponentError(const BizId& bizid);
    int RemoveComponentError(const BizId& bizid);
    int ClearComponentError();

    // Around fork(): every lock is taken before and released in parent and child.
    void LockForFork();
    void UnlockAfterFork();

    // Checks a caller's document for `bizid`: QELERR_OK, QELERR_BAD_DOCUMENT or
    // QELERR_BUSINESS_ID_MISMATCH; `success` tells a report of Result "SUCCESS".
    static int ParseComErr(const Document& document, const BizId& bizid, bool& success);

    // The index of the shard that holds business `bizid` (for tests that need two
    // businesses of one shard).
    static size_t ShardIndex(std::string_view bizid);

private:
    // A business's document. Calls that print or read it do so after the lock is
    // released, on a reference of their own (so that a large report does not hold up
    // the other businesses of its shard); while any does, a recording changes a copy
    // and puts that in its place.
    struct PlacedTime;
    struct StoredDocument;
    using Stored = std::shared_ptr<StoredDocument>;
    using BizErrMap = BusinessTable<Stored>;

    // The business's document as it stands, for reading after the lock is released;
    // null when the business has none. `known` tells whether the business is known.
    class Snapshot;
    Snapshot Read(const BizId& bizid, bool& known);
    // A document to store; null when memory runs out.
    static Stored Store(std::unique_ptr<Document> made, const PlacedTime& newest);


    // One part of the businesses: each call takes the one lock of its business's
    // shard, and Clear takes all of them in index order (the only place that holds
    // more than one). A line of its own, so that shards' locks do not share one.
    struct alignas(64) Shard {
        platform::Lock tracker_lock;
        BizErrMap biz_err_map QEL_GUARDED_BY(tracker_lock);
        // Documents of the shard being printed, read or copied after its lock was
        // released; each is counted under the lock. A fork waits, holding every
        // shard's lock, until none is: the child then inherits no reading half done,
        // and no thread inside the allocator for one (the sanitizers' allocators are
        // not fork-safe).
        std::atomic<int> reads_in_flight{0};
    };
    // As many as leave a thread that holds them all (Clear, and fork with the three
    // other locks it takes) well within the 64 held locks that ThreadSanitizer's
    // deadlock detector follows, room for a host's own locks included: two threads
    // whose businesses share a shard take turns at its lock, and the fewer shards, the
    // likelier that is (8 businesses of random identifiers share a shard six times in
    // ten among 32 shards, about five times in ten among 48).
    static constexpr size_t kShards = 48;

    Shard& ShardOf(const BizId& bizid);
    // The document slot of a known business (holding null while it has no errors), or
    // null for an unknown one.
    static Stored* Find(Shard& shard, const BizId& bizid) QEL_REQUIRES(shard.tracker_lock);

    // The steps of a recording (SetComponentError): the entry made before any lock,
    // placed under the business's shard lock (in a copy made outside it when others
    // are reading the document), and what the placing gave.
    struct Recording;
    void PrepareRecording(Recording& recording, const BizId& bizid, const char* com_name, int error_code,
                          const char* error_info, size_t info_length);
    [[gnu::noinline]] void PrepareConverted(Recording& recording, const char* com_name, int error_code,
                                            const char* error_info);
    void PlaceRecording(Shard& shard, const BizId& bizid, Recording& recording);
    enum class Step { kDone, kCopy, kNeedsBlock };
    Step PlaceInSlot(Stored& slot, Recording& recording);

    Shard shards_[kShards];
    int64_t (*const clock_)();
    TimeTextCache time_text_;
};

}  // namespace qel

#endif
