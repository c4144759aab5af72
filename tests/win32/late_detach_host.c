/* A thread that ends while a host DLL loaded before the library still calls the library
 * from its own thread-detach notification, which comes after the library's: the
 * library has freed the thread's block by then, and such a call must find no block and
 * make none (nothing would free it), answering as for a thread without a business. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "late_detach.h"
#include "support/check.h"

typedef int(__stdcall* IntOfText)(const char*);
typedef const char*(__stdcall* LookupEx)(const char*, const char*, unsigned);

static IntOfText set_business_id;

static DWORD WINAPI BindsThenEnds(LPVOID unused) {
    (void)unused;
    set_business_id("WORKER"); /* the thread gets its block */
    return 0;
}

int main(void) {
    HMODULE late = LoadLibraryA("late_detach.dll"); /* first: told of thread ends last */
    HMODULE library = LoadLibraryA("qelerror.dll");
    CHECK(late != NULL && library != NULL);
    if (late == NULL || library == NULL) return CheckSummary();
    typedef void (*Arm)(const LateDetachCalls*, DWORD, LateDetachResults*);
    Arm arm = (Arm)(void*)GetProcAddress(late, "LateDetachArm");
    LookupEx message = (LookupEx)(void*)GetProcAddress(library, "QelErr_GetErrorMessageEx");
    set_business_id = (IntOfText)(void*)GetProcAddress(library, "QelErr_SetBusinessID");
    LateDetachCalls calls;
    calls.set_component_error =
        (int(__cdecl*)(const char*, int, const char*, ...))(void*)GetProcAddress(library, "QelErr_SetComponentError");
    calls.set_business_id = set_business_id;
    calls.get_business_id = (const char*(__stdcall*)(void))(void*)GetProcAddress(library, "QelErr_GetBusinessID");
    CHECK(arm != NULL && message != NULL && set_business_id != NULL && calls.set_component_error != NULL &&
          calls.get_business_id != NULL);
    if (arm == NULL || message == NULL || set_business_id == NULL) return CheckSummary();
    const char* empty = message("en-us", "no-such-module", 1); /* the library's empty text */

    LateDetachResults results;
    memset(&results, 0, sizeof results);
    DWORD thread_id = 0;
    HANDLE thread = CreateThread(NULL, 0, BindsThenEnds, NULL, CREATE_SUSPENDED, &thread_id);
    CHECK(thread != NULL);
    if (thread == NULL) return CheckSummary();
    arm(&calls, thread_id, &results);
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    CHECK(results.ran);
    CHECK(results.recorded == 6);          /* no business: no block */
    CHECK(results.bound_id == empty);      /* the empty text, not a new block's */
    CHECK(results.bound == -1);            /* the thread's block cannot be had */
    CHECK(results.bound_id_after == empty);
    if (results.bound != -1) fprintf(stderr, "SetBusinessID after the detach gave %d\n", results.bound);
    FreeLibrary(library);
    FreeLibrary(late);
    return CheckSummary();
}
