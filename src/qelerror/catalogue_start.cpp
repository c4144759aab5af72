// A start of the catalogue (from the folder's compiled image when it matches, else from
// the description files and the built-in module) and its release.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalogue_folder.h"
#include "qelerrmgr.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/util.h"

namespace qel {

const char kImageFileName[] = "qelerror.image";

namespace {

// Whether the image's built-in rows are those a start here would enter, `ours` the rows
// this system builds: module "system" in each language of them, without items where
// the image marks it built-in (the running system's texts answer there), with items
// where a description file provided it (a file without items is refused, and an image
// is made only from a start without refusals). An image for every default language
// marks rows zh-cn and en-us as any system builds them, and the "unknown" row when no
// file provides it, which a start that builds the row then adds; a start's own image
// marks only rows of its system. Rare, and only for these few languages.
// The language whose row does not fit ("" for a mark of no row), or null when all fit.
const char* BuiltinRowThatDoesNotFit(const CatalogueImage& image, uint32_t rows, uint32_t ours) {
    const bool every = image.ForEveryLanguage();
    if ((rows & ~BuiltinModule::kAllRows) != 0) return "";
    for (uint32_t row = 0; !every && row < BuiltinModule::kRowCount; ++row) {
        if ((rows & ~ours & (1u << row)) != 0) return BuiltinModule::LanguageOf(row);
    }
    for (uint32_t row = 0; row < BuiltinModule::kRowCount; ++row) {
        const char* lang = BuiltinModule::LanguageOf(row);
        int l = image.FindLanguage(lang, std::strlen(lang));
        int system = -1;
        for (uint32_t m = 0; l >= 0 && system < 0 && m < image.ModuleCount(static_cast<uint32_t>(l)); ++m) {
            CatalogueImage::Name name = image.ModuleName(static_cast<uint32_t>(l), m);
            if (name.length == 6 && std::memcmp(name.text, "system", 6) == 0) system = static_cast<int>(m);
        }
        const bool marked = (rows & (1u << row)) != 0;
        const bool built = (ours & (1u << row)) != 0;
        bool items = system >= 0 && !image.Items(static_cast<uint32_t>(l), static_cast<uint32_t>(system)).empty();
        if (every && row == BuiltinModule::kUnknownRow) {
            if (marked ? system >= 0 : built && !items) return lang;
            continue;
        }
        if (!built) continue;
        if (system < 0 || marked == items) return lang;
    }
    return nullptr;
}

}  // namespace

int CQelError::Initialize() {
    if (initialized) return 0;
    // The host's call, the environment or the folder beside the executable; a folder
    // QELERROR_CATALOGUE_DIR names relatively is read as no folder.
    CatalogueFolder folder = ThisProcessCatalogueFolder();
    if (!folder.named) {
        if (folder.source == CatalogueFolder::Source::kBesideExecutable) {
            QLOG(3, "CQelError::Initialize", "Get filename of module failed.");
        } else {
            QLOG(3, "CQelError::Initialize",
                 "The catalogue folder \"%s\" of QELERROR_CATALOGUE_DIR is not an absolute path: no description "
                 "file is read.",
                 platform::PathForRecords(folder.path).c_str());
        }
        return Start(nullptr);
    }
    return Start(&folder.path);
}

int CQelError::InitializeFrom(const std::string& dir) {
    if (initialized) return 0;
    return Start(&dir);
}

int CQelError::InitializeForImage(const std::string& dir, std::string& racy) {
    racy.clear();
    if (initialized) return 0;
    const int64_t resolution = platform::FileTimeResolution(dir);
    const int kRounds = 4;
    int loaded = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int64_t read_from = platform::FileClockNow();
        loaded = Start(&dir, true);
        // The newest file, if it changed within the resolution before the read began.
        int64_t newest = read_from - resolution;
        racy.clear();
        const CatalogueImage& image = frozen.image();
        for (uint32_t f = 0; f < (image.IsOpen() ? image.FileCount() : 0); ++f) {
            platform::FileIdentity identity;
            std::memcpy(identity.words, image.File(f).identity, sizeof identity.words);
            const int64_t changed = platform::IdentityChangeTime(identity);
            if (changed >= newest) {
                newest = changed;
                racy = image.FileName(f);
            }
        }
        if (racy.empty() || round + 1 == kRounds) break;
        // Until the clock has passed that time by the resolution (no longer than the
        // resolution and a little: a time ahead of the clock is not waited for).
        Uninitialize();
        const int64_t wait = std::min(newest + resolution - platform::FileClockNow(), resolution) / 1000000 + 1;
        platform::SleepMilliseconds(wait > 0 ? static_cast<uint32_t>(wait) : 1u);
    }
    return loaded;
}

int CQelError::Start(const std::string* dir, bool for_image) {
    platform::WatchForProcessExit();
    int image_loaded = 0;
    try {
        if (dir != nullptr && use_image && !for_image && StartFromImage(*dir, image_loaded)) {
            initialized = true;
            return image_loaded;
        }
    } catch (const std::bad_alloc&) {
        frozen.Clear();  // and read the files
    }
    ImageSources sources;
    int loaded = dir != nullptr ? LoadAllModErrInfo(*dir, &sources.files) : 0;
    std::string().swap(loader_text);
    // For an image: the rows any system builds, and the "unknown" row's mark when no
    // file provides its module "system" (a start that builds the row adds it).
    sources.builtin_rows =
        builtin.Enter(catalogue, for_image ? BuiltinModule::kAlwaysRows : BuiltinModule::RowsOfSystem(system_lang_id_));
    // The lookups' form is built once, and the loader's store let go, its memory handed
    // back to the system. Out of memory, no description file answers: the start says so
    // by its result and a record, and can be released as any other.
    bool built = false;
    try {
        sources.loaded_files = static_cast<uint32_t>(loaded);
        if (for_image) {
            const char* unknown = BuiltinModule::LanguageOf(BuiltinModule::kUnknownRow);
            auto language = catalogue.find(unknown);
            if (language == catalogue.end() || language->second.count("system") == 0) {
                sources.builtin_rows |= 1u << BuiltinModule::kUnknownRow;
            }
            sources.builtin_texts = std::string(unknown) + '\0' + BuiltinModule::DescriptionOf(BuiltinModule::kUnknownRow);
        } else {
            sources.default_language = default_lang;
        }
        frozen.Build(catalogue, sources);
        built = true;
    } catch (const std::bad_alloc&) {
    }
    catalogue.clear();
    loaded_texts.Clear();
    loader_pages.Release();
    platform::ReleaseFreeHeap();
    initialized = true;
    if (!built) {
        QLOG(3, "CQelError::Initialize", "Out of memory: the catalogue of %d description files could not be built.",
             loaded);
        return 0;
    }
    return loaded;
}

namespace {

// The folder's eligible files against those the image records, name by name in listing
// order, each with the identity the image saw: the first that differs, named.
class FileComparison {
public:
    FileComparison(const std::string& dir, const CatalogueImage& image) : dir_(dir), image_(image) {}

    bool Same(std::string& why) {
        platform::ListXmlEntries(dir_, [&](const platform::DirEntry& entry) { Visit(entry); });
        if (!differs_ && next_ == image_.FileCount()) return true;
        why = Difference();
        return false;
    }

private:
    void Visit(const platform::DirEntry& entry) {
        if (!HasDescriptionFileExtension(entry.name) || entry.is_directory || IsUnreadSystemFile(entry.name)) return;
        if (differs_) {
            rest_.push_back(entry.name);  // to tell a new file from a gone one
            return;
        }
        if (next_ >= image_.FileCount() || entry.name != image_.FileName(next_)) {
            differs_ = true;
            rest_.push_back(entry.name);
            return;
        }
        platform::FileIdentity identity;
        if (!IdentifyEntry(dir_ + platform::kPathSeparator + entry.name, entry, identity) ||
            std::memcmp(identity.words, image_.File(next_).identity, sizeof identity.words) != 0) {
            differs_ = true;
            changed_ = entry.name;
            return;
        }
        ++next_;
    }

    std::string Difference() const {
        auto file = [](const std::string& name, const char* what) {
            return "the description file \"" + name + "\" " + what + " since it was made";
        };
        if (!changed_.empty()) return file(changed_, "changed");
        if (rest_.empty()) return file(image_.FileName(next_), "is gone");
        bool listed = false;
        for (uint32_t f = next_; f < image_.FileCount() && !listed; ++f) listed = rest_[0] == image_.FileName(f);
        if (!listed) return file(rest_[0], "is new");
        if (next_ < image_.FileCount() &&
            std::find(rest_.begin(), rest_.end(), std::string(image_.FileName(next_))) == rest_.end()) {
            return file(image_.FileName(next_), "is gone");
        }
        return "the description files are listed in another order than when it was made";
    }

    const std::string& dir_;
    const CatalogueImage& image_;
    uint32_t next_ = 0;  // the image's files matched so far
    bool differs_ = false;
    std::string changed_;            // a file of the same name whose identity differs
    std::vector<std::string> rest_;  // the folder's files from the first that differs on
};

std::string Remedy(const std::string& dir) { return "qelerr compile --dir " + platform::PathForRecords(dir); }

}  // namespace

bool CQelError::OpenImage(const std::string& dir, FrozenCatalogue& into, ImageVerdict& verdict) const {
    const std::string path = dir + platform::kPathSeparator + kImageFileName;
    verdict = ImageVerdict{};
    verdict.path = platform::PathForRecords(path);
    verdict.remedy = Remedy(dir);
    platform::MappedFile file;
    bool missing = false;
    std::string why;
    // The files are compared before the image's checksum is read: a stale image costs
    // the listing and the image's file records.
    auto files_match = [&](const CatalogueImage& image, std::string& reason) {
        return FileComparison(dir, image).Same(reason);
    };
    if (file.Open(path, image::kMaxSize, missing, why) &&
        into.Adopt(std::move(file), verdict.path, why, files_match)) {
        CatalogueImage& image = into.image();
        const uint32_t rows = image.header().builtin_rows;
        const uint32_t ours = BuiltinModule::RowsOfSystem(system_lang_id_);
        if (!image.ForEveryLanguage() && default_lang != image.DefaultLanguage()) {
            why = "made for the default language " + std::string(image.DefaultLanguage());
        } else if (const char* language = BuiltinRowThatDoesNotFit(image, rows, ours)) {
            why = "its built-in module does not fit this system";
            if (*language != '\0') why += std::string(" (module \"system\" of ") + language + ")";
        } else {
            // What the default language and this system's rows decide, resolved now.
            const uint32_t unknown = 1u << BuiltinModule::kUnknownRow;
            image.ResolveFor(default_lang.c_str(), (rows & ours & unknown) != 0);
            verdict.kind = ImageVerdict::Kind::kMatches;
            verdict.builtin_rows = image.ForEveryLanguage() ? (rows & BuiltinModule::kAlwaysRows) | (rows & ours & unknown)
                                                            : rows;
            return true;
        }
    } else if (missing) {
        into.Clear();
        return false;
    }
    into.Clear();
    verdict.kind = ImageVerdict::Kind::kRefused;
    verdict.why = why;
    return false;
}

ImageVerdict CQelError::JudgeImage(const std::string& dir) const {
    FrozenCatalogue image;
    ImageVerdict verdict;
    OpenImage(dir, image, verdict);
    return verdict;
}

bool CQelError::StartFromImage(const std::string& dir, int& loaded) {
    ImageVerdict verdict;
    if (OpenImage(dir, frozen, verdict)) {
        builtin.Answer(verdict.builtin_rows);
        loaded = static_cast<int>(frozen.image().header().loaded_files);
        return true;
    }
    if (verdict.kind == ImageVerdict::Kind::kRefused) {
        std::string reason = verdict.why + "; make it again with \"" + verdict.remedy + "\"";
        QLOG(3, "CQelError::Initialize", "The catalogue image \"%s\" is not used: %s.", verdict.path.c_str(),
             reason.c_str());
    }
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
