// qelerr compile: writes the image of the catalogue a start would load from a folder,
// into that folder, for later starts to map instead of reading the files again.
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "qelerror/qelerrmgr.h"
#include "support/platform.h"
#include "tool.h"

namespace qelerr {

namespace {

const char kCompileHelp[] =
    "usage: qelerr compile [--dir D]\n"
    "\n"
    "Loads the description files of folder D (without --dir, the folder the library reads\n"
    "beside this tool) as a start would, and writes what the start holds to D/qelerror.image,\n"
    "which later starts map in place of reading the files, as long as the image matches\n"
    "the folder: the same description files, each of the same size and times, and the same\n"
    "platform. One image serves a start under any default language. Run it again after\n"
    "changing, adding or removing a file; a stale image is not used, never wrong. A file\n"
    "changed just before it is read is read again once the clock has passed (its times\n"
    "could not tell a second change in that moment).\n"
    "\n"
    "When the load meets any problem the library would write a record for, nothing is\n"
    "written: the problems are listed as `qelerr check` lists them, and the exit status is 1.\n"
    "The image is written to a new temporary file beside it and renamed over the old one,\n"
    "so that a running process keeps the image it mapped and a new one sees the old or\n"
    "the new; on any failure the old image stays as it was. The image is read-only (mode\n"
    "0444) so that it is replaced only by a rename: a copy over it, which would cut the\n"
    "file under every process that maps it, fails.\n";

// Counts what the loader refused or passed over: each is a record of the start.
class ProblemCounter : public qel::LoadObserver {
public:
    void FileRejected(const std::string&, qel::LoadProblem, int, int, const std::string&) override { ++problems; }
    void ItemPassedOver(int, int, bool) override { ++problems; }
    int problems = 0;
};

}  // namespace

std::string CompileHelp() { return kCompileHelp; }

int RunCompile(const Arguments& parsed) {
    std::string shown = parsed.Value("--dir", DefaultCatalogueDir());
    if (!RequireFolder(shown)) return kUsage;
    std::string dir = CatalogueDir(parsed);

    qel::CQelError catalogue;
    ProblemCounter counter;
    catalogue.SetLoadObserver(&counter);
    catalogue.SetImageUse(false);
    // The image for every default language; a file changed just before it was read is
    // read again once the clock has passed (its times could not tell a second change).
    std::string racy;
    int loaded = catalogue.InitializeForImage(dir, racy);
    catalogue.SetLoadObserver(nullptr);
    if (!racy.empty() && counter.problems == 0) {
        PrintError("qelerr: %s: %s: %s\n", shown.c_str(), Red("nothing written").c_str(),
                   ("the description file \"" + racy + "\" keeps changing as it is read (or its time is ahead of "
                    "this clock)").c_str());
        return kProblems;
    }
    if (counter.problems > 0) {
        Arguments check;
        check.positional.push_back(shown);
        RunCheck(check);
        PrintError("qelerr: %s: %s\n", shown.c_str(), Red("nothing written: the description files have problems").c_str());
        return kProblems;
    }
    const qel::CatalogueImage& image = catalogue.Frozen().image();
    if (!image.IsOpen()) {
        PrintError("qelerr: %s: %s\n", shown.c_str(), Red("nothing written: out of memory").c_str());
        return kProblems;
    }
    std::string path = dir + qel::platform::kPathSeparator + qel::kImageFileName;
    std::string why;
    if (!qel::platform::WriteFileAtomically(path, image.data(), image.size(), qel::platform::WrittenFile::kReadOnly,
                                            why)) {
        PrintError("qelerr: %s: %s: %s\n", DisplayPath(path).c_str(), Red("nothing written").c_str(), why.c_str());
        return kProblems;
    }
    Print("%s: %d files, %u languages, %zu bytes\n", Bold(shown + "/" + qel::kImageFileName).c_str(), loaded,
          static_cast<unsigned>(image.LanguageCount()), image.size());
    return kOk;
}

}  // namespace qelerr
