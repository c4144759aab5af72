// Thread-local slot, thread blocks, the lock and the library's notifications on Windows.
#include <windows.h>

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
// The TLS index of the threads runtime linked into the DLL (winpthreads), which the
// runtime takes on first use and never frees (cmake/WindowsThreadsRuntime.cmake).
extern "C" DWORD _pthread_tls;
#endif

namespace {

// Gives back the runtime's index at FreeLibrary, so that loading and unloading the DLL
// in a loop costs the process nothing. By then no code of the DLL runs on any thread,
// and the static destructors that follow take no thread-runtime data.
void ReleaseThreadsRuntimeSlot() {
#ifdef QELERROR_THREADS_RUNTIME_SLOT
    if (_pthread_tls != TLS_OUT_OF_INDEXES) TlsFree(_pthread_tls);
#endif
}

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
                ReleaseThreadsRuntimeSlot();
                qel::platform::ForgetExecutablePath();
            }
            break;
        default: break;
    }
    return TRUE;
}
