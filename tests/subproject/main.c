/* The parent project's own program, linked to the library it built. */
#include <qelerror.h>
#include <stdio.h>

int main(void) {
    printf("default language: %s\n", QelErr_GetDefaultLanguage());
    return 0;
}
