/* Starts the library from the folder beside it and prints how many files it loaded. */
#include <qelerror.h>
#include <stdio.h>

int main(void) {
    printf("description files loaded: %d\n", QelErr_Init());
    QelErr_Uninit();
    return 0;
}
