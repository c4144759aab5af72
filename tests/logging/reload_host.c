/* A host that loads and unloads the library in a loop with QELERROR_LOG_FILE set and
 * no logging library: each cycle starts and releases it (two records in the file) and
 * unloads it, which must close the file. At the end the file holds every cycle's
 * records and the host can still open files of its own.
 * Arguments: the library's path, the number of cycles, the log file's path. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE Library;
static Library Load(const char* path) { return LoadLibraryA(path); }
static void* Find(Library library, const char* name) { return (void*)GetProcAddress(library, name); }
static int Unload(Library library) { return FreeLibrary(library) ? 0 : -1; }
/* Whether anything in the process still has the file open: an open that shares the
 * file with no one fails while any other handle to it is open. */
static int StillOpen(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return 0;
}
#else
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
typedef void* Library;
static Library Load(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* Find(Library library, const char* name) { return dlsym(library, name); }
static int Unload(Library library) { return dlclose(library); }
static int StillOpen(const char* path) {
    char wanted[PATH_MAX];
    if (realpath(path, wanted) == NULL) return 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == NULL) return 0;
    int open_files = 0;
    for (struct dirent* entry; (entry = readdir(fds)) != NULL;) {
        char link[300];
        char target[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (strcmp(target, wanted) == 0) ++open_files;
    }
    closedir(fds);
    return open_files > 0;
}
#endif

#include "support/check.h"

typedef int (*InitFunction)(void);
typedef void (*UninitFunction)(void);

static int CountLines(const char* path, const char* text) {
    FILE* file = fopen(path, "r");
    if (file == NULL) return -1;
    char line[4096];
    int count = 0;
    while (fgets(line, sizeof line, file) != NULL) count += strstr(line, text) != NULL;
    fclose(file);
    return count;
}

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int cycles = atoi(argv[2]);
    const char* log = argv[3];
    remove(log);
    int closed_every_time = 1;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        Library library = Load(argv[1]);
        CHECK(library != NULL);
        if (library == NULL) break;
        InitFunction init = (InitFunction)Find(library, "QelErr_Init");
        UninitFunction uninit = (UninitFunction)Find(library, "QelErr_Uninit");
        CHECK(init != NULL && uninit != NULL);
        if (init == NULL || uninit == NULL) break;
        init();
        uninit();
        CHECK(Unload(library) == 0);
        if (StillOpen(log)) {
            fprintf(stderr, "cycle %d: the log file is still open after the unload\n", cycle);
            closed_every_time = 0;
            break;
        }
    }
    CHECK(closed_every_time);
    /* Every cycle's records reached the file, none fell back to standard error. */
    CHECK(CountLines(log, "The qelerror module initialization.") == cycles);
    CHECK(CountLines(log, "The qelerror module release.") == cycles);
    FILE* own = fopen(log, "r");
    CHECK(own != NULL);
    if (own != NULL) fclose(own);
    return CheckSummary();
}
