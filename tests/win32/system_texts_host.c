/* Prints the ANSI code page and, in hexadecimal, the built-in module's Chinese texts
 * for a few message ids, one line each, for run_system_texts.cmake to compare across
 * code pages. */
#include <windows.h>

#include <stdio.h>

#include "qelerror.h"

int main(void) {
    static const unsigned kIds[] = {2, 5, 87};
    printf("acp %u\n", GetACP());
    QelErr_Init();
    for (int i = 0; i < 3; ++i) {
        const unsigned char* text = (const unsigned char*)QelErr_GetErrorMessageEx("zh-cn", "system", kIds[i]);
        printf("%u ", kIds[i]);
        for (; *text != 0; ++text) printf("%02x", *text);
        printf("\n");
    }
    QelErr_Uninit();
    return 0;
}
