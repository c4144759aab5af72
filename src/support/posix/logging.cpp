// Binding of the logging library: a qlog_write in the process, else libqlog.so.
#include <dlfcn.h>

#include "../platform.h"

namespace qel {
namespace platform {

LogFunction FindLogFunction() {
    if (void* own = dlsym(RTLD_DEFAULT, "qlog_write")) return reinterpret_cast<LogFunction>(own);
    // Kept loaded for the life of the process: records may come until unload.
    if (void* library = dlopen("libqlog.so", RTLD_NOW | RTLD_LOCAL)) {
        if (void* found = dlsym(library, "qlog_write")) return reinterpret_cast<LogFunction>(found);
        dlclose(library);
    }
    return nullptr;
}

LogFunction FindLoadedLogFunction() {
    if (void* own = dlsym(RTLD_DEFAULT, "qlog_write")) return reinterpret_cast<LogFunction>(own);
    // Already loaded, or nothing: RTLD_NOLOAD loads nothing (the reference it takes is
    // kept, as FindLogFunction keeps its own).
    if (void* library = dlopen("libqlog.so", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        if (void* found = dlsym(library, "qlog_write")) return reinterpret_cast<LogFunction>(found);
        dlclose(library);
    }
    return nullptr;
}

}  // namespace platform
}  // namespace qel
