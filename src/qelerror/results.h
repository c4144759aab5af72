// The results of the tracking and configuration calls, by code: the name the public
// header gives each and what it means (QelErr_ResultText's texts). Tools and tests
// print results with it.
#ifndef QELERROR_RESULTS_H
#define QELERROR_RESULTS_H

#include "qelerror.h"

namespace qel {

struct ResultInfo {
    int code;
    const char* name;
    const char* text;
};

inline constexpr ResultInfo kResults[] = {
    {QELERR_OK, "QELERR_OK", "success"},
    {QELERR_INVALID_ARGUMENT, "QELERR_INVALID_ARGUMENT", "an argument is null, out of range or not well-formed"},
    {QELERR_NO_MEMORY, "QELERR_NO_MEMORY", "memory could not be had"},
    {QELERR_BUFFER_TOO_SMALL, "QELERR_BUFFER_TOO_SMALL", "the buffer is too small; the length needed is given"},
    {QELERR_BAD_DOCUMENT, "QELERR_BAD_DOCUMENT", "the document is not of the component error document's shape"},
    {QELERR_NO_BUSINESS_ID, "QELERR_NO_BUSINESS_ID", "the calling thread is bound to no business"},
    {QELERR_UNKNOWN_BUSINESS_ID, "QELERR_UNKNOWN_BUSINESS_ID", "the thread's business is not known to the tracker"},
    {QELERR_BUSINESS_ID_MISMATCH, "QELERR_BUSINESS_ID_MISMATCH", "the document or stack names another business"},
    {QELERR_PLATFORM_FAILURE, "QELERR_PLATFORM_FAILURE", "a service of the platform failed"},
    {QELERR_STARTED, "QELERR_STARTED", "the library is started: the setting is for a start after the last release"},
    {QELERR_UNSUPPORTED, "QELERR_UNSUPPORTED", "the encoding is not known on this platform"},
};

// The entry of `code`, or null for a code no call gives.
inline const ResultInfo* FindResult(int code) {
    for (const ResultInfo& result : kResults) {
        if (result.code == code) return &result;
    }
    return nullptr;
}

}  // namespace qel

#endif
