// A C++ host of qelerror, built against the installed package with find_package:
// the lookups, and one business shared by two threads through the guards of
// qelerror.hpp.
#include <qelerror.hpp>

#include <cstdio>
#include <thread>

int main() {
    std::printf("description files loaded: %d\n", QelErr_Init());
    for (const std::string& language : qelerror::Languages()) {
        std::printf("language %s (%s modules)\n", language.c_str(),
                    std::to_string(qelerror::Modules(language.c_str()).size()).c_str());
    }

    int entries = 0;
    {
        qelerror::BusinessScope business;  // bound here, removed at the end of the scope
        if (business.result() != QELERR_OK) return 1;
        SetComponentError("Planner", 3, "no route from %s to %s", "A", "B");
        std::thread helper([&business] {
            qelerror::JoinedBusiness joined(business.id());
            SetComponentError("Helper", 4, "gave up after %d tries", 3);
        });
        helper.join();
        std::printf("%s", qelerror::ReportText().c_str());
        qelerror::ErrorStack stack = qelerror::GetErrorStack();
        entries = stack.result == QELERR_OK ? stack.record.count : -1;
        std::printf("%d errors, newest from %s\n", entries, stack.record.entries[0].com_name);
    }
    QelErr_Uninit();
    return entries == 2 ? 0 : 1;
}
