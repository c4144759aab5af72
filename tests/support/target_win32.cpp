#include <windows.h>

#include <string>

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
    // The table's own text, in UTF-16 and without formatting: each line of the message
    // ends in "\r\n".
    wchar_t wide[2048];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, lang_id, wide,
                             sizeof wide / sizeof wide[0], nullptr);
    if (n == 0) return std::string();
    // What a catalogue of the system's texts holds: the lines joined by spaces, without
    // the end of the last one, in the ANSI code page.
    std::wstring text(wide, n);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0) text.resize(text.size() - 2);
    for (std::wstring::size_type at; (at = text.find(L"\r\n")) != std::wstring::npos;) text.replace(at, 2, L" ");
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0], bytes, nullptr, nullptr);
    return narrow;
}

std::string Utf8ToGbk(const std::string& utf8) {
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
    int bytes = WideCharToMultiByte(936, 0, wide.c_str(), units, nullptr, 0, nullptr, nullptr);
    std::string gbk(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(936, 0, wide.c_str(), units, &gbk[0], bytes, nullptr, nullptr);
    return gbk;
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

const bool kHasLastError = true;
uint32_t LastError() { return GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

}  // namespace target
