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

namespace {

// Whether the image's built-in rows are those a start here would enter: only rows of
// this system, and module "system" in each language of them, without items where the
// image marks it built-in (the running system's texts answer there), with items where
// a description file provided it (a file without items is refused, and an image is
// made only from a start without refusals). Rare, and only for these few languages.
bool BuiltinRowsFit(const CatalogueImage& image, uint32_t rows) {
    uint32_t ours = BuiltinModule::RowsOfThisSystem();
    if ((rows & ~ours) != 0) return false;
    for (uint32_t row = 0; row < BuiltinModule::kRowCount; ++row) {
        if ((ours & (1u << row)) == 0) continue;
        const char* lang = BuiltinModule::LanguageOf(row);
        int l = image.FindLanguage(lang, std::strlen(lang));
        if (l < 0) return false;
        int system = -1;
        for (uint32_t m = 0; system < 0 && m < image.ModuleCount(static_cast<uint32_t>(l)); ++m) {
            CatalogueImage::Name name = image.ModuleName(static_cast<uint32_t>(l), m);
            if (name.length == 6 && std::memcmp(name.text, "system", 6) == 0) system = static_cast<int>(m);
        }
        if (system < 0) return false;
        bool marked = (rows & (1u << row)) != 0;
        if (marked != image.Items(static_cast<uint32_t>(l), static_cast<uint32_t>(system)).empty()) return false;
    }
    return true;
}

}  // namespace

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
    std::string().swap(loader_text);
    sources.builtin_rows = builtin.Enter(catalogue);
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
    loader_pages.Release();
    platform::ReleaseFreeHeap();
    initialized = true;
    return loaded;
}

bool CQelError::StartFromImage(const std::string& dir, int& loaded) {
    std::string path = dir + platform::kPathSeparator + kImageFileName;
    platform::MappedFile file;
    bool missing = false;
    std::string why;
    if (file.Open(path, image::kMaxSize, missing, why) &&
        frozen.Adopt(std::move(file), platform::PathForRecords(path), why)) {
        const CatalogueImage& image = frozen.image();
        if (default_lang != image.DefaultLanguage()) {
            why = "made for the default language " + std::string(image.DefaultLanguage());
        } else {
            // The same eligible files in the same order, each as the image saw it.
            uint32_t next = 0;
            bool same = true;
            platform::ListXmlEntries(dir, [&](const platform::DirEntry& entry) {
                if (!same || !HasDescriptionFileExtension(entry.name) || entry.is_directory ||
                    IsUnreadSystemFile(entry.name)) {
                    return;
                }
                platform::FileIdentity identity;
                same = next < image.FileCount() && entry.name == image.Text(image.File(next).name) &&
                       IdentifyEntry(dir + platform::kPathSeparator + entry.name, entry, identity) &&
                       std::memcmp(identity.words, image.File(next).identity, sizeof identity.words) == 0;
                ++next;
            });
            const image::Header& header = image.header();
            if (!same || next != image.FileCount()) {
                why = "the description files changed since it was made";
            } else if (!BuiltinRowsFit(image, header.builtin_rows)) {
                why = "its built-in module does not fit this system";
            } else {
                builtin.Answer(header.builtin_rows);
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
    builtin.Clear();
    catalogue.clear();
    loaded_texts.Clear();
    loader_pages.Release();
    std::string().swap(loader_text);
    initialized = false;
}

}  // namespace qel
