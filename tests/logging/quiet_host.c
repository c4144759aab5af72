/* A host without a logging library: every routine call of a start, a lookup, a
 * recording and the reads, the two-call protocol with a small buffer first, a stack
 * round trip and the release, and a recording whose texts hold line ends. Its standard error is what the fallback writer prints. */
#include <stdio.h>
#include <string.h>

#include "qelerror.h"

int main(void) {
    char id[64] = {0};
    char text[4096];
    int len = 0;
    _COMERRSTACK_ stack;
    QelErr_Init();
    QelErr_GetErrorMessage("good", 1);
    QelErr_CreateBusinessID(id);
    QelErr_SetBusinessID("QUIET-HOST");
    QelErr_SetComponentError("Disk", 1, "full");
    /* A host's texts with line ends: still one line per record. */
    QelErr_SetComponentError("Disk\nFORGED-NAME", 2, "two\r\nFORGED-TEXT");
    QelErr_GetComponentErrorXml(NULL, 0, &len);
    QelErr_GetComponentErrorXml(text, 4, &len);
    QelErr_GetComponentErrorXml(text, (int)sizeof text, &len);
    memset(&stack, 0, sizeof stack);
    QelErr_GetComponentErrorStack(&stack);
    QelErr_SetComponentErrorStack(&stack);
    QelErr_RemoveComponentError();
    QelErr_Uninit();
    printf("done\n");
    return 0;
}
