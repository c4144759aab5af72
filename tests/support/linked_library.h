// For tests that link the library's objects into the test program rather than load it.
#ifndef QELERROR_TESTS_LINKED_LIBRARY_H
#define QELERROR_TESTS_LINKED_LIBRARY_H

#include "support/library_events.h"

namespace test {

// Linked into a program rather than loaded as a DLL, the library gets no DllMain: the
// process-attach step that reserves the thread slot is run here (once per process).
inline void AttachLinkedLibrary() {
#if defined(_WIN32)
    qel::OnProcessAttach();
#endif
}

}  // namespace test

#endif
