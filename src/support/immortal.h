// Storage for a process-wide object that exit handlers never destroy. A host may
// still call the library from other threads while its process exits, and the C++
// run time would otherwise destroy the object under them; it is destroyed only when
// asked, at the library's unload, when no thread may be inside the library.
#ifndef QELERROR_SUPPORT_IMMORTAL_H
#define QELERROR_SUPPORT_IMMORTAL_H

#include <new>

namespace qel {

template <typename T>
class Immortal {
public:
    Immortal() { new (storage_) T(); }
    // Trivially destructible, so that no exit handler is registered for it.
    ~Immortal() = default;
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

    // Makes the object anew in place, the old one left as it stands, never destroyed:
    // for a fork's child, which cannot release what a thread it does not have was
    // using (its locks held, its structures half changed).
    void MakeAnew() {
        if (!destroyed_) new (storage_) T();
    }

    // Destroys the object; later calls do nothing.
    void Destroy() {
        if (destroyed_) return;
        destroyed_ = true;
        get().~T();
    }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool destroyed_ = false;
};

}  // namespace qel

#endif
