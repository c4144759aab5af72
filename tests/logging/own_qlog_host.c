/* A host that defines its own qlog_write. The library finds it only when the
 * executable exports it (-rdynamic, or -Wl,--export-dynamic-symbol=qlog_write): built
 * both ways, the exported one receives the start record, the other does not (the
 * library's own writer prints it, with QELERROR_LOG=all). */
#include <stdio.h>

#include "qelerror.h"

static int received = 0;

int qlog_write(int level, const char* module, const char* format, ...) {
    (void)level;
    (void)module;
    (void)format;
    ++received;
    return 0;
}

int main(void) {
    QelErr_Init();
    QelErr_Uninit();
    printf("records received by the host: %d\n", received);
    return 0;
}
