// The count of the library's starts (QelErr_Init) not yet matched by a release
// (QelErr_Uninit), kept as a runtime keeps its initialisations: under a lock, so
// that components starting the library on several threads load it once, and every
// call returns only when the start it counted on has finished.
#ifndef QELERROR_START_COUNT_H
#define QELERROR_START_COUNT_H

namespace qel {

// Counts one start; the call that raises the count from 0 runs `start` and returns its
// result, every other call returns 0.
int CountStart(int (*start)());

// Counts one release; the call that brings the count back to 0 runs `stop`. A count
// at 0 stays at 0 and nothing runs.
void CountRelease(void (*stop)());

// Runs `change` under the count's lock when the library is stopped (the count at 0,
// no start or release under way) and returns its result; otherwise returns `started`
// without running it. A call back from inside a start or a release (a host's logger)
// finds the library starting and never waits for itself.
int RunWhileStopped(int (*change)(const void* argument), const void* argument, int started);

// In a fork's child: the lock is made anew (another thread of the parent may have held
// it, and that thread is not in the child). Returns true when that thread was inside a
// start or a release, which the child then has half done: the count is back at 0 and
// the catalogue's state is the caller's to make anew. A fork from inside a start on
// its own thread (a host's logger called back) changes nothing: the start goes on.
bool RemakeStartCountInForkChild();

// The count's lock goes with the library, at its unload.
void DestroyStartCount();

}  // namespace qel

#endif
