// qelerr where: the catalogue folder a host would read and why, its files, whether its
// image serves a start, and the callers' encoding a host here would get.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qelerror/catalogue_folder.h"
#include "qelerror/description_files.h"
#include "qelerror/qelerrmgr.h"
#include "support/platform.h"
#include "support/util.h"
#include "console.h"
#include "tool.h"

namespace qelerr {

namespace {

// Works out and prints what a host program at a given path would meet: its catalogue folder, the
// description files there, the state of the folder's image and the callers' encoding. RunWhere
// gets the folder from ChooseCatalogueFolder, then hands that path to the directory listing and to
// JudgeImage, so the answers rest on the library's own decisions and not on a second set of rules.
// When no folder is named, the files and the image are skipped. Both paths end in ShowEncoding,
// which switches the process's LC_CTYPE for a moment and puts it back, and both return kOk.
const char kWhereHelp[] =
    "usage: qelerr where [EXECUTABLE]\n"
    "\n"
    "Where a host program at EXECUTABLE (without it, qelerr itself) finds its catalogue,\n"
    "and what a start there would make of it:\n"
    "\n"
    "  folder    the folder a start reads, and why: QELERROR_CATALOGUE_DIR when it holds an\n"
    "            absolute path (a relative one makes the start read no folder), else\n"
    "            \"qelerror\" beside the executable. A host's own QelErr_SetCatalogueDir call\n"
    "            wins over both; the tool cannot see it.\n"
    "  files     the description files a start reads there, in its order, and those it\n"
    "            passes over\n"
    "  image     whether the folder's qelerror.image serves a start, and if not, which file\n"
    "            or fact differs and the command that makes it again\n"
    "  encoding  the encoding of the texts a host here passes in tracking calls: a host's\n"
    "            QelErr_SetCallerEncoding call wins; else, on Linux, QELERROR_CALLER_ENCODING,\n"
    "            else the codeset of the locale the host sets for LC_CTYPE (shown for a host\n"
    "            that sets none and for one that calls setlocale(LC_ALL, \"\")), else GBK\n"
    "\n"
    "Exit status 0, also when the folder is missing (that is what a host would meet).\n";

// The switch has no default, so a compiler can warn when a new source is added; the last return
// serves the folder beside the executable.
const char* SourceText(qel::CatalogueFolder::Source source) {
    switch (source) {
        case qel::CatalogueFolder::Source::kCall:
            return "the host's QelErr_SetCatalogueDir call";
        case qel::CatalogueFolder::Source::kEnvironment:
            return "QELERROR_CATALOGUE_DIR";
        case qel::CatalogueFolder::Source::kBesideExecutable:
            break;
    }
    return "beside the executable";
}

// `detail` is shown for the environment and the locale, where it tells what the encoding was taken
// from; for the other sources it is ignored.
std::string EncodingLine(const qel::CallerEncoding& encoding, qel::CallerEncodingSource source,
                         const std::string& detail) {
    std::string line = qel::CallerEncodingName(encoding);
    switch (source) {
        case qel::CallerEncodingSource::kEnvironment:
        case qel::CallerEncodingSource::kLocale:
            line += " (" + detail + ")";
            break;
        case qel::CallerEncodingSource::kCall:
        case qel::CallerEncodingSource::kDefault:
            line += " (the default)";
            break;
    }
    return line;
}

// Asks the library the same question up to twice, under the process's present locale and under the
// environment's, because the answer can depend on LC_CTYPE at the moment of the call.
void ShowEncoding() {
    qel::CallerEncodingSource source;
    std::string detail;
    qel::CallerEncoding encoding = qel::DecideDefaultCallerEncoding(source, detail);
    // With the environment variable in force, or on a platform where the encoding cannot be
    // chosen, trying another locale would add nothing, so one answer is printed.
    if (source == qel::CallerEncodingSource::kEnvironment || !qel::platform::kCallerEncodingChoosable) {
        Print("encoding:  %s\n", EncodingLine(encoding, source, detail).c_str());
        Print("           a host's QelErr_SetCallerEncoding call wins over this\n");
        return;
    }
    // This process set no locale: what a host that sets none gets. Then as a host that
    // takes its locale from the environment.
    Print("encoding:  %s for a host that sets no locale\n", EncodingLine(encoding, source, detail).c_str());
    // A null second argument asks for the current locale without changing it. The name is copied
    // into a string because the next setlocale call may overwrite the storage it points to.
    std::string earlier = std::setlocale(LC_CTYPE, nullptr);
    // An empty name takes the locale from the environment (LC_ALL, LC_CTYPE, LANG). On failure
    // setlocale returns null and leaves the locale as it was. LC_CTYPE is enough here, since it is
    // the category that carries the codeset.
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        encoding = qel::DecideDefaultCallerEncoding(source, detail);
        Print("           %s for a host that calls setlocale(LC_ALL, \"\")\n",
              EncodingLine(encoding, source, detail).c_str());
    } else {
        Print("           the environment's locale is not installed: setlocale(LC_ALL, \"\") fails, GBK\n");
    }
    // Without this, whatever the process does next with characters would run under the
    // environment's locale.
    std::setlocale(LC_CTYPE, earlier.c_str());
    Print("           a host's QelErr_SetCallerEncoding call wins over these\n");
}

}  // namespace

std::string WhereHelp() { return kWhereHelp; }

// Reads at most one positional argument, the host's path; without it, the tool's own executable
// stands in for the host.
int RunWhere(const Arguments& parsed) {
    std::string executable;
    if (parsed.positional.empty()) {
        // An empty path tells the code below that the executable is unknown, so no half-filled
        // value reaches the folder choice.
        if (!qel::platform::ExecutablePath(executable)) executable.clear();
    } else {
        std::error_code error;
        std::filesystem::path given = std::filesystem::u8path(LibraryPath(parsed.positional[0]));
        std::filesystem::path absolute = std::filesystem::absolute(given, error);
        // Normalising works on the text alone: the executable need not exist and symbolic links
        // are not followed. From /opt/app/tools, "../bin/host" becomes /opt/app/bin/host. If the
        // current directory cannot be had, the path is used as given, since the error_code
        // overload reports the failure instead of throwing.
        executable = error ? LibraryPath(parsed.positional[0]) : absolute.lexically_normal().u8string();
    }
    qel::CatalogueFolder folder = qel::ChooseCatalogueFolder(nullptr, executable);
    std::string why = SourceText(folder.source);
    // The executable is named just where it decided the folder; with a setting from the
    // environment its path would mislead.
    if (folder.source == qel::CatalogueFolder::Source::kBesideExecutable && !executable.empty()) {
        why += " " + DisplayPath(executable);
    }
    if (!folder.named) {
        // For a refused environment setting `path` holds the setting itself, which is shown to the
        // user; otherwise `why` has the reason.
        if (folder.source == qel::CatalogueFolder::Source::kEnvironment) {
            Print("folder:    none: QELERROR_CATALOGUE_DIR=%s is not an absolute path\n", DisplayPath(folder.path).c_str());
        } else {
            Print("folder:    none: %s\n", folder.why.c_str());
        }
        Print("           a start reads no description file and answers from the built-in module only\n");
        ShowEncoding();
        return kOk;
    }
    Print("folder:    %s\n", Bold(DisplayPath(folder.path)).c_str());
    Print("  from:    %s\n", why.c_str());
    Print("           (a host's own QelErr_SetCatalogueDir call wins over this)\n");

    std::vector<std::string> read;
    std::vector<std::string> passed_over;
    // The callback sorts entries as they arrive, so both lists keep the listing's order. Folders
    // are dropped even when their name ends like a description file's.
    bool listed = qel::platform::ListXmlEntries(folder.path, [&](const qel::platform::DirEntry& entry) {
        if (entry.is_directory || !qel::HasDescriptionFileExtension(entry.name)) return;
        (qel::IsUnreadSystemFile(entry.name) ? passed_over : read).push_back(DisplayPath(entry.name));
    });
    // The folder is called missing only when the listing failed and the path is no directory
    // either; an existing folder without description files gets the count 0 below.
    if (!listed && !IsDirectory(DisplayPath(folder.path))) {
        Print("files:     none: the folder does not exist\n");
    } else {
        Print("files:     %zu description file%s\n", read.size(), read.size() == 1 ? "" : "s");
        for (const std::string& name : read) Print("             %s\n", name.c_str());
        for (const std::string& name : passed_over) Print("             %s (not read: a system.* file)\n", name.c_str());
    }

    // What a start from the folder would make of its image, by the start's own checks.
    qel::ImageVerdict image = qel::CQelError().JudgeImage(folder.path);
    // The remedy as the user types it (the library's names the folder as records do).
    std::string remedy = "qelerr compile --dir " + DisplayPath(folder.path);
    // The kinds differ in what a start does: it maps a matching image, and reads the files when
    // there is none or when it is refused. The remedy is offered in the latter two cases.
    switch (image.kind) {
        case qel::ImageVerdict::Kind::kNoImage:
            Print("image:     none: a start reads the files (\"%s\" makes one)\n", remedy.c_str());
            break;
        case qel::ImageVerdict::Kind::kMatches:
            Print("image:     %s matches: a start maps it\n", qel::kImageFileName);
            break;
        case qel::ImageVerdict::Kind::kRefused:
            Print("image:     %s is not used: %s\n", qel::kImageFileName, Red(image.why).c_str());
            Print("           a start reads the files; \"%s\" makes it again\n", remedy.c_str());
            break;
    }
    ShowEncoding();
    return kOk;
}

}  // namespace qelerr
