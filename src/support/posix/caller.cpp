// The calling thread on POSIX: its identity, and its errno kept across a call into
// the library.
#include <pthread.h>

#include <cerrno>

#include "../platform.h"

namespace qel {
namespace platform {

// pthread_t is an address in glibc: never 0 for a live thread.
uint64_t CurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

CallerErrorState::CallerErrorState() : error_at_(&errno), error_number_(*error_at_), last_error_(0) {}
CallerErrorState::~CallerErrorState() { *error_at_ = error_number_; }

}  // namespace platform
}  // namespace qel
