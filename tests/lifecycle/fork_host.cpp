// A multi-threaded host that forks while its workers record: each child keeps the
// business and document it inherited, records into it and reads it back.
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "fork_child.h"

namespace {

std::atomic<bool> stop{false};

}  // namespace

// The host's logging library: drops the records, holding no lock.
extern "C" int qlog_write(int, const char*, const char*, ...) { return 0; }

namespace {

void Work(int n) {
    char id[64] = {0};
    QelErr_CreateBusinessID(id);
    QelErr_SetBusinessID(id);
    while (!stop) {
        QelErr_SetComponentError("Worker", n, "recording");
        int len = 0;
        QelErr_GetComponentErrorXml(nullptr, 0, &len);
    }
}

int Child(const std::string& id) {
    alarm(10);  // a child that hangs ends itself, and fails
    if (id != QelErr_GetBusinessID()) return 3;
    if (QelErr_SetComponentError("Child", 2, "in the child") != QELERR_OK) return 4;
    std::string text = GetComponentErrorXml();
    if (text.find("ComName=\"Child\"") == std::string::npos || text.find("ComName=\"Parent\"") == std::string::npos) {
        return 5;
    }
    return 0;
}

}  // namespace

int main() {
    char id[64] = {0};
    CHECK(QelErr_CreateBusinessID(id) == QELERR_OK);
    CHECK(QelErr_SetBusinessID(id) == QELERR_OK);
    CHECK(QelErr_SetComponentError("Parent", 1, "before the forks") == QELERR_OK);
    std::vector<std::thread> workers;
    for (int n = 0; n < 8; ++n) workers.emplace_back(Work, n);
    for (int i = 0; i < 40; ++i) ForkChild([&] { return Child(id); });
    stop = true;
    for (std::thread& worker : workers) worker.join();
    CHECK(QelErr_SetComponentError("Parent", 3, "after the forks") == QELERR_OK);
    return CheckSummary();
}
