/* A host DLL loaded before qelerror.dll: Windows tells it of a thread's end after the
 * library, and it calls the library from there (late_detach_host arms it). */
#include <windows.h>

#include "late_detach.h"

static LateDetachCalls calls;
static DWORD watched_thread = 0;
static LateDetachResults* results = NULL;

__declspec(dllexport) void LateDetachArm(const LateDetachCalls* with, DWORD thread, LateDetachResults* out) {
    calls = *with;
    watched_thread = thread;
    results = out;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_THREAD_DETACH && results != NULL && GetCurrentThreadId() == watched_thread) {
        results->recorded = calls.set_component_error("Late", 1, "after the detach");
        results->bound_id = calls.get_business_id();
        results->bound = calls.set_business_id("LATE-DETACH");
        results->bound_id_after = calls.get_business_id();
        results->ran = 1;
    }
    return TRUE;
}
