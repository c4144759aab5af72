/* A C host of qelerror, built against the installed package through pkg-config:
 * the catalogue (start, look up, stop) and one business (bind, record, read, remove). */
#include <qelerror.h>

#include <stdio.h>
#include <stdlib.h>

int main(void) {
    char id[33];
    int len = 0;
    char* text;
    _COMERRSTACK_ stack;
    int i;

    printf("description files loaded: %d\n", QelErr_Init());
    printf("net 0x1004: %s\n", QelErr_GetErrorMessage("net", 0x1004));
    printf("system 2 (en-us): %s\n", QelErr_GetErrorMessageEx("en-us", "system", 2));

    if (QelErr_CreateBusinessID(id) != QELERR_OK || QelErr_SetBusinessID(id) != QELERR_OK) return 1;
    QelErr_SetComponentError("Reader", 5, "cannot open %s", "input.dat");
    QelErr_SetComponentError("Writer", -2, "disk full after %d records", 1200);

    /* The report text: ask for the size, then copy. */
    if (QelErr_GetComponentErrorXml(NULL, 0, &len) == QELERR_OK) {
        text = (char*)malloc((size_t)len);
        if (text != NULL && QelErr_GetComponentErrorXml(text, len, &len) == QELERR_OK) printf("%s", text);
        free(text);
    }
    if (QelErr_GetComponentErrorStack(&stack) == QELERR_OK) {
        for (i = 0; i < stack.count; ++i) {
            printf("%d: %s %d %s\n", i, stack.entries[i].com_name, stack.entries[i].error_code,
                   stack.entries[i].error_msg);
        }
    }
    QelErr_RemoveComponentError();
    QelErr_Uninit();
    return stack.count == 2 ? 0 : 1;
}
