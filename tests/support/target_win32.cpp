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

void SetEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

namespace {
struct StackWork {
    void (*work)(void*);
    void* context;
};
DWORD WINAPI RunStackWork(LPVOID argument) {
    StackWork* job = static_cast<StackWork*>(argument);
    job->work(job->context);
    return 0;
}
}  // namespace

bool RunOnStack(size_t stack_bytes, void (*work)(void*), void* context) {
    StackWork job{work, context};
    HANDLE thread = CreateThread(nullptr, stack_bytes, &RunStackWork, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

}  // namespace target
