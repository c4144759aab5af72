// A host whose logging library is fork-safe: its record function takes a lock, and its
// fork handlers, registered after the library's (as those of a logging library bound
// after the library loaded are), take that lock before a fork and release it after.
// Workers make the tracker write records while the host forks; each fork must
// complete and each child must be able to track.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "fork_child.h"

namespace {

std::mutex log_lock;
std::atomic<bool> stop{false};

}  // namespace

extern "C" int qlog_write(int, const char*, const char* format, ...) {
    std::lock_guard<std::mutex> guard(log_lock);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return 0;
}

namespace {

void Work(int n) {
    // Bound to a business nobody entered: every call below writes a record.
    char id[64];
    std::snprintf(id, sizeof id, "not-entered-%d", n);
    QelErr_SetAsynBusinessID(id);
    _COMERRSTACK_ stack;
    while (!stop) {
        QelErr_GetComponentErrorStack(&stack);
        QelErr_SetComponentError("Worker", n, "recording");
        int len = 0;
        QelErr_GetComponentErrorXml(nullptr, 0, &len);
    }
}

int Child() {
    alarm(10);  // a child that hangs ends itself, and fails
    if (QelErr_SetBusinessID("child") != QELERR_OK) return 3;
    if (QelErr_SetComponentError("Child", 2, "in the child") != QELERR_OK) return 4;
    _COMERRSTACK_ stack;
    if (QelErr_GetComponentErrorStack(&stack) != QELERR_OK || stack.count != 1) return 5;
    return 0;
}

}  // namespace

int main() {
    pthread_atfork([] { log_lock.lock(); }, [] { log_lock.unlock(); }, [] { log_lock.unlock(); });
    alarm(20);  // a fork that never completes ends the host, and fails
    std::vector<std::thread> workers;
    for (int n = 0; n < 8; ++n) workers.emplace_back(Work, n);
    for (int i = 0; i < 100; ++i) ForkChild(Child);
    stop = true;
    for (std::thread& worker : workers) worker.join();
    return CheckSummary();
}
