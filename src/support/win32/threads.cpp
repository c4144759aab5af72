// Thread-local slot, thread blocks, the lock and the library's notifications on Windows.
#include <windows.h>

#include <new>

#include "../library_events.h"
#include "../platform.h"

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

// Every notification reports success, whatever happened inside. At process detach a
// non-null `reserved` means the process is ending (ExitProcess), not FreeLibrary.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: qel::OnProcessAttach(); break;
        case DLL_THREAD_ATTACH: qel::OnThreadAttach(); break;
        case DLL_THREAD_DETACH: qel::OnThreadDetach(qel::CurrentThreadSlotValue()); break;
        case DLL_PROCESS_DETACH: qel::OnProcessDetach(reserved != nullptr); break;
        default: break;
    }
    return TRUE;
}
