// qelerr: check description files, look codes up, list, dump, exchange PO files, and
// write a header of the codes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "qelerror.h"
#include "support/qlog.h"
#include "tool.h"

namespace {

// One row of the command table: main compares the first argument with name and hands the remaining
// arguments to run, whose result becomes the exit status. A command with two forms, such as check,
// gets a usage line for each but is dispatched once.
struct Command {
    const char* name;
    // The lines of the overview: a synopsis and what it does (one row per form).
    std::vector<std::pair<const char*, const char*>> forms;
    int (*run)(const std::vector<std::string>& args);
};

// The order of the rows is the order of the usage text. Dispatch compares whole names, so it does
// not depend on that order, and a row added here shows up in both places.
const Command kCommands[] = {
    {"check",
     {{"check PATH...", "check description files or folders as the library reads them"},
      {"check --coverage DIR", "show which codes and suggestions each language lacks"}},
     &qelerr::RunCheck},
    {"lookup", {{"lookup [--dir D] [--lang L] MODULE CODE", "the message and suggestion the library answers"}},
     &qelerr::RunLookup},
    {"list", {{"list [--dir D] [--lang L]", "the languages, or the modules of one language"}}, &qelerr::RunList},
    {"dump",
     {{"dump [--dir D] [--lang L] [--json]", "the whole catalogue: language, module, code, texts"}},
     &qelerr::RunDump},
    {"po", {{"po export | import | update", "exchange translations with gettext PO files"}}, &qelerr::RunPo},
    {"header",
     {{"header [--dir D] [--output F]", "a C header of the codes as named constants"}},
     &qelerr::RunHeader},
    {"compile", {{"compile [--dir D]", "write the folder's catalogue image, which later starts map"}}, &qelerr::RunCompile},
};

std::string UsageText() {
    std::string text =
        "usage: qelerr COMMAND [OPTIONS] [ARGUMENTS]\n"
        "\n"
        "       qelerr --version\n"
        "\n"
        "Commands:\n";
    const size_t kColumn = 27;  // where the descriptions start, after two spaces
    for (const Command& command : kCommands) {
        for (const auto& form : command.forms) {
            std::string synopsis = std::string("  ") + form.first;
            // At least one space must fit before column 29, else the description moves to a line
            // of its own. "  list [--dir D] [--lang L]" has 27 characters and gets 2 spaces; "  po
            // export | import | update" has 29 and breaks the line. Without this test the unsigned
            // padding length would wrap round for longer forms.
            if (synopsis.size() + 1 > kColumn + 2) {
                text += synopsis + "\n" + std::string(kColumn + 2, ' ');
            } else {
                text += synopsis + std::string(kColumn + 2 - synopsis.size(), ' ');
            }
            text += std::string(form.second) + "\n";
        }
    }
    text +=
        "\n"
        "Without --dir, the folder the library itself reads: \"qelerror\" beside qelerr.\n"
        "Output is UTF-8; on a Windows console it is written as Unicode (UTF-16), whatever\n"
        "the console's code page.\n"
        "Colours with --color=auto|always|never (auto: on a terminal, unless NO_COLOR is set).\n"
        "Run \"qelerr COMMAND --help\" for a command's options.\n"
        "Exit status: 0 all well, 1 problems found, 2 usage error.\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The library's own records would repeat what the tool reports.
    qel::OverrideLogSink(&qel::DropLogRecord);
    std::vector<std::string> args = qelerr::CommandLine(argc, argv);
    // --color=auto|always|never, for every command, wherever it stands before "--".
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i].compare(0, 8, "--color=") != 0 && args[i] != "--color") continue;
        // A "--color" that ends the command line has no value, so the empty string goes to
        // ParseColourMode. The 8 is the length of "--color=".
        std::string value = args[i] == "--color" ? (i + 1 < args.size() ? args[i + 1] : "") : args[i].substr(8);
        qelerr::ColourMode mode;
        if (!qelerr::ParseColourMode(value, mode)) {
            qelerr::PrintError("qelerr: --color takes auto, always or never\n");
            return qelerr::kUsage;
        }
        qelerr::SetColourMode(mode);
        // The two-word form takes its value along, so that "--color never list" leaves "list" as
        // the command.
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + (args[i] == "--color" ? 2 : 1));
        // The next argument has moved into place i, so the index steps back. At 0 the unsigned
        // index wraps, and the loop's ++i brings it to 0 again.
        --i;
    }
    // Tested after the colour options are taken out, so "qelerr --color=never" alone ends here
    // too.
    if (args.empty()) {
        qelerr::Write(stderr, UsageText().c_str());
        return qelerr::kUsage;
    }
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "--version" || command == "-V") {
        qelerr::Print("qelerr %s (qelerror %s)\n", QELERROR_VERSION_STRING, QELERROR_VERSION_STRING);
        return qelerr::kOk;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        qelerr::Write(stdout, UsageText().c_str());
        return qelerr::kOk;
    }
    for (const Command& known : kCommands) {
        if (command == known.name) return known.run(args);
    }
    qelerr::PrintError("qelerr: unknown command \"%s\"\n\n%s", command.c_str(), UsageText().c_str());
    return qelerr::kUsage;
}
