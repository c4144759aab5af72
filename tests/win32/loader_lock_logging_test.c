/* A record written inside DllMain never loads the logging library: the loader's lock
 * is held there, and LoadLibrary under it can deadlock. This host does not load
 * qlog.dll itself (it lies beside it): the thread-detach record of a thread from
 * before the load goes to standard error without qlog.dll being loaded, and the first
 * record outside DllMain binds it. */
#include <windows.h>

#include <stdio.h>

#include "support/check.h"

static HANDLE release;

static DWORD WINAPI WaitThenEnd(LPVOID unused) {
    (void)unused;
    WaitForSingleObject(release, INFINITE);
    return 0;
}

typedef int(__stdcall* IntOfVoid)(void);
typedef void(__stdcall* VoidOfVoid)(void);

int main(void) {
    release = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE before_load = CreateThread(NULL, 0, WaitThenEnd, NULL, 0, NULL);
    Sleep(50); /* running before the load: it gets only the detach notification */
    CHECK(GetModuleHandleA("qlog.dll") == NULL);
    HMODULE library = LoadLibraryA("qelerror.dll");
    CHECK(library != NULL);
    if (library == NULL) return CheckSummary();
    CHECK(GetModuleHandleA("qlog.dll") == NULL);

    SetEvent(release); /* its detach writes "the lpvData is null." inside DllMain */
    WaitForSingleObject(before_load, INFINITE);
    CloseHandle(before_load);
    CHECK(GetModuleHandleA("qlog.dll") == NULL);

    IntOfVoid init = (IntOfVoid)(void*)GetProcAddress(library, "QelErr_Init");
    VoidOfVoid uninit = (VoidOfVoid)(void*)GetProcAddress(library, "QelErr_Uninit");
    CHECK(init != NULL && uninit != NULL);
    if (init != NULL && uninit != NULL) {
        init(); /* its record, outside DllMain, binds qlog.dll */
        CHECK(GetModuleHandleA("qlog.dll") != NULL);
        uninit();
    }
    FreeLibrary(library);
    return CheckSummary();
}
