/* A Windows host whose QELERROR_LOG_FILE names a named pipe of its own: the built-in
 * writer must refuse it (a write to a pipe waits for its reader) and write its records
 * to standard error, so that nothing reaches the pipe. */
#include <windows.h>

#include <stdio.h>

#include "qelerror.h"
#include "support/check.h"

int main(void) {
    const char* name = "\\\\.\\pipe\\qelerror-log-file-test";
    HANDLE reader = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 65536, 0, NULL);
    CHECK(reader != INVALID_HANDLE_VALUE);
    if (reader == INVALID_HANDLE_VALUE) return CheckSummary();
    SetEnvironmentVariableA("QELERROR_LOG", "all");
    SetEnvironmentVariableA("QELERROR_LOG_FILE", name);
    QelErr_Uninit(); /* the first record: the writer opens its file */
    QelErr_Uninit();
    DWORD waiting = 0;
    if (PeekNamedPipe(reader, NULL, 0, NULL, &waiting, NULL)) {
        CHECK(waiting == 0);
        if (waiting != 0) fprintf(stderr, "%lu bytes of records reached the pipe\n", (unsigned long)waiting);
    }
    CloseHandle(reader);
    return CheckSummary();
}
