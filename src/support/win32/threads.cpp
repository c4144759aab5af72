// Thread-local slot, thread blocks, the lock and the library's notifications on Windows.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "../library_events.h"
#include "../platform.h"
#include "wide_path.h"

namespace qel {
namespace platform {

static_assert(TLS_OUT_OF_INDEXES == kNoSlot, "the value for no slot");

uint32_t SlotAlloc() { return TlsAlloc(); }
void SlotFree(uint32_t slot) { TlsFree(slot); }
void* SlotGet(uint32_t slot) { return TlsGetValue(slot); }
bool SlotSet(uint32_t slot, void* value) { return TlsSetValue(slot, value) != FALSE; }
extern const bool kMarksDetachedThreads = true;
void* BlockAlloc(size_t size) { return LocalAlloc(LPTR, size); }
void BlockFree(void* block) { LocalFree(block); }
int LastError() { return static_cast<int>(GetLastError()); }
// DllMain is told by Windows whether the process is ending.
void WatchForProcessExit() {}

static_assert(sizeof(CRITICAL_SECTION) <= 64, "the lock storage is too small");

Lock::Lock() { InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
Lock::~Lock() { DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void Lock::Enter() { EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }
void Lock::Leave() { LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_)); }

}  // namespace platform
}  // namespace qel

#ifdef QELERROR_THREADS_RUNTIME_SLOT
#include <pthread.h>

// What the threads runtime linked into the DLL (winpthreads) takes on first use and
// never gives back (cmake/WindowsThreadsRuntime.cmake): its TLS index, the record of
// each thread that used it (freed by its thread-detach callback), the lock of its keys
// and the table of the keys' destructors.
extern "C" DWORD _pthread_tls;
extern "C" BOOL WINAPI __dyn_tls_pthread(HANDLE, DWORD, LPVOID);
extern "C" pthread_rwlock_t _pthread_key_lock;
extern "C" void (**_pthread_key_dest)(void*);
#endif

// The C++ runtime's own: its reserve for exceptions thrown when memory has run out.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// Set at the process detach of a FreeLibrary (not of the process's exit).
bool unloading = false;

// Gives back at FreeLibrary what the runtimes took, so that loading and unloading the
// DLL in a loop costs the process nothing: the C++ runtime's reserve for exceptions,
// and the threads runtime's record of the unloading thread, the lock of its keys, their
// destructors' table and its TLS index. By then no code of the DLL runs on any thread.
// Run as the last of the DLL's static destructors, after everything that could still
// use the threads runtime (the destructors use its keys).
struct GiveBackAtUnload {
    ~GiveBackAtUnload() {
        if (!unloading) return;
        __gnu_cxx::__freeres();
#ifdef QELERROR_THREADS_RUNTIME_SLOT
        __dyn_tls_pthread(nullptr, DLL_THREAD_DETACH, nullptr);
        pthread_rwlock_destroy(&_pthread_key_lock);
        free(reinterpret_cast<void*>(_pthread_key_dest));
        _pthread_key_dest = nullptr;
        if (_pthread_tls != TLS_OUT_OF_INDEXES) TlsFree(_pthread_tls);
        _pthread_tls = TLS_OUT_OF_INDEXES;
#endif
    }
};
// Made first, destroyed last.
__attribute__((init_priority(101))) GiveBackAtUnload give_back_at_unload;

}  // namespace

// Every notification reports success, whatever happened inside. At process detach a
// non-null `reserved` means the process is ending (ExitProcess), not FreeLibrary.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            qel::platform::RememberExecutablePath();
            qel::OnProcessAttach();
            break;
        case DLL_THREAD_ATTACH: qel::OnThreadAttach(); break;
        case DLL_THREAD_DETACH: qel::OnThreadDetach(qel::CurrentThreadSlotValue()); break;
        case DLL_PROCESS_DETACH:
            qel::OnProcessDetach(reserved != nullptr);
            if (reserved == nullptr) {
                unloading = true;
                qel::platform::ForgetExecutablePath();
            }
            break;
        default: break;
    }
    return TRUE;
}
