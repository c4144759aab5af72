// An example host: starts the library on the example catalogue, looks a few codes
// up, lists languages and modules, records a business from two threads and prints
// its report text and error stack.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"

namespace {

void ShowLookups() {
    std::printf("Default language: %s\n\n", QelErr_GetDefaultLanguage());
    std::printf("net 0x1001 (default language):\n  message:    %s\n  suggestion: %s\n",
                QelErr_GetErrorMessage("net", 0x1001), QelErr_GetErrorSuggestion("net", 0x1001));
    // Only the Chinese file has 0x1004: the lookup falls back to it.
    std::printf("net 0x1004 (falls back to another language):\n  message:    %s\n",
                QelErr_GetErrorMessage("net", 0x1004));
    const char* msg = nullptr;
    const char* sug = nullptr;
    if (QelErr_GetErrorInfo("zh-cn", "storage", 1, &msg, &sug)) {
        std::printf("storage 1 in zh-cn:\n  message:    %s\n  suggestion: %s\n", msg, sug);
    }
    std::printf("system 2 in en-us (the platform's own text):\n  message:    %s\n\n",
                QelErr_GetErrorMessageEx("en-us", "system", 2));
}

// The two-call buffer protocol: ask for the size, then copy.
std::vector<char> List(const char* lang) {
    int size = 0;
    if (lang == nullptr) {
        QelErr_GetLanguageList(nullptr, &size);
    } else {
        QelErr_GetModuleList(lang, nullptr, &size);
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (size > 0) {
        if (lang == nullptr) {
            QelErr_GetLanguageList(buffer.data(), &size);
        } else {
            QelErr_GetModuleList(lang, buffer.data(), &size);
        }
    }
    buffer.resize(static_cast<size_t>(size));
    return buffer;
}

void ShowLists() {
    std::printf("Languages:");
    std::vector<char> languages = List(nullptr);
    for (size_t at = 0; at < languages.size(); at += std::string(&languages[at]).size() + 1) {
        std::printf(" %s", &languages[at]);
    }
    std::printf("\nModules of en-us:\n");
    std::vector<char> modules = List("en-us");
    for (size_t at = 0; at < modules.size(); at += std::string(&modules[at]).size() + 1) {
        std::printf("  %s\n", &modules[at]);
    }
    std::printf("\n");
}

void ShowBusiness() {
    std::string id = CreateBusinessID();
    QelErr_SetBusinessID(id.c_str());
    QelErr_SetComponentError("Loader", 0x1001, "fetching %s failed", "orders.csv");

    // A second thread joins the same business and records its own error.
    std::thread worker([&id] {
        QelErr_SetAsynBusinessID(id.c_str());
        QelErr_SetComponentError("Parser", 17, "line %d: unexpected end of record", 42);
    });
    worker.join();
    QelErr_SetComponentError("Loader", 0x1002, "retry refused");  // replaces the Loader entry

    std::printf("Business %s, report text:\n%s\n", id.c_str(), GetComponentErrorXml().c_str());

    _COMERRSTACK_ stack;
    if (QelErr_GetComponentErrorStack(&stack) == 0) {
        std::printf("Error stack (%d entries):\n", stack.count);
        for (int i = 0; i < stack.count; ++i) {
            const _COMERRENTRY_& entry = stack.entries[i];
            std::printf("  %-8s code %-6d at %lld: %s\n", entry.com_name, entry.error_code,
                        static_cast<long long>(entry.timestamp), entry.error_msg);
        }
    }
    QelErr_RemoveComponentError();
}

}  // namespace

int main() {
    int loaded = QelErr_Init();
    std::printf("Loaded %d description files.\n", loaded);
    ShowLookups();
    ShowLists();
    ShowBusiness();
    QelErr_Uninit();
    return loaded > 0 ? 0 : 1;
}
