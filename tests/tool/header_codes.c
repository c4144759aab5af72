/* A host of the generated header of codes, compiled as C and as C++: the constants
   have the codes' values and the module's name. */
#include <string.h>

#include "tool_codes.h"

int main(void) {
    unsigned int codes[] = {NET_RESET, NET_LINK_DOWN, NET_TIMEOUT};
    if (codes[0] != 12u || codes[1] != 0x3001u || codes[2] != 0x3002u) return 1;
    return strcmp(NET_MODULE, "net") == 0 ? 0 : 2;
}
