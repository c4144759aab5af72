/* A host DLL that starts the library from its DllMain (at its process attach), with the
 * loader's lock held, while another thread of the host is inside the library: once that
 * thread has signalled "qelerror-test-worker-going", it waits a little, so that the
 * other thread is deep in its call, then starts the library. */
#include <windows.h>

typedef int(__stdcall* IntOfVoid)(void);
typedef void(__stdcall* VoidOfVoid)(void);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    HANDLE in_dllmain = OpenEventA(EVENT_MODIFY_STATE, FALSE, "qelerror-test-in-dllmain");
    HANDLE going = OpenEventA(SYNCHRONIZE, FALSE, "qelerror-test-worker-going");
    HMODULE library = GetModuleHandleA("qelerror.dll");
    if (in_dllmain == NULL || going == NULL || library == NULL) return TRUE;
    SetEvent(in_dllmain);
    WaitForSingleObject(going, INFINITE);
    Sleep(300);
    IntOfVoid init = (IntOfVoid)(void*)GetProcAddress(library, "QelErr_Init");
    VoidOfVoid uninit = (VoidOfVoid)(void*)GetProcAddress(library, "QelErr_Uninit");
    if (init != NULL && uninit != NULL) {
        init();
        uninit();
    }
    CloseHandle(in_dllmain);
    CloseHandle(going);
    return TRUE;
}
