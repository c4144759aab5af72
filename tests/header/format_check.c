/* Compiled by check_format_warning.cmake, as C and as C++: the recording calls'
   arguments are checked against their formats. WRONG_ARGUMENTS picks the calls that
   must warn (one in C, two in C++, which has SetComponentError too). */
#include "qelerror.h"

int main(void) {
#if defined(WRONG_ARGUMENTS)
    int result = QelErr_SetComponentError("A", 1, "%d", "text");
#if defined(__cplusplus)
    result += SetComponentError("A", 1, "%s and %d", 42);
#endif
#else
    int result = QelErr_SetComponentError("A", 1, "%d", 42);
#if defined(__cplusplus)
    result += SetComponentError("A", 1, "%s and %d", "text", 42);
#endif
#endif
    return result;
}
