// Argument parsing and text helpers of the tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qelerror/catalogue_folder.h"
#include "support/platform.h"
#include "support/util.h"
#include "support/xml_guard.h"
#include "console.h"
#include "diagnostics.h"
#include "escape.h"
#include "tool.h"

namespace qelerr {

// Turns a subcommand's raw arguments into an Arguments value, settles which catalogue folder a
// command reads, and shapes codes, paths and colours for messages. ParseArguments fills the lists
// that Has and Value search later; CatalogueDir takes --dir from them or falls back to
// DefaultCatalogueDir, and RequireFolder rejects a result that is empty or not a folder. The
// colour helpers share colour_mode, which they consult at each call, so SetColourMode affects just
// the text built after it.
bool Arguments::Has(const std::string& flag) const {
    for (const std::string& f : flags) {
        if (f == flag) return true;
    }
    return false;
}

// The first match wins: "--dir a --dir b" gives "a". An option given as "--dir=" returns its empty
// value, not the fallback.
std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
    for (const auto& option : options) {
        if (option.first == name) return option.second;
    }
    return fallback;
}

// Appends to `out` without clearing it, and leaves it partly filled when it returns false. Names
// in `options` carry their dashes, since they are compared with the argument as typed.
bool ParseArguments(const std::vector<std::string>& args, const OptionSet& options, Arguments& out) {
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // A negative code such as "-5" starts with a dash, so it counts as an option here unless
        // "--" comes before it.
        const std::string& arg = args[i];
        // "-" is standard input; after "--" every argument is a name.
        if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // Must come before the split at "=": "-Werror=NAME" would be cut to "-Werror" there and
        // refused as unknown.
        if (options.warnings && (arg.compare(0, 5, "-Wno-") == 0 || arg.compare(0, 8, "-Werror=") == 0)) {
            if (!IsWarningOption(arg)) return false;
            out.warnings.push_back(arg);
            continue;
        }
        // Splits at the first "=", so "--dir=a=b" has the value "a=b". Without "=", find gives
        // npos, the name is the whole argument and the sizes agree.
        std::string name = arg == "-h" ? "--help" : arg.substr(0, arg.find('='));
        bool inline_value = name.size() != arg.size();
        bool takes_value = false;
        bool known = name == "--help";
        for (const std::string& option : options.with_value) takes_value = takes_value || name == option;
        for (const std::string& flag : options.without_value) known = known || name == flag;
        if (takes_value) {
            if (inline_value) {
                out.options.emplace_back(name, arg.substr(name.size() + 1));
                continue;
            }
            if (i + 1 >= args.size()) {
                PrintError("qelerr: %s needs a value\n", name.c_str());
                return false;
            }
            // The next argument is taken whatever it looks like: "--dir --help" makes "--help" the
            // folder. Advancing `i` keeps the loop from reading the value again as a name.
            out.options.emplace_back(name, args[++i]);
        } else if (known && !inline_value) {
            out.flags.push_back(name);
        } else {
            // A known flag with a value, such as "--help=yes", ends here too.
            PrintError("qelerr: unknown option %s (see --help)\n", arg.c_str());
            return false;
        }
    }
    return true;
}

bool RequireFolder(const std::string& dir) {
    if (dir.empty()) {
        PrintError("qelerr: %s no folder: QELERROR_CATALOGUE_DIR is not an absolute path, so the library reads "
                   "none (give --dir)\n", Red("error:").c_str());
        return false;
    }
    std::string error;
    PathKind kind = Examine(dir, error);
    if (kind == PathKind::kDirectory) return true;
    PrintError("%s: %s %s\n", dir.c_str(), Red("error:").c_str(),
               kind == PathKind::kMissing ? error.c_str() : "Not a directory");
    return false;
}

// An empty --dir counts as not given.
std::string CatalogueDir(const Arguments& parsed) {
    std::string dir = parsed.Value("--dir");
    return dir.empty() ? DefaultCatalogueDir() : LibraryPath(dir);
}

std::string DefaultCatalogueDir() {
    std::string executable;
    if (!qel::platform::ExecutablePath(executable)) executable.clear();
    qel::CatalogueFolder folder = qel::ChooseCatalogueFolder(nullptr, executable);
    // `path` can be filled although no folder is named (a refused relative setting), so `named`
    // decides.
    return folder.named ? folder.path : std::string();
}

std::string Readable(const char* text) {
    if (text == nullptr) return std::string();
    // UTF-8 is tested first because many UTF-8 sequences also form valid GBK pairs and would turn
    // into other characters.
    if (qel::IsUtf8(text, std::strlen(text))) return text;
    return qel::GbkToUtf8(text).c_str();
}

std::string JsonString(const std::string& utf8) { return "\"" + Escaped(utf8, EscapeStyle::kJson) + "\""; }

// Plain ranges instead of tolower keep the result free of the locale; UTF-8 sequences survive, as
// their bytes lie above 0x7F.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string CodeText(uint32_t code) {
    // The longest result, "0xFFFFFFFF (4294967295)", takes 24 bytes with its terminator.
    char text[40];
    std::snprintf(text, sizeof text, "0x%X (%u)", static_cast<unsigned>(code), static_cast<unsigned>(code));
    return text;
}

// `code` is written only on success. A leading zero does not mean octal: "010" is 10.
bool ParseCommandLineCode(const std::string& text, uint32_t& code) {
    if (text.empty()) return false;
    const char* start = text.c_str();
    bool negative = *start == '-';
    if (negative) ++start;
    int base = (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) ? 16 : 10;
    if (base == 16) start += 2;
    if (*start == '\0') return false;
    char* end = nullptr;
    unsigned long long value = std::strtoull(start, &end, base);
    // Text after the digits is refused, and so is overflow: strtoull then returns its largest
    // value, which is above the 32-bit limit.
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    code = static_cast<uint32_t>(value);
    // Wraps modulo 2^32, so "-1" becomes 0xFFFFFFFF and "-2147467259" becomes 0x80004005.
    if (negative) code = static_cast<uint32_t>(0u - code);
    return true;
}

namespace {

ColourMode colour_mode = ColourMode::kAuto;

bool Colours() {
    // Decided once: a terminal, and no NO_COLOR in the environment (https://no-color.org).
    static const bool automatic = [] {
        const char* no_color = std::getenv("NO_COLOR");
        return IsTerminal(stdout) && (no_color == nullptr || no_color[0] == '\0');
    }();
    // Just the automatic answer is kept between calls; the mode is read anew, so a later
    // SetColourMode still takes effect.
    return colour_mode == ColourMode::kAlways || (colour_mode == ColourMode::kAuto && automatic);
}

// The closing sequence resets every attribute, so text coloured inside other coloured text ends
// the outer colour as well.
std::string Coloured(const char* escape, const std::string& text) {
    return Colours() ? std::string(escape) + text + "\033[0m" : text;
}

}  // namespace

// Matches the exact lower-case words and leaves `mode` untouched for anything else.
bool ParseColourMode(const std::string& text, ColourMode& mode) {
    if (text == "auto") mode = ColourMode::kAuto;
    else if (text == "always") mode = ColourMode::kAlways;
    else if (text == "never") mode = ColourMode::kNever;
    else return false;
    return true;
}

void SetColourMode(ColourMode mode) { colour_mode = mode; }

std::string Red(const std::string& text) { return Coloured("\033[31m", text); }
std::string Yellow(const std::string& text) { return Coloured("\033[33m", text); }
std::string Bold(const std::string& text) { return Coloured("\033[1m", text); }

}  // namespace qelerr
