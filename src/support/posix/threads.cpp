// Thread-local slot, thread blocks, the lock and the load notifications on POSIX.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "../library_events.h"
#include "../platform.h"

namespace qel {
namespace platform {

namespace {

extern "C" void DetachThreadBlock(void* block) { OnThreadDetach(block); }

extern "C" void PrepareFork() { OnForkPrepare(); }
extern "C" void ForkedParent() { OnForkParent(); }
extern "C" void ForkedChild() { OnForkChild(); }

// Tells exit() from dlclose(). exit() runs the exit handlers (atexit, static
// destructors) last registered first, and the loaded objects' fini functions from
// one handler registered when the process started; so a handler registered once the
// process runs comes before the fini function below. dlclose() runs an object's fini
// functions first and its own exit handlers after them. The handler is registered
// at the library's first use, not at its load: a library loaded with the program
// starts before that one handler is registered.
std::atomic<bool> exit_handler_registered{false};
std::atomic<bool> process_exiting{false};
extern "C" void MarkProcessExiting() { process_exiting = true; }

__attribute__((constructor)) void ProcessAttach() {
    OnProcessAttach();
    pthread_atfork(&PrepareFork, &ForkedParent, &ForkedChild);
}

__attribute__((destructor)) void ProcessDetach() { OnProcessDetach(process_exiting); }

}  // namespace

void WatchForProcessExit() {
    // A plain read first: every thread's first call comes here, the write only once.
    if (exit_handler_registered.load(std::memory_order_relaxed)) return;
    if (!exit_handler_registered.exchange(true)) std::atexit(&MarkProcessExiting);
}

uint32_t SlotAlloc() {
    pthread_key_t key;
    int rc = pthread_key_create(&key, &DetachThreadBlock);
    if (rc != 0) {
        errno = rc;
        return kNoSlot;
    }
    return static_cast<uint32_t>(key);
}

// Deleting the key also means no destructor runs for the blocks of threads that
// outlive the library, so nothing calls into unloaded code.
void SlotFree(uint32_t slot) { pthread_key_delete(static_cast<pthread_key_t>(slot)); }

void* SlotGet(uint32_t slot) {
    if (slot == kNoSlot) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

bool SlotSet(uint32_t slot, void* value) {
    if (slot == kNoSlot) {
        errno = EINVAL;
        return false;
    }
    int rc = pthread_setspecific(static_cast<pthread_key_t>(slot), value);
    if (rc != 0) errno = rc;
    return rc == 0;
}

extern const bool kMarksDetachedThreads = false;
void* BlockAlloc(size_t size) { return std::calloc(1, size); }
void BlockFree(void* block) { std::free(block); }
int LastError() { return errno; }

// ---- Lock ------------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= 64, "the lock storage is too small");

// An adaptive mutex spins briefly before it sleeps: the tracker's lock is held for a
// few microseconds, and handing it over by sleep and wake-up cost more than the work.
Lock::Lock() {
    pthread_mutex_t* mutex = new (storage_) pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER);
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP) == 0) {
        pthread_mutex_init(mutex, &attributes);
    }
    pthread_mutexattr_destroy(&attributes);
}
Lock::~Lock() { pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void Lock::Enter() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void Lock::Leave() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

}  // namespace platform
}  // namespace qel
