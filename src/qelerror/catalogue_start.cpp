// A start of the catalogue (from the folder's compiled image when it matches, else from
// the description files and the built-in module) and its release.
#include <cstring>
#include <new>

#include "qelerrmgr.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/util.h"

namespace qel {

const char kImageFileName[] = "qelerror.image";

int CQelError::Initialize() {
    if (initialized) return 0;
    // A host may name the folder itself; one that is not absolute is read as no folder.
    std::string chosen;
    if (platform::EnvironmentPath("QELERROR_CATALOGUE_DIR", chosen) && !chosen.empty()) {
        return platform::IsAbsolutePath(chosen) ? Start(&chosen) : Start(nullptr);
    }
    std::string dir = GetModuleDir();
    if (dir.empty()) {
        QLOG(3, "CQelError::Initialize", "Get filename of module failed.");
        return Start(nullptr);
    }
    dir += platform::kPathSeparator;
    dir += "qelerror";
    return Start(&dir);
}

int CQelError::InitializeFrom(const std::string& dir) {
    if (initialized) return 0;
    return Start(&dir);
}

int CQelError::Start(const std::string* dir) {
    platform::WatchForProcessExit();
    int image_loaded = 0;
    try {
        if (dir != nullptr && use_image && StartFromImage(*dir, image_loaded)) {
            initialized = true;
            return image_loaded;
        }
    } catch (const std::bad_alloc&) {
        frozen.Clear();  // and read the files
    }
    ImageSources sources;
    int loaded = dir != nullptr ? LoadAllModErrInfo(*dir, &sources.files) : 0;
    sources.builtin_digest = LoadSystemErrInfo();
    // The lookups' form is built once, and the loader's store let go, its memory handed
    // back to the system. Out of memory, the start answers nothing but can be released.
    try {
        sources.loaded_files = static_cast<uint32_t>(loaded);
        sources.default_language = default_lang;
        frozen.Build(catalogue, sources);
    } catch (const std::bad_alloc&) {
    }
    catalogue.clear();
    loaded_texts.Clear();
    platform::ReleaseFreeHeap();
    initialized = true;
    return loaded;
}

bool CQelError::StartFromImage(const std::string& dir, int& loaded) {
    std::string path = dir + platform::kPathSeparator + kImageFileName;
    platform::MappedFile file;
    bool missing = false;
    std::string why;
    if (file.Open(path, image::kMaxSize, missing, why) && frozen.Adopt(std::move(file), why)) {
        const CatalogueImage& image = frozen.image();
        if (default_lang != image.DefaultLanguage()) {
            why = "made for the default language " + std::string(image.DefaultLanguage());
        } else {
            // The same eligible files in the same order, each as the image saw it.
            uint32_t next = 0;
            bool same = true;
            platform::ListXmlEntries(dir, [&](const platform::DirEntry& entry) {
                if (!same || entry.is_directory || IsUnreadSystemFile(entry.name)) return;
                platform::FileIdentity identity{};
                same = next < image.FileCount() && entry.name == image.Text(image.File(next).name) &&
                       platform::IdentifyFile(dir + platform::kPathSeparator + entry.name, identity) &&
                       std::memcmp(identity.words, image.File(next).identity, sizeof identity.words) == 0;
                ++next;
            });
            const image::Header& header = image.header();
            uint64_t digest = header.builtin_digest[0] | static_cast<uint64_t>(header.builtin_digest[1]) << 32;
            if (!same || next != image.FileCount()) {
                why = "the description files changed since it was made";
            } else if (digest != BuiltinDigest()) {
                why = "the system's own error texts differ from those it was made with";
            } else {
                loaded = static_cast<int>(header.loaded_files);
                return true;
            }
        }
    } else if (missing) {
        return false;
    }
    frozen.Clear();
    QLOG(3, "CQelError::Initialize", "The catalogue image \"%s\" is not used: %s.",
         platform::PathForRecords(path).c_str(), why.c_str());
    return false;
}

void CQelError::Uninitialize() {
    // Unmaps the image or frees the pages it was built in.
    frozen.Clear();
    catalogue.clear();
    loaded_texts.Clear();
    initialized = false;
}


}  // namespace qel
