// The library's life cycle: the process and thread notifications, the thread blocks,
// and the two process-wide objects (the catalogue and the tracker), which this is the
// only unit to know both of: it destroys them at unload, and holds the tracker's locks
// across a fork.
#include "support/immortal.h"
#include "support/library_events.h"
#include "support/qlog.h"
#include "support/platform.h"
#include "qelcomerrmgr.h"
#include "qelerrmgr.h"
#include "start_count.h"
#include "thread_block.h"

namespace qel {

namespace {

// Constant-initialised, so that it holds "no slot" before any load-time code runs.
uint32_t tls_index = platform::kNoSlot;

// Never destroyed by exit handlers (threads may record or look up while the process
// exits); destroyed at unload. The catalogue's is declared in qelerrmgr.h, so that its
// inline Instance() reaches it without a call.
Immortal<CQelComErr> tracker_singleton;

}  // namespace

Immortal<CQelError> catalogue_instance;

CQelComErr& CQelComErr::Instance() { return tracker_singleton.get(); }

namespace {

// What the slot of a thread whose detach notification has run holds: no block. A host
// DLL loaded before the library hears of a thread's end after the library does and may
// still call in; such a call finds no block (6, or -1 from SetBusinessID) and makes none,
// as nothing would free it.
char detached_mark;
void* const kDetached = &detached_mark;

}  // namespace

char* GetTlsData() {
    void* value = platform::SlotGet(tls_index);
    if (value == kDetached) return nullptr;
    if (value != nullptr) return static_cast<char*>(value);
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
    if (block == kDetached) return;
    if (block != nullptr) {
        platform::BlockFree(block);
    } else {
        QLOG_IN_NOTIFICATION(4, "DllMain", "the lpvData is null.");
    }
    if (!platform::kMarksDetachedThreads) return;
    // Whatever the thread still calls after this finds the mark, not a freed block. The
    // slot holds what was passed; a block it holds that was not passed stays the
    // thread's.
    void* held = platform::SlotGet(tls_index);
    if (held == nullptr || held == block) platform::SlotSet(tls_index, kDetached);
}

void* CurrentThreadSlotValue() { return platform::SlotGet(tls_index); }

void OnProcessDetach(bool process_exiting) {
    // At the process's exit other threads may still be inside the library: nothing
    // is released under them, and the process's end reclaims it all.
    if (process_exiting) return;
    if (tls_index != platform::kNoSlot) platform::SlotFree(tls_index);
    tls_index = platform::kNoSlot;
    tracker_singleton.Destroy();
    catalogue_instance.Destroy();
    DestroyStartCount();
    CloseLogFile();
}

void CQelError::MakeAnewInForkChild() {
    CQelError& old = Instance();
    std::string default_language = old.default_lang;
    LoadObserver* observer = old.load_observer;
    bool use_image = old.use_image;
    catalogue_instance.MakeAnew();
    CQelError& made = Instance();
    made.default_lang = std::move(default_language);
    made.load_observer = observer;
    made.use_image = use_image;
}

// A fork copies the tracker's locks as they stand: they are taken before, so that no
// other thread holds one at the copy, and released in both processes after. The start
// count's lock is not taken: a start holds it for long and writes records under it, which
// a host's fork-safe logging library would wait for while it holds its own lock across
// the fork. The child makes the count anew instead, and the catalogue too when another
// thread was inside a start or a release.
// The built-in texts' lock is taken after the tracker's: a start that formats them holds
// it for a few system calls and takes no other lock of the library meanwhile.
void OnForkPrepare() QEL_NO_THREAD_SAFETY_ANALYSIS {
    CQelComErr::Instance().LockForFork();
    platform::SystemMessages::LockForFork();
}
void OnForkParent() QEL_NO_THREAD_SAFETY_ANALYSIS {
    platform::SystemMessages::UnlockAfterFork();
    CQelComErr::Instance().UnlockAfterFork();
}
void OnForkChild() QEL_NO_THREAD_SAFETY_ANALYSIS {
    platform::SystemMessages::UnlockAfterFork();
    CQelComErr::Instance().UnlockAfterFork();
    if (RemakeStartCountInForkChild()) CQelError::MakeAnewInForkChild();
}

}  // namespace qel
