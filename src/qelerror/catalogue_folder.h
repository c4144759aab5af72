// Which folder a start of the catalogue reads, and why: the folder a host named by
// QelErr_SetCatalogueDir, else an absolute QELERROR_CATALOGUE_DIR, else "qelerror"
// beside the executable. The library's start and the tool's "where" ask the same rule.
#ifndef QELERROR_CATALOGUE_FOLDER_H
#define QELERROR_CATALOGUE_FOLDER_H

#include <string>

namespace qel {

extern const char kCatalogueDirVariable[];  // "QELERROR_CATALOGUE_DIR"

struct CatalogueFolder {
    enum class Source { kCall, kEnvironment, kBesideExecutable };
    Source source = Source::kBesideExecutable;
    // False when the rule names no folder (a relative QELERROR_CATALOGUE_DIR, an
    // executable path that cannot be had): the start reads no description file.
    bool named = false;
    std::string path;  // the folder, in the held form of paths (platform.h)
    std::string why;   // when `named` is false: why, in words
};

// The folder for a host whose executable is `executable` (its full path, held form;
// empty when it cannot be had), with the folder a call named (null: none).
CatalogueFolder ChooseCatalogueFolder(const std::string* called, const std::string& executable);

// The folder the next start of this process reads: ChooseCatalogueFolder with the
// folder set by SetCalledCatalogueDir and the running executable.
CatalogueFolder ThisProcessCatalogueFolder();

// What QelErr_SetCatalogueDir does with its argument, in the caller's narrow text:
// null clears the call's folder; an empty or relative path is refused (1). The caller
// holds the start count's lock with the library stopped (RunWhileStopped).
int SetCalledCatalogueDir(const char* path);

}  // namespace qel

#endif
