// A host that forks while another thread starts and releases the library: each child,
// whatever that thread was doing at the fork, starts the library itself and looks up.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "qelerror.h"
#include "fork_child.h"

// The host's logging library: drops the records, holding no lock.
extern "C" int qlog_write(int, const char*, const char*, ...) { return 0; }

namespace {

constexpr int kFiles = 200;  // a start long enough that most forks fall inside one
std::atomic<bool> stop{false};

void WriteFolder(const std::string& dir) {
    for (int i = 0; i < kFiles; ++i) {
        std::string path = dir + "/m" + std::to_string(i) + ".en-us.xml";
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr) std::abort();
        std::fprintf(file, "<QelError><Item Code=\"1\" Description=\"m%d one\"/></QelError>\n", i);
        std::fclose(file);
    }
}

int Child() {
    alarm(10);  // a child whose start waits for ever ends itself, and fails
    QelErr_Init();
    if (std::strcmp(QelErr_GetErrorMessage("m7", 1), "m7 one") != 0) return 3;
    QelErr_Uninit();
    return 0;
}

}  // namespace

int main() {
    char dir[] = "/tmp/qelerror-fork-start-XXXXXX";
    CHECK(mkdtemp(dir) != nullptr);
    WriteFolder(dir);
    setenv("QELERROR_CATALOGUE_DIR", dir, 1);
    std::thread starter([] {
        while (!stop) {
            QelErr_Init();
            QelErr_Uninit();
        }
    });
    for (int i = 0; i < 20; ++i) {
        usleep(2000);
        ForkChild(Child);
    }
    stop = true;
    starter.join();
    for (int i = 0; i < kFiles; ++i) unlink((std::string(dir) + "/m" + std::to_string(i) + ".en-us.xml").c_str());
    rmdir(dir);
    return CheckSummary();
}
