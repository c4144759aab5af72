/* A host without a logging library whose records go to QELERROR_LOG_FILE (with
 * QELERROR_LOG=all), as every program started from one environment does:
 *
 *   shared_log_host write N   writes N records (each QelErr_Uninit writes one);
 *   shared_log_host rotate    writes a record, renames the log file aside to its name
 *                             with ".1" as a log rotation does, and writes another. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include "qelerror.h"
#include "support/check.h"

/* Renames the log file aside, by its wide name on Windows. */
static int RenameAside(void) {
#if defined(_WIN32)
    wchar_t from[1024], to[1030];
    DWORD n = GetEnvironmentVariableW(L"QELERROR_LOG_FILE", from, 1024);
    if (n == 0 || n >= 1024) return 0;
    swprintf(to, 1030, L"%ls.1", from);
    if (!MoveFileW(from, to)) {
        fprintf(stderr, "the log file cannot be renamed while the host runs: error %lu\n", GetLastError());
        return 0;
    }
    return 1;
#else
    const char* from = getenv("QELERROR_LOG_FILE");
    char to[1030];
    if (from == NULL) return 0;
    snprintf(to, sizeof to, "%s.1", from);
    return rename(from, to) == 0;
#endif
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "write") == 0 && argc > 2) {
        /* Nothing on standard output: two writers run as a pipeline, and the second
         * may have ended before the first would write to it. */
        int n = atoi(argv[2]);
        for (int i = 0; i < n; ++i) QelErr_Uninit();
        return 0;
    }
    if (strcmp(mode, "rotate") == 0) {
        QelErr_Uninit();
        CHECK(RenameAside());
        QelErr_Uninit();
    } else {
        fprintf(stderr, "usage: shared_log_host write N | rotate\n");
        return 2;
    }
    return CheckSummary();
}
