/* The C++ twin of header_codes.c: the generated header compiles as C++ as well. The constants
   have the codes' values and the module's name. */
#include <cstring>

#include "tool_codes.h"

int main() {
    unsigned int codes[] = {NET_RESET, NET_LINK_DOWN, NET_TIMEOUT};
    if (codes[0] != 12u || codes[1] != 0x3001u || codes[2] != 0x3002u) return 1;
    return std::strcmp(NET_MODULE, "net") == 0 ? 0 : 2;
}
