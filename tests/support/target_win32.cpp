#include <windows.h>
#include <psapi.h>

#include <cstdlib>
#include <ctime>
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
    // the end of the last one, Chinese texts in GBK (whatever the ANSI code page), the
    // others in the ANSI code page.
    std::wstring text(wide, n);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0) text.resize(text.size() - 2);
    for (std::wstring::size_type at; (at = text.find(L"\r\n")) != std::wstring::npos;) text.replace(at, 2, L" ");
    UINT page = PRIMARYLANGID(lang_id) == LANG_CHINESE ? 936 : CP_ACP;
    int bytes = WideCharToMultiByte(page, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(page, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0], bytes, nullptr, nullptr);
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

void SetTimeZone(const char* tz) {
    // The C runtime's own copy of the environment, which _tzset reads.
    _putenv((std::string("TZ=") + (tz != nullptr ? tz : "")).c_str());
    _tzset();
}

size_t PeakMemoryBytes() {
    // Kernel32's own copy of the call, so that the tests need not link psapi.
    using Counters = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    auto counters = reinterpret_cast<Counters>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
    PROCESS_MEMORY_COUNTERS memory;
    if (counters == nullptr || !counters(GetCurrentProcess(), &memory, sizeof memory)) return 0;
    return memory.PeakWorkingSetSize;
}

namespace {
struct StackWork {
    void (*work)(void*);
    void* context;
};
struct StackJob {
    StackWork work;
    size_t stack_bytes;
};

// The lowest address of the calling thread's stack (its reservation's bottom).
ULONG_PTR StackBottom() {
    using Limits = VOID(WINAPI*)(PULONG_PTR, PULONG_PTR);
    auto limits = reinterpret_cast<Limits>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentThreadStackLimits")));
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    if (limits != nullptr) {
        limits(&low, &high);
        return low;
    }
    MEMORY_BASIC_INFORMATION region;
    VirtualQuery(&region, &region, sizeof region);
    return reinterpret_cast<ULONG_PTR>(region.AllocationBase);
}

__attribute__((noinline)) void RunWork(const StackWork& work) { work.work(work.context); }

// The system gives every thread at least its default stack (Wine: 1 MiB, whatever the
// reservation asked): what lies beyond `stack_bytes` is used up first, a page at a
// time as the stack probe commits it, so that the work has no more than asked for.
DWORD WINAPI RunStackWork(LPVOID argument) {
    StackJob* job = static_cast<StackJob*>(argument);
    char here = 0;
    ULONG_PTR left = reinterpret_cast<ULONG_PTR>(&here) - StackBottom();
    if (left > job->stack_bytes) {
        volatile char* used = static_cast<char*>(__builtin_alloca(left - job->stack_bytes));
        used[0] = 0;
    }
    RunWork(job->work);
    return 0;
}
}  // namespace

bool RunOnStack(size_t stack_bytes, void (*work)(void*), void* context) {
    StackJob job{StackWork{work, context}, stack_bytes};
    HANDLE thread = CreateThread(nullptr, stack_bytes, &RunStackWork, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

const bool kHasLastError = true;
uint32_t LastError() { return GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

bool MakeNoRegularFile(const char*, const std::string&) { return false; }

int RunWithAddressSpaceLeft(size_t, int (*)()) { return -1; }

namespace {

std::wstring WideOf(const std::string& text) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    return wide;
}

// The "\\?\" form of a full path "X:\...": the name is taken as it stands.
std::wstring ExactPath(const std::string& path) { return L"\\\\?\\" + WideOf(path); }

}  // namespace

bool WriteFileOfExactName(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileW(ExactPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

void RemoveFileOfExactName(const std::string& path) { DeleteFileW(ExactPath(path).c_str()); }

void* HoldWithoutSharing(const std::string& path) {
    HANDLE file = CreateFileW(ExactPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

unsigned AnsiCodePage() { return GetACP(); }

void ReleaseHeldFile(void* held) {
    if (held != nullptr) CloseHandle(static_cast<HANDLE>(held));
}

}  // namespace target
