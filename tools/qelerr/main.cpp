// qelerr: check description files, look codes up, list, dump, exchange PO files, and
// write a header of the codes.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console.h"
#include "qelerror.h"
#include "support/qlog.h"
#include "tool.h"

namespace {

constexpr size_t kAny = static_cast<size_t>(-1);

// A command: its rows of the overview, its --help, its options and how many other
// arguments it takes (outside that, its --help on standard error and exit status 2);
// or a group of commands named by the next argument ("po export").
struct Command {
    const char* name;
    // The lines of the overview: a synopsis and what it does (one row per form).
    std::vector<std::pair<const char*, const char*>> forms;
    std::string (*help)();
    qelerr::OptionSet options;
    size_t least;
    size_t most;
    int (*run)(const qelerr::Arguments& parsed);
    const std::vector<Command>* group;
};

const std::vector<Command> kPoCommands = {
    {"export", {}, &qelerr::PoHelp, {{"--dir", "--source", "--lang", "--output"}, {"--template"}}, 0, 0,
     &qelerr::RunPoExport, nullptr},
    {"import", {}, &qelerr::PoHelp,
     {{"--dir", "--lang", "--out-dir", "--encoding"}, {"--force", "--use-fuzzy", "--no-check-format"}}, 1, 1,
     &qelerr::RunPoImport, nullptr},
    {"update", {}, &qelerr::PoHelp, {{"--dir", "--source", "--lang", "--output"}, {"--no-check-format"}}, 1, 1,
     &qelerr::RunPoUpdate, nullptr},
};

const std::vector<Command> kCommands = {
    {"check",
     {{"check PATH...", "check description files or folders as the library reads them"},
      {"check --coverage DIR", "show which codes and suggestions each language lacks"}},
     &qelerr::CheckHelp,
     {{"--name"}, {"--coverage", "--quiet", "--brief", "--werror", "--json"}, true},
     0, kAny, &qelerr::RunCheck, nullptr},
    {"lookup", {{"lookup [--dir D] [--lang L] MODULE CODE", "the message and suggestion the library answers"}},
     &qelerr::LookupHelp, {{"--dir", "--lang"}, {}}, 2, 2, &qelerr::RunLookup, nullptr},
    {"list", {{"list [--dir D] [--lang L]", "the languages, or the modules of one language"}}, &qelerr::ListHelp,
     {{"--dir", "--lang"}, {}}, 0, 0, &qelerr::RunList, nullptr},
    {"dump", {{"dump [--dir D] [--lang L] [--json]", "the whole catalogue: language, module, code, texts"}},
     &qelerr::DumpHelp, {{"--dir", "--lang"}, {"--json"}}, 0, 0, &qelerr::RunDump, nullptr},
    {"po", {{"po export | import | update", "exchange translations with gettext PO files"}}, &qelerr::PoHelp, {}, 0, 0,
     nullptr, &kPoCommands},
    {"header", {{"header [--dir D] [--output F]", "a C header of the codes as named constants"}}, &qelerr::HeaderHelp,
     {{"--dir", "--lang", "--guard", "--output"}, {}}, 0, 0, &qelerr::RunHeader, nullptr},
    {"compile", {{"compile [--dir D]", "write the folder's catalogue image, which later starts map"}},
     &qelerr::CompileHelp, {{"--dir"}, {}}, 0, 0, &qelerr::RunCompile, nullptr},
    {"where", {{"where [EXECUTABLE]", "the folder a host reads and why, its image, the callers' encoding"}},
     &qelerr::WhereHelp, {{}, {}}, 0, 1, &qelerr::RunWhere, nullptr},
};

// What every command does before its own work: a group takes the next argument as
// the name of one of its commands; a command parses its options, answers --help and
// checks the number of its other arguments.
int RunCommand(const Command& command, const std::string& shown_name, std::vector<std::string> args) {
    if (command.group != nullptr) {
        if (args.empty() || args[0] == "--help") {
            qelerr::Write(args.empty() ? stderr : stdout, command.help());
            return args.empty() ? qelerr::kUsage : qelerr::kOk;
        }
        std::string name = args.front();
        args.erase(args.begin());
        for (const Command& member : *command.group) {
            if (name == member.name) return RunCommand(member, shown_name + " " + name, args);
        }
        qelerr::PrintError("qelerr: unknown %s command \"%s\"\n\n%s", shown_name.c_str(), name.c_str(),
                           command.help().c_str());
        return qelerr::kUsage;
    }
    qelerr::Arguments parsed;
    if (!qelerr::ParseArguments(args, command.options, parsed)) return qelerr::kUsage;
    if (parsed.Has("--help")) {
        qelerr::Write(stdout, command.help());
        return qelerr::kOk;
    }
    if (parsed.positional.size() < command.least || parsed.positional.size() > command.most) {
        qelerr::Write(stderr, command.help());
        return qelerr::kUsage;
    }
    return command.run(parsed);
}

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
        "Without --dir, the folder the library would read for qelerr: QELERROR_CATALOGUE_DIR\n"
        "when it holds an absolute path, else \"qelerror\" beside qelerr (\"qelerr where\" shows it).\n"
        "Output is UTF-8; on a Windows console it is written as Unicode (UTF-16), whatever\n"
        "the console's code page.\n"
        "Colours with --color=auto|always|never (auto: on a terminal, unless NO_COLOR is set).\n"
        "Run \"qelerr COMMAND --help\" for a command's options.\n"
        "Exit status: 0 all well, 1 problems found, 2 usage error.\n";
    return text;
}

int Main(int argc, char** argv) {
    std::vector<std::string> args = qelerr::CommandLine(argc, argv);
    // --color=auto|always|never, for every command, wherever it stands before "--".
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i].compare(0, 8, "--color=") != 0 && args[i] != "--color") continue;
        std::string value = args[i] == "--color" ? (i + 1 < args.size() ? args[i + 1] : "") : args[i].substr(8);
        qelerr::ColourMode mode;
        if (!qelerr::ParseColourMode(value, mode)) {
            qelerr::PrintError("qelerr: --color takes auto, always or never\n");
            return qelerr::kUsage;
        }
        qelerr::SetColourMode(mode);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + (args[i] == "--color" ? 2 : 1));
        --i;
    }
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
        if (command == known.name) return RunCommand(known, command, args);
    }
    qelerr::PrintError("qelerr: unknown command \"%s\"\n\n%s", command.c_str(), UsageText().c_str());
    return qelerr::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // The library's own records would repeat what the tool reports.
    qel::OverrideLogSink(&qel::DropLogRecord);
    // Out of memory, a command stops with a message; nothing it writes is left cut,
    // since every file is written whole beside its place and then renamed.
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("qelerr: out of memory\n", stderr);
        return qelerr::kProblems;
    }
}
