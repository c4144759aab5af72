// Binding of the logging library: qlog.dll, record function by export number 18.
#include <windows.h>

#include "../platform.h"

namespace qel {
namespace platform {

LogFunction FindLogFunction() {
    // Kept loaded for the life of the process: records may come until unload.
    HMODULE library = LoadLibraryA("qlog.dll");
    if (library == nullptr) return nullptr;
    FARPROC record = GetProcAddress(library, MAKEINTRESOURCEA(18));
    if (record == nullptr) {
        FreeLibrary(library);
        return nullptr;
    }
    return reinterpret_cast<LogFunction>(reinterpret_cast<void*>(record));
}

LogFunction FindLoadedLogFunction() {
    // GetModuleHandle and GetProcAddress load nothing: safe under the loader lock.
    HMODULE library = GetModuleHandleA("qlog.dll");
    if (library == nullptr) return nullptr;
    FARPROC record = GetProcAddress(library, MAKEINTRESOURCEA(18));
    return record != nullptr ? reinterpret_cast<LogFunction>(reinterpret_cast<void*>(record)) : nullptr;
}

}  // namespace platform
}  // namespace qel
