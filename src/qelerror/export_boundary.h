// What every export does at the edge between its C caller and the library.
#ifndef QELERROR_EXPORT_BOUNDARY_H
#define QELERROR_EXPORT_BOUNDARY_H

#include "support/platform.h"

namespace qel {

// The text the exports hand out for "nothing": one object, valid for the process's life.
inline constexpr char kEmptyText[] = "";

// Runs the body of an export. Nothing thrown crosses into the caller, whatever the
// body comes to call: what is thrown (only a failure to obtain memory can be) gives
// `failed`. The caller's errno (and, on Windows, last-error code) are as it left them
// when the export returns, whatever the body set.
template <typename Result, typename Body>
Result AtBoundary(Result failed, Body&& body) noexcept {
    platform::CallerErrorState caller_state;
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

// AtBoundary for an export whose body, when `only_reads` holds, reads memory and calls
// nothing that sets errno or the last-error code (no record, no allocation, no call
// into the system): then the caller's state is not saved and put back, which would
// cost a lookup calls into the C run time (and kernel32) for nothing. Otherwise, and
// for anything thrown, as AtBoundary.
template <typename Result, typename Body>
Result AtReadingBoundary(bool only_reads, Result failed, Body&& body) noexcept {
    if (!only_reads) return AtBoundary(failed, body);
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace qel

#endif
