/*
 * Builds its catalogue folder at one fixed path beside the test executable, so two objects alive
 * at once would wipe each other's files.
 */
#include "fixtures.h"

#include <filesystem>
#include <fstream>

#include "target.h"

namespace fs = std::filesystem;

namespace {

// The folder and everything in it, read-only files too (a compiled image is one, and
// Windows deletes no read-only file).
void RemoveAll(const fs::path& folder) {
    std::error_code ignored;
    // A missing folder sets the error code, which skips the loop and leaves the removal below
    // nothing to do.
    for (fs::recursive_directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored)) {
        std::error_code failed;
        // Setting permissions follows a symlink, so links are skipped to leave their targets
        // unchanged.
        if (!it->is_symlink(failed)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, failed);
    }
    fs::remove_all(folder, ignored);
}

}  // namespace

CatalogueDir::CatalogueDir() : path_((fs::path(target::ExecutableDir()) / "qelerror").string()) {
    RemoveAll(path_);
    fs::create_directories(path_);
}

CatalogueDir::~CatalogueDir() { RemoveAll(path_); }

void CatalogueDir::Write(const std::string& name, const std::string& content) const {
    // Binary mode keeps "\n" a single byte on Windows too.
    std::ofstream out(fs::path(path_) / name, std::ios::binary);
    out << content;
}

void CatalogueDir::MakeSubdir(const std::string& name) const { fs::create_directories(fs::path(path_) / name); }

void CatalogueDir::WriteModule(const std::string& name, const std::string& description,
                               const std::string& items) const {
    // Both texts go in unescaped, so callers pass them as ready XML.
    Write(name, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\"" + description +
                    "\">\n" + items + "</QelError>\n");
}
