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

}  // namespace qel

#endif
