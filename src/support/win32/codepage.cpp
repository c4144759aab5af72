// Code-page conversion on Windows.
#include <windows.h>

#include "../platform.h"

namespace qel {
namespace platform {

extern const bool kCallerEncodingChoosable = false;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units");

// Flags 0 keeps invalid bytes from failing the call; with out_units 0 nothing is written and the
// number of units needed is returned.
int MultiByteToWide(CodePage page, const char* src, int src_len, char16_t* out, int out_units) {
    return MultiByteToWideChar(page, 0, src, src_len, reinterpret_cast<wchar_t*>(out), out_units);
}

int WideToMultiByte(CodePage page, const char16_t* src, int src_units, char* out, int out_len) {
    // Both trailing pointers stay null because the call fails for CP_UTF8 otherwise.
    return WideCharToMultiByte(page, 0, reinterpret_cast<const wchar_t*>(src), src_units, out, out_len,
                               nullptr, nullptr);
}

}  // namespace platform
}  // namespace qel
