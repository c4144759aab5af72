// Binding of the logging library: qlog.dll, record function by export number 18.
//
// qlog.dll is looked for by full path only, in this order: the folder of the program's
// executable, the folder of the library's own file (qelerror.dll), the system folder.
// Never the current directory or PATH: a folder a host is started in (documents,
// downloads, a share) may hold a planted qlog.dll.
#include <windows.h>

#include "../platform.h"
#include "wide_path.h"

namespace qel {
namespace platform {

namespace {

LogFunction RecordFunction(HMODULE library) {
    FARPROC record = GetProcAddress(library, MAKEINTRESOURCEA(18));
    return record != nullptr ? reinterpret_cast<LogFunction>(reinterpret_cast<void*>(record)) : nullptr;
}

// `folder`\qlog.dll by that path, its own imports looked for beside it; its record
// function, or null. A library without one is let go.
LogFunction LoadFrom(const std::wstring& folder) {
    if (folder.empty()) return nullptr;
    std::wstring path = folder;
    if (path.back() != L'\\') path += L'\\';
    path += L"qlog.dll";
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) return nullptr;
    if (LogFunction record = RecordFunction(library)) return record;
    FreeLibrary(library);
    return nullptr;
}

std::wstring FolderOf(const std::wstring& file) {
    std::wstring::size_type cut = file.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : file.substr(0, cut);
}

}  // namespace

LogFunction FindLogFunction() {
    // The reference LoadLibraryExW takes is kept for the life of the process: records
    // may come until unload.
    std::wstring program;
    if (ExecutableWidePath(program)) {
        if (LogFunction record = LoadFrom(FolderOf(program))) return record;
    }
    HMODULE self = nullptr;
    std::wstring own;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&FindLogFunction), &self) &&
        ModuleWidePath(self, own)) {
        if (LogFunction record = LoadFrom(FolderOf(own))) return record;
    }
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return LoadFrom(std::wstring(system, n));
    return nullptr;
}

LogFunction FindLoadedLogFunction() {
    // A reference of the library's own (GetModuleHandleEx without the flag that leaves
    // the count unchanged; it loads nothing, so it is safe under the loader lock): a host
    // that unloads its logging library later leaves it mapped for the library's records.
    // Kept for the life of the process, as FindLogFunction keeps its own.
    HMODULE library = nullptr;
    if (!GetModuleHandleExW(0, L"qlog.dll", &library)) return nullptr;
    return RecordFunction(library);
}

}  // namespace platform
}  // namespace qel
