// The library's process and thread notifications. The platform layer delivers them:
// DllMain on Windows; on POSIX the library's init and fini functions, the slot's
// destructor and fork handlers.
#ifndef QELERROR_SUPPORT_LIBRARY_EVENTS_H
#define QELERROR_SUPPORT_LIBRARY_EVENTS_H

namespace qel {

void OnProcessAttach();
void OnThreadAttach();
// `block` is what the ending thread's slot held (null when it held nothing).
void OnThreadDetach(void* block);
// `process_exiting`: the process is ending (exit handlers run, other threads may still
// be inside the library), as opposed to the library being unloaded.
void OnProcessDetach(bool process_exiting);

// Around fork() (POSIX): before it in the forking thread, then after it in the
// parent and in the child.
void OnForkPrepare();
void OnForkParent();
void OnForkChild();

// What the calling thread's slot holds (for the thread-detach notification).
void* CurrentThreadSlotValue();

}  // namespace qel

#endif
