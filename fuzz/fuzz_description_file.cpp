// Description files through the real loader: the scan of a folder holding the input
// as one file, and once a whole start with the built-in module. Whatever loads must
// answer its own lookups.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "qelerror/qelerrmgr.h"
#include "support/qlog.h"
#include "xml_shape.h"

namespace {

std::string FuzzDir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/qelerror-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::OverrideLogSink(&qel::DropLogRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = FuzzDir() + "/mod.en-us.xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The text as the loader hands it to the parser: up to a NUL, line ends as "\n".
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    std::string normalized;
    for (size_t i = 0; i < text.size(); ++i) {
        normalized += text[i] == '\r' ? '\n' : text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    fuzz::RequireCheckMatchesParser(normalized, qel::XmlEncoding::kDetected);

    qel::CQelError catalogue;
    int loaded = 0;
    static int runs = 0;
    if (runs++ == 0) {
        loaded = catalogue.InitializeFrom(FuzzDir());  // once: the built-in module too
    } else {
        fuzz::RequireLinearTime(size, [&] { loaded = catalogue.LoadAllModErrInfo(FuzzDir()); });
    }
    if (loaded < 0 || loaded > 1) std::abort();
    const qel::Catalogue& languages = catalogue.Loaded();
    auto language = languages.find("en-us");
    if (language != languages.end()) {
        auto module = language->second.find("mod");
        if (module == language->second.end()) std::abort();  // a file always files its module
        if (module->second.codes != nullptr) {
            for (const auto& item : *module->second.codes) {
                if (item.second.message == nullptr || item.second.code != item.first) std::abort();
            }
        }
    }
    catalogue.Uninitialize();
    if (!catalogue.Loaded().empty()) std::abort();
    return 0;
}
