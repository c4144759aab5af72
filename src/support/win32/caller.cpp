// The calling thread on Windows: its identity, and its errno and last-error code kept
// across a call into the library (many calls set the last-error code on success too:
// TlsGetValue sets it to 0).
#include <windows.h>

#include <cerrno>

#include "../platform.h"

namespace qel {
namespace platform {

// Thread identifiers are never 0.
uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

CallerErrorState::CallerErrorState() : error_at_(&errno), error_number_(*error_at_), last_error_(GetLastError()) {}

CallerErrorState::~CallerErrorState() {
    *error_at_ = error_number_;
    // Last: putting errno back may itself touch the last-error code.
    SetLastError(last_error_);
}

}  // namespace platform
}  // namespace qel
