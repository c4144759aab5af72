// The public header in every C++ dialect the build names (C++98 to C++20).
#include "qelerror.hpp"

int header_compiles_as_cxx() {
    _COMERRSTACK_ stack;
    stack.count = 0;
    return stack.count + static_cast<int>(sizeof(_COMERRENTRY_)) + (GetBusinessID() != 0 ? 0 : 1);
}
