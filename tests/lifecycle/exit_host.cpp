// A host that calls exit() while its workers record, read and look texts up: the
// library's process-wide state must outlive every exit handler.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "qelerror.h"

namespace {

void Work(int n) {
    std::string document;
    for (;;) {
        // While the process ends, a platform service (a GUID) may fail: that is a result
        // like any other, and the worker goes on.
        char id[64] = "EXIT-HOST";
        QelErr_CreateBusinessID(id);
        QelErr_SetBusinessID(id);
        document = std::string("<Message><Business ID=\"") + id +
                   "\" Result=\"FAILURE\"/><ErrorList><ErrInfo ComName=\"X\" ErrCode=\"1\" Time=\"T\">x</ErrInfo>" +
                   "</ErrorList></Message>";
        for (int i = 0; i < 20; ++i) {
            QelErr_SetComponentError("Worker", n, "round %d", i);
            int len = 0;
            QelErr_GetComponentErrorXml(nullptr, 0, &len);
            _COMERRSTACK_ stack;
            QelErr_GetComponentErrorStack(&stack);
            QelErr_SetComponentErrorXml(document.c_str());
            QelErr_GetErrorMessage("system", 2);
        }
        QelErr_RemoveComponentError();
    }
}

}  // namespace

int main() {
    QelErr_Init();
    for (int n = 0; n < 8; ++n) std::thread(Work, n).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::exit(0);
}
