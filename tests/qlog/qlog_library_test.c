/* A host with no record function of its own: the library binds libqlog.so. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "qelerror.h"
#include "qlog_capture.h"

int main(void) {
    QelErr_Uninit(); /* writes one record */
    void* library = dlopen("libqlog.so", RTLD_NOW | RTLD_NOLOAD);
    if (library == NULL) {
        printf("0 passed, 1 failed\nlibqlog.so was not loaded by the library\n");
        return 1;
    }
    int (*take)(QlogCaptured*, int) = (int (*)(QlogCaptured*, int))dlsym(library, "qlog_capture_take");
    QlogCaptured record;
    int n = take != NULL ? take(&record, 1) : 0;
    int ok = n == 1 && record.level == 3 && strcmp(record.function, "QelErr_Uninit") == 0 &&
             strstr(record.text, "The qelerror module release.") != NULL;
    printf("%d passed, %d failed\n", ok, !ok);
    return ok ? 0 : 1;
}
