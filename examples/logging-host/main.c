/* A host with a logging function of its own: qelerror finds qlog_write in the process
 * and sends its records there instead of printing them itself. On Linux the executable
 * must export the function (CMakeLists.txt links with
 * -Wl,--export-dynamic-symbol=qlog_write; -rdynamic exports everything): a qlog_write
 * the executable does not export is not found, and the library's own writer is used. */
#include <qelerror.h>
#include <stdarg.h>
#include <stdio.h>

static int received = 0;

/* level: 1 a refused description-file name, 3 routine notices, 4 a null lookup
 * argument or an unknown business, 5 an error of a call; a stack record spans lines. */
int qlog_write(int level, const char* module, const char* format, ...) {
    va_list args;
    ++received;
    fprintf(stderr, "host log [%s, level %d] ", module, level);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    return 0;
}

int main(void) {
    QelErr_Init();
    QelErr_GetErrorMessage(NULL, 1); /* a null argument: a level-4 record */
    QelErr_Uninit();
    printf("records received by the host: %d\n", received);
    return 0;
}
