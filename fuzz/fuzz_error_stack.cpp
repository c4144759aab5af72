// SetComponentErrorStack with arbitrary 3368-byte records (any count, fields without
// NUL), then every read path and a recording.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string id = "FUZZSTACK";
    fuzz::Require(QelErr_SetBusinessID(id.c_str()) == QELERR_OK);
    _COMERRSTACK_ stack;
    std::memset(&stack, 0, sizeof stack);
    std::memcpy(&stack, data, size < sizeof stack ? size : sizeof stack);
    // Half of the inputs name the thread's business, so that they reach the document.
    if (size > 0 && (data[0] & 1) != 0) {
        std::memset(stack.entries[0].business_id, 0, sizeof stack.entries[0].business_id);
        std::memcpy(stack.entries[0].business_id, id.c_str(), id.size());
    }
    int result = QelErr_SetComponentErrorStack(&stack);
    fuzz::Require(result == QELERR_OK || result == QELERR_NO_MEMORY || result == QELERR_BUSINESS_ID_MISMATCH);
    fuzz::CheckReads(id);
    _COMERRSTACK_ out;
    fuzz::Require(QelErr_GetComponentErrorStack(&out) == QELERR_OK);
    if (result == QELERR_OK && stack.count > 0) {
        fuzz::Require(out.count == (stack.count > 10 ? 10 : stack.count));
        for (int i = 0; i < out.count; ++i) fuzz::Require(out.entries[i].error_code == stack.entries[i].error_code);
    }
    fuzz::CheckRecording(id);
    return 0;
}
