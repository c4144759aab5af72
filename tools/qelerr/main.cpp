// qelerr: check description files, look codes up, list, dump, and exchange PO files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "qelerror.h"
#include "support/qlog.h"
#include "console.h"
#include "tool.h"

namespace {

const char kUsageText[] =
    "usage: qelerr COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "       qelerr --version\n"
    "\n"
    "Commands:\n"
    "  check PATH...              check description files or folders as the library reads them\n"
    "  check --coverage DIR       show which codes each language lacks that another has\n"
    "  lookup [--dir D] [--lang L] MODULE CODE\n"
    "                             the message and suggestion the library answers\n"
    "  list [--dir D] [--lang L]  the languages, or the modules of one language\n"
    "  dump [--dir D] [--lang L] [--json]\n"
    "                             the whole catalogue: language, module, code, texts\n"
    "  po export | po import      exchange translations with gettext PO files\n"
    "\n"
    "Without --dir, the folder the library itself reads: \"qelerror\" beside qelerr.\n"
    "Output is UTF-8; on a Windows console it is written as Unicode (UTF-16), whatever\n"
    "the console's code page.\n"
    "Run \"qelerr COMMAND --help\" for a command's options.\n"
    "Exit status: 0 all well, 1 problems found, 2 usage error.\n";

// The library's own records would repeat what the tool reports; they are dropped.
int DropRecord(int, const char*, const char*, ...) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    qel::OverrideLogSink(&DropRecord);
    std::vector<std::string> args = qelerr::CommandLine(argc, argv);
    if (args.empty()) {
        qelerr::Write(stderr, kUsageText);
        return qelerr::kUsage;
    }
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "--version" || command == "-V") {
        qelerr::Print("qelerr %s (qelerror %s)\n", QELERROR_VERSION_STRING, QELERROR_VERSION_STRING);
        return qelerr::kOk;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        qelerr::Write(stdout, kUsageText);
        return qelerr::kOk;
    }
    if (command == "check") return qelerr::RunCheck(args);
    if (command == "lookup") return qelerr::RunLookup(args);
    if (command == "list") return qelerr::RunList(args);
    if (command == "dump") return qelerr::RunDump(args);
    if (command == "po") return qelerr::RunPo(args);
    qelerr::PrintError("qelerr: unknown command \"%s\"\n\n%s", command.c_str(), kUsageText);
    return qelerr::kUsage;
}
