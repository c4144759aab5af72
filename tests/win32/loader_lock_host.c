/* The library started from a host DLL's DllMain, which holds the loader's lock, while
 * another thread is inside the library and needs that lock:
 *
 *   loader_lock_host record   the other thread writes the process's first record,
 *                             which loads qlog.dll (it lies beside the host, not yet
 *                             loaded);
 *   loader_lock_host start    the other thread starts the library, which finds the
 *                             program's folder.
 *
 * Neither may wait for the loader's lock while it holds what the DllMain thread then
 * waits for: both threads must finish. A watchdog ends the process as failed if they
 * have not after 60 seconds (a deadlock: each waits for the other for ever). */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "support/check.h"

typedef int(__stdcall* IntOfVoid)(void);
typedef void(__stdcall* VoidOfVoid)(void);
typedef const char*(__stdcall* Lookup)(const char*, unsigned);

static HMODULE library;
static HANDLE in_dllmain, going, running;
static int start_mode;

static DWORD WINAPI Watchdog(LPVOID unused) {
    (void)unused;
    SetEvent(running);
    Sleep(60000);
    fprintf(stderr, "deadlock: the threads still wait for each other after 60 s\n");
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3); /* ExitProcess would wait for the loader's lock */
    return 0;
}

/* Found before the loader's lock is taken: GetProcAddress waits for it too. */
static IntOfVoid init;
static VoidOfVoid uninit;
static Lookup message;

static DWORD WINAPI Worker(LPVOID unused) {
    (void)unused;
    SetEvent(running);
    WaitForSingleObject(in_dllmain, INFINITE);
    SetEvent(going);
    if (start_mode) {
        init();
        uninit();
    } else {
        message(NULL, 1); /* a record: "The input parameter @mod_name is null." */
    }
    return 0;
}

int main(int argc, char** argv) {
    start_mode = argc > 1 && strcmp(argv[1], "start") == 0;
    /* Each thread runs before the loader's lock is taken: a thread's start waits for it
     * (its attach notifications). */
    running = CreateEventA(NULL, FALSE, FALSE, NULL);
    CloseHandle(CreateThread(NULL, 0, Watchdog, NULL, 0, NULL));
    WaitForSingleObject(running, INFINITE);
    in_dllmain = CreateEventA(NULL, TRUE, FALSE, "qelerror-test-in-dllmain");
    going = CreateEventA(NULL, TRUE, FALSE, "qelerror-test-worker-going");
    library = LoadLibraryA("qelerror.dll");
    CHECK(library != NULL && in_dllmain != NULL && going != NULL);
    if (library == NULL) return CheckSummary();
    CHECK(GetModuleHandleA("qlog.dll") == NULL);
    init = (IntOfVoid)(void*)GetProcAddress(library, "QelErr_Init");
    uninit = (VoidOfVoid)(void*)GetProcAddress(library, "QelErr_Uninit");
    message = (Lookup)(void*)GetProcAddress(library, "QelErr_GetErrorMessage");
    CHECK(init != NULL && uninit != NULL && message != NULL);
    if (init == NULL || uninit == NULL || message == NULL) return CheckSummary();
    if (start_mode) {
        /* The logging library bound first, so that only the start is raced. */
        message(NULL, 1);
        CHECK(GetModuleHandleA("qlog.dll") != NULL);
    }
    HANDLE worker = CreateThread(NULL, 0, Worker, NULL, 0, NULL);
    WaitForSingleObject(running, INFINITE);
    HMODULE host_dll = LoadLibraryA("start_in_dllmain.dll");
    CHECK(host_dll != NULL);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    CHECK(GetModuleHandleA("qlog.dll") != NULL);
    if (host_dll != NULL) FreeLibrary(host_dll);
    FreeLibrary(library);
    return CheckSummary();
}
