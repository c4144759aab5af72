/* The public header as strict C99, and a plain-C host calling the library. */
#include "qelerror.h"
#include "support/check.h"

#include <stdio.h>
#include <string.h>


/* Walks a C host through the library's life: start, look up messages, create and bind a business,
   record an error, read it as text and as a stack, remove it, stop. */
int main(void) {
    char id[33];
    _COMERRSTACK_ stack;
    const char* msg = NULL;
    const char* sug = NULL;
    int len = 0;

    /* Ten entries of 336 bytes make 3360, and 8 bytes remain for the rest. */
    CHECK(sizeof(_COMERRSTACK_) == 3368);
    CHECK(sizeof(_COMERRENTRY_) == 336);
    QelErr_Init();
    CHECK(strcmp(QelErr_GetErrorMessageEx("en-us", "system", 99999), "") == 0);
    CHECK(QelErr_GetErrorInfo("en-us", "none", 1, &msg, &sug) == 0);
    CHECK(QelErr_CreateBusinessID(id) == QELERR_OK);
    CHECK(strlen(id) == 32);
    CHECK(QelErr_SetBusinessID(id) == QELERR_OK);
    CHECK(QelErr_SetComponentError("C-host", -3, "%s %d", "plain C", 99) == QELERR_OK);
    /* A null buffer only asks for the length, which counts the terminator. */
    CHECK(QelErr_GetComponentErrorXml(NULL, 0, &len) == QELERR_OK && len > 1);
    CHECK(QelErr_GetComponentErrorStack(&stack) == QELERR_OK);
    CHECK(stack.count == 1 && stack.entries[0].error_code == -3);
    CHECK(strcmp(stack.entries[0].error_msg, "plain C 99") == 0);
    CHECK(QelErr_RemoveComponentError() == QELERR_OK);
    CHECK(QelErr_GetComponentErrorStack(&stack) == QELERR_NO_BUSINESS_ID);
    QelErr_Uninit();

    return CheckSummary();
}
