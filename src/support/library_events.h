// The library's process and thread notifications. The platform layer delivers them:
// DllMain on Windows, a load-time object and the slot's destructor on POSIX.
#ifndef QELERROR_SUPPORT_LIBRARY_EVENTS_H
#define QELERROR_SUPPORT_LIBRARY_EVENTS_H

namespace qel {

void OnProcessAttach();
void OnThreadAttach();
// `block` is what the ending thread's slot held (null when it held nothing).
void OnThreadDetach(void* block);
void OnProcessDetach();

// What the calling thread's slot holds (for the thread-detach notification).
void* CurrentThreadSlotValue();

}  // namespace qel

#endif
