/*
 * Gives a test an empty description-file directory beside its executable and deletes it
 * afterwards. The path is fixed, so two live instances would wipe each other's files.
 */
#include "fixtures.h"

#include <filesystem>
#include <fstream>

#include "target.h"

namespace fs = std::filesystem;

CatalogueDir::CatalogueDir() : path_((fs::path(target::ExecutableDir()) / "qelerror").string()) {
    // A failed removal is ignored, while create_directories throws if the directory cannot be
    // made.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::create_directories(path_);
}

CatalogueDir::~CatalogueDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void CatalogueDir::Write(const std::string& name, const std::string& content) const {
    // Binary mode writes the bytes unchanged, without newline translation.
    std::ofstream out(fs::path(path_) / name, std::ios::binary);
    out << content;
}

void CatalogueDir::MakeSubdir(const std::string& name) const { fs::create_directories(fs::path(path_) / name); }

void CatalogueDir::WriteModule(const std::string& name, const std::string& description,
                               const std::string& items) const {
    Write(name, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QelError Description=\"" + description +
                    "\">\n" + items + "</QelError>\n");
}
