// qelerr: the command-line companion of qelerror for description-file authors.
#ifndef QELERR_TOOL_H
#define QELERR_TOOL_H

#include <cstdint>
#include <string>
#include <vector>

namespace qelerr {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kProblems = 1;
constexpr int kUsage = 2;

// Parsed command line of one subcommand: options with values, flags, and the rest.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // --name value
    std::vector<std::string> flags;                            // --name
    std::vector<std::string> warnings;                         // -Wno-NAME, -Werror=NAME as given

    bool Has(const std::string& flag) const;
    std::string Value(const std::string& name, const std::string& fallback = std::string()) const;
};

// The options a subcommand takes.
struct OptionSet {
    std::vector<std::string> with_value;     // --name VALUE or --name=VALUE
    std::vector<std::string> without_value;  // --name
    bool warnings = false;                   // -Wno-NAME and -Werror=NAME, into Arguments::warnings
};

// Splits `args` by the subcommand's options; --help (and -h) is every command's.
// Returns false, after telling why on standard error, for an unknown option.
bool ParseArguments(const std::vector<std::string>& args, const OptionSet& options, Arguments& out);

// Whether `dir` is a folder; if not, says so on standard error ("DIR: error: No such
// file or directory").
bool RequireFolder(const std::string& dir);

// The folder the library would read for this tool, by the library's own rule:
// QELERROR_CATALOGUE_DIR when it holds an absolute path, else <directory of
// qelerr>/qelerror; "" when that rule names no folder (a relative setting).
std::string DefaultCatalogueDir();
// The folder a command reads, as the library takes it: --dir, or the default.
std::string CatalogueDir(const Arguments& parsed);

// Text of a description file or of the system, readable in a UTF-8 terminal: UTF-8 is
// kept, anything else is taken as GBK.
std::string Readable(const char* text);
std::string JsonString(const std::string& utf8);
// `text` with ASCII letters in lower case; other bytes as they are.
std::string Lower(std::string text);
// "0x1001 (4097)"
std::string CodeText(uint32_t code);
// A code given on the command line: decimal, 0x hexadecimal, or negative.
bool ParseCommandLineCode(const std::string& text, uint32_t& code);

// Colours: with "auto" only when standard output is a terminal and NO_COLOR is not set.
enum class ColourMode { kAuto, kAlways, kNever };
bool ParseColourMode(const std::string& text, ColourMode& mode);
void SetColourMode(ColourMode mode);
std::string Red(const std::string& text);
std::string Yellow(const std::string& text);
std::string Bold(const std::string& text);

// The commands, each with its --help text. The command table (main.cpp) parses a
// command's options, answers --help and checks the number of its other arguments
// before it runs the command.
std::string CheckHelp();
std::string LookupHelp();
std::string ListHelp();
std::string DumpHelp();
std::string PoHelp();
std::string HeaderHelp();
std::string CompileHelp();
std::string WhereHelp();
int RunCheck(const Arguments& parsed);
int RunLookup(const Arguments& parsed);
int RunList(const Arguments& parsed);
int RunDump(const Arguments& parsed);
int RunPoExport(const Arguments& parsed);
int RunPoImport(const Arguments& parsed);
int RunPoUpdate(const Arguments& parsed);
int RunHeader(const Arguments& parsed);
int RunCompile(const Arguments& parsed);
int RunWhere(const Arguments& parsed);

}  // namespace qelerr

#endif
