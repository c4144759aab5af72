// What every export does at the edge between its C caller and the library.
#ifndef QELERROR_EXPORT_BOUNDARY_H
#define QELERROR_EXPORT_BOUNDARY_H

namespace qel {

// The text the exports hand out for "nothing": one object, valid for the process's life.
inline constexpr char kEmptyText[] = "";

// Runs the body of an export. Nothing thrown crosses into the caller, whatever the
// body comes to call: what is thrown (only a failure to obtain memory can be) gives
// `failed`.
template <typename Result, typename Body>
Result AtBoundary(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

}  // namespace qel

#endif
