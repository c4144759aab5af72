#include "catalogue_folder.h"

#include "qelerror.h"
#include "support/immortal.h"
#include "support/platform.h"
#include "support/util.h"

namespace qel {

const char kCatalogueDirVariable[] = "QELERROR_CATALOGUE_DIR";

namespace {

// The folder QelErr_SetCatalogueDir named. Written only under the start count's lock
// while the library is stopped, and read by the start under the same lock.
struct CalledFolder {
    bool set = false;
    std::string path;
};
Immortal<CalledFolder> called_folder;

}  // namespace

CatalogueFolder ChooseCatalogueFolder(const std::string* called, const std::string& executable) {
    CatalogueFolder folder;
    if (called != nullptr) {
        folder.source = CatalogueFolder::Source::kCall;
        folder.named = true;
        folder.path = *called;
        return folder;
    }
    std::string chosen;
    if (platform::EnvironmentPath(kCatalogueDirVariable, chosen) && !chosen.empty()) {
        folder.source = CatalogueFolder::Source::kEnvironment;
        if (platform::IsAbsolutePath(chosen)) {
            folder.named = true;
            // As the system names it: "...\cat " and "\\?\...\cat\" are the folder "...\cat".
            folder.path = platform::NormalizedFolder(chosen);
        } else {
            // Read as no folder, so that a start never depends on its working directory.
            folder.path = chosen;
            folder.why = std::string(kCatalogueDirVariable) + " is not an absolute path";
        }
        return folder;
    }
    folder.source = CatalogueFolder::Source::kBesideExecutable;
    std::string::size_type cut = executable.rfind(platform::kPathSeparator);
    if (cut == std::string::npos) {
        folder.why = "the executable's path cannot be had";
        return folder;
    }
    folder.named = true;
    folder.path = executable.substr(0, cut) + platform::kPathSeparator + "qelerror";
    return folder;
}

CatalogueFolder ThisProcessCatalogueFolder() {
    const CalledFolder& called = called_folder.get();
    std::string executable;
    if (called.set) return ChooseCatalogueFolder(&called.path, executable);
    if (!platform::ExecutablePath(executable)) executable.clear();
    return ChooseCatalogueFolder(nullptr, executable);
}

int SetCalledCatalogueDir(const char* path) {
    CalledFolder& called = called_folder.get();
    if (path == nullptr) {
        called.set = false;
        std::string().swap(called.path);
        return QELERR_OK;
    }
    std::string held;
    if (*path == '\0' || !platform::HeldPathOfCallerText(path, held) || !platform::IsAbsolutePath(held)) {
        return QELERR_INVALID_ARGUMENT;
    }
    // As the system names it, without a separator at its end that a file's name joined
    // to it would double.
    called.path = platform::NormalizedFolder(held);
    called.set = true;
    return QELERR_OK;
}

}  // namespace qel
