#include <windows.h>

#include "target.h"

namespace target {

const char kPathSeparator = '\\';
const bool kSortedListing = false;

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string ExecutableDir() {
    char path[MAX_PATH] = {0};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, n);
    return text.substr(0, text.rfind('\\'));
}

std::string SystemMessage(uint32_t id, uint32_t lang_id) {
    char buffer[2048];
    DWORD n = FormatMessageA(0x12FF, nullptr, id, lang_id, buffer, sizeof buffer, nullptr);
    return n == 0 ? std::string() : std::string(buffer, n - 1);
}

}  // namespace target
