// A host that unloads the library while threads that used it are still alive, lets
// those threads end, then loads it again and uses it.
#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "support/check.h"

namespace {

struct Library {
    void* handle = nullptr;
    decltype(&QelErr_CreateBusinessID) create = nullptr;
    decltype(&QelErr_SetBusinessID) bind = nullptr;
    decltype(&QelErr_SetComponentError) record = nullptr;
    decltype(&QelErr_GetComponentErrorXml) report = nullptr;

    bool Load(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        create = reinterpret_cast<decltype(create)>(dlsym(handle, "QelErr_CreateBusinessID"));
        bind = reinterpret_cast<decltype(bind)>(dlsym(handle, "QelErr_SetBusinessID"));
        record = reinterpret_cast<decltype(record)>(dlsym(handle, "QelErr_SetComponentError"));
        report = reinterpret_cast<decltype(report)>(dlsym(handle, "QelErr_GetComponentErrorXml"));
        return create != nullptr && bind != nullptr && record != nullptr && report != nullptr;
    }
    // Binds the calling thread to a new business, records `text` and reads it back.
    bool Use(const char* text) {
        char id[64] = {0};
        int len = 0;
        return create(id) == 0 && bind(id) == 0 && record("Component", 1, "%s", text) == 0 &&
               report(nullptr, 0, &len) == 0 && len > 1;
    }
};

}  // namespace

// The threads of the first round convert a GBK text, which gives them thread-local
// converters with destructors in the library: the C library keeps it loaded until
// they end. Those of the second record plain ASCII: the library is unloaded under
// them. The third round finds a library loaded afresh.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* texts[] = {"\xd6\xd0", "ascii", "ascii"};
    for (const char* text : texts) {
        Library library;
        CHECK(library.Load(argv[1]));
        if (library.handle == nullptr) break;
        CHECK(library.Use("ascii"));

        std::mutex lock;
        std::condition_variable changed;
        int used = 0;
        bool unloaded = false;
        std::vector<std::thread> threads;
        for (int n = 0; n < 4; ++n) {
            threads.emplace_back([&] {
                bool ok = library.Use(text);
                std::unique_lock<std::mutex> guard(lock);
                CHECK(ok);
                ++used;
                changed.notify_all();
                changed.wait(guard, [&] { return unloaded; });
            });
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return used == 4; });
        }
        CHECK(dlclose(library.handle) == 0);
        {
            std::lock_guard<std::mutex> guard(lock);
            unloaded = true;
            changed.notify_all();
        }
        for (std::thread& thread : threads) thread.join();
    }
    return CheckSummary();
}
