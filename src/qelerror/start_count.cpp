#include "start_count.h"

#include <atomic>
#include <cstdint>

#include "support/immortal.h"
#include "support/platform.h"

namespace qel {

namespace {

struct StartCount {
    // Held for the whole of a start or a release: a start that finds the count above 0
    // waits until the catalogue is there (or gone) before it returns.
    platform::Lock lock;
    // Changed under the lock, except by a call back from inside a start or a release.
    std::atomic<int> count{0};
    // The thread running a start or a release, 0 when none does. A record that the
    // start writes may reach a host's logger that calls back in (QelErr_Init or
    // QelErr_Uninit) on the same thread, which holds the lock already: such a call is
    // counted without the lock and loads or frees nothing.
    std::atomic<uint64_t> busy_thread{0};
};

// Never destroyed by exit handlers (a thread may start the library while the process
// exits); destroyed at unload.
Immortal<StartCount> start_count;

bool CalledBackFromInside(StartCount& state) {
    return state.busy_thread.load(std::memory_order_relaxed) == platform::CurrentThreadId();
}

// Marks the calling thread busy for its lifetime, also when the work throws.
class Busy {
public:
    explicit Busy(StartCount& state) : state_(state) {
        state_.busy_thread.store(platform::CurrentThreadId(), std::memory_order_relaxed);
    }
    ~Busy() { state_.busy_thread.store(0, std::memory_order_relaxed); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    StartCount& state_;
};

}  // namespace

int CountStart(int (*start)()) {
    StartCount& state = start_count.get();
    if (CalledBackFromInside(state)) {
        state.count.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    platform::LockGuard guard(state.lock);
    if (state.count.fetch_add(1, std::memory_order_relaxed) != 0) return 0;
    Busy busy(state);
    return start();
}

void CountRelease(void (*stop)()) {
    StartCount& state = start_count.get();
    if (CalledBackFromInside(state)) {
        int count = state.count.load(std::memory_order_relaxed);
        if (count > 0) state.count.store(count - 1, std::memory_order_relaxed);
        return;
    }
    platform::LockGuard guard(state.lock);
    int count = state.count.load(std::memory_order_relaxed);
    if (count <= 0) {
        state.count.store(0, std::memory_order_relaxed);
        return;
    }
    state.count.store(count - 1, std::memory_order_relaxed);
    if (count - 1 != 0) return;
    Busy busy(state);
    stop();
}

int RunWhileStopped(int (*change)(const void* argument), const void* argument, int started) {
    StartCount& state = start_count.get();
    if (CalledBackFromInside(state)) return started;
    platform::LockGuard guard(state.lock);
    if (state.count.load(std::memory_order_relaxed) != 0) return started;
    return change(argument);
}

bool RemakeStartCountInForkChild() {
    StartCount& state = start_count.get();
    const uint64_t busy = state.busy_thread.load(std::memory_order_relaxed);
    if (busy == platform::CurrentThreadId()) return false;
    const int count = state.count.load(std::memory_order_relaxed);
    start_count.MakeAnew();
    // Without a start or a release under way the count stands; with one, it was that
    // thread's (a start counts from 0, a release has already counted down to 0).
    if (busy == 0) start_count.get().count.store(count, std::memory_order_relaxed);
    return busy != 0;
}

void DestroyStartCount() { start_count.Destroy(); }

}  // namespace qel
