// A host whose own thread-local object records an error from its destructor, at the
// thread's end: after the library's per-thread state of that thread may be gone.
#include <string>
#include <thread>

#include "qelerror.h"
#include "support/check.h"

namespace {

const char kGbkText[] = "\xd6\xd0\xce\xc4";  // 中文

struct RecordsAtThreadEnd {
    int result = -100;
    int* out = nullptr;
    ~RecordsAtThreadEnd() {
        if (out != nullptr) *out = QelErr_SetComponentError("Ending", 5, "%s", kGbkText);
    }
};
thread_local RecordsAtThreadEnd at_end;

}  // namespace

int main() {
    char id[64] = {0};
    CHECK(QelErr_CreateBusinessID(id) == QELERR_OK);
    CHECK(QelErr_SetBusinessID(id) == QELERR_OK);
    int result = -100;
    std::thread worker([&] {
        at_end.out = &result;  // built before the library's own per-thread state
        CHECK(QelErr_SetAsynBusinessID(id) == QELERR_OK);
        CHECK(QelErr_SetComponentError("Early", 1, "%s", kGbkText) == QELERR_OK);
    });
    worker.join();
    _COMERRSTACK_ stack;
    CHECK(QelErr_GetComponentErrorStack(&stack) == QELERR_OK);
    // The library's thread block may already be released when the destructor runs on
    // Windows, where the thread is then unbound (6); on Linux the recording lands.
#ifdef _WIN32
    CHECK(result == 0 || result == 6);
#else
    CHECK(result == 0);
#endif
    if (result == 0) {
        CHECK(stack.count == 2);
        CHECK(std::string(stack.entries[0].com_name) == "Ending");
        CHECK(std::string(stack.entries[0].error_msg) == kGbkText);
    }
    return CheckSummary();
}
