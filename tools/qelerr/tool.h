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

    bool Has(const std::string& flag) const;
    std::string Value(const std::string& name, const std::string& fallback = std::string()) const;
};

// Splits `args` by the subcommand's options (those taking a value, those that do not).
// Returns false, after telling why on standard error, for an unknown option.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
                    const std::vector<std::string>& without_value, Arguments& out);

// Whether `dir` is a folder; if not, says so on standard error ("DIR: error: No such
// file or directory").
bool RequireFolder(const std::string& dir);

// The folder the library reads beside this tool: <directory of qelerr>/qelerror.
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

int RunCheck(const std::vector<std::string>& args);
int RunLookup(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunDump(const std::vector<std::string>& args);
int RunPo(const std::vector<std::string>& args);
int RunHeader(const std::vector<std::string>& args);
int RunCompile(const std::vector<std::string>& args);

}  // namespace qelerr

#endif
