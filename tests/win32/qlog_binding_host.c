/* Where the library finds its logging library, qlog.dll, and that it keeps it. The
 * host lies in a folder without qlog.dll ("bare"); beside that folder, "lib" holds the
 * library and qlog.dll, and "planted" holds a qlog.dll as a download or a share might.
 *
 *   qlog_binding_host planted   run in "planted": a record loads no qlog.dll (the
 *                               current directory is never looked in)
 *   qlog_binding_host own       the library loaded from "lib": its record loads the
 *                               qlog.dll beside it
 *   qlog_binding_host unload    the host loads qlog.dll itself, then the library, and
 *                               unloads qlog.dll: the library keeps it for its records */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "qlog_capture.h" /* the records' layout only: nothing is imported */
#include "support/check.h"

typedef int(__stdcall* IntOfVoid)(void);
typedef void(__stdcall* VoidOfVoid)(void);
typedef int (*Take)(QlogCaptured* out, int max);

static char base[MAX_PATH]; /* the folder that holds "bare", "lib" and "planted" */

static void FindBase(void) {
    GetModuleFileNameA(NULL, base, MAX_PATH);
    for (int cuts = 0; cuts < 2; ++cuts) {
        char* cut = strrchr(base, '\\');
        if (cut != NULL) *cut = '\0';
    }
}

static HMODULE LoadFromFolder(const char* folder, const char* name) {
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s\\%s\\%s", base, folder, name);
    return LoadLibraryA(path);
}

/* A record of the library: QelErr_Init writes one, and so does QelErr_Uninit. */
static int WriteRecords(HMODULE library) {
    IntOfVoid init = (IntOfVoid)(void*)GetProcAddress(library, "QelErr_Init");
    VoidOfVoid uninit = (VoidOfVoid)(void*)GetProcAddress(library, "QelErr_Uninit");
    if (init == NULL || uninit == NULL) return 0;
    init();
    uninit();
    return 1;
}

/* Whether the qlog.dll in the process is the one in `folder`. */
static int QlogFrom(const char* folder) {
    HMODULE qlog = GetModuleHandleA("qlog.dll");
    char path[MAX_PATH] = {0};
    char expected[MAX_PATH];
    if (qlog == NULL || GetModuleFileNameA(qlog, path, MAX_PATH) == 0) return 0;
    snprintf(expected, sizeof expected, "%s\\%s\\qlog.dll", base, folder);
    return _stricmp(path, expected) == 0;
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    FindBase();
    if (strcmp(mode, "planted") == 0) {
        HMODULE library = LoadLibraryA("qelerror.dll");
        CHECK(library != NULL);
        if (library == NULL) return CheckSummary();
        CHECK(WriteRecords(library));
        CHECK(GetModuleHandleA("qlog.dll") == NULL);
        if (GetModuleHandleA("qlog.dll") != NULL) fprintf(stderr, "the current directory's qlog.dll was loaded\n");
        FreeLibrary(library);
    } else if (strcmp(mode, "own") == 0) {
        HMODULE library = LoadFromFolder("lib", "qelerror.dll");
        CHECK(library != NULL);
        if (library == NULL) return CheckSummary();
        CHECK(WriteRecords(library));
        CHECK(QlogFrom("lib"));
        FreeLibrary(library);
    } else if (strcmp(mode, "unload") == 0) {
        HMODULE qlog = LoadFromFolder("lib", "qlog.dll");
        CHECK(qlog != NULL);
        HMODULE library = LoadLibraryA("qelerror.dll");
        CHECK(library != NULL);
        if (qlog == NULL || library == NULL) return CheckSummary();
        FreeLibrary(qlog); /* the host's own reference */
        CHECK(GetModuleHandleA("qlog.dll") != NULL);
        CHECK(WriteRecords(library)); /* into the qlog.dll the library still holds */
        qlog = GetModuleHandleA("qlog.dll");
        Take take = qlog != NULL ? (Take)(void*)GetProcAddress(qlog, MAKEINTRESOURCEA(19)) : NULL;
        CHECK(take != NULL);
        if (take != NULL) {
            static QlogCaptured records[8];
            CHECK(take(records, 8) == 2);
        }
        FreeLibrary(library);
    } else {
        fprintf(stderr, "usage: qlog_binding_host planted|own|unload\n");
        return 2;
    }
    return CheckSummary();
}
