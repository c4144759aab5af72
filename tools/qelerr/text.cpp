// Argument parsing and text helpers of the tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/platform.h"
#include "support/util.h"
#include "support/xml_guard.h"
#include "console.h"
#include "tool.h"

namespace qelerr {

bool Arguments::Has(const std::string& flag) const {
    for (const std::string& f : flags) {
        if (f == flag) return true;
    }
    return false;
}

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
    for (const auto& option : options) {
        if (option.first == name) return option.second;
    }
    return fallback;
}

bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
                    const std::vector<std::string>& without_value, Arguments& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            out.positional.push_back(arg);
            continue;
        }
        bool takes_value = false;
        bool known = false;
        for (const std::string& name : with_value) takes_value = takes_value || arg == name;
        for (const std::string& name : without_value) known = known || arg == name;
        if (takes_value) {
            if (i + 1 >= args.size()) {
                PrintError("qelerr: %s needs a value\n", arg.c_str());
                return false;
            }
            out.options.emplace_back(arg, args[++i]);
        } else if (known || arg == "--help") {
            out.flags.push_back(arg);
        } else {
            PrintError("qelerr: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

std::string CatalogueDir(const Arguments& parsed) {
    std::string dir = parsed.Value("--dir");
    return dir.empty() ? DefaultCatalogueDir() : LibraryPath(dir);
}

std::string DefaultCatalogueDir() {
    return qel::GetModuleDir() + qel::platform::kPathSeparator + "qelerror";
}

std::string Readable(const char* text) {
    if (text == nullptr) return std::string();
    if (qel::IsUtf8(text, std::strlen(text))) return text;
    return qel::GbkToUtf8(text).c_str();
}

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string CodeText(uint32_t code) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%X (%u)", static_cast<unsigned>(code), static_cast<unsigned>(code));
    return text;
}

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
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    code = static_cast<uint32_t>(value);
    if (negative) code = static_cast<uint32_t>(0u - code);
    return true;
}

namespace {

std::string Coloured(const char* escape, const std::string& text) {
    static const bool terminal = IsTerminal(stdout);
    return terminal ? std::string(escape) + text + "\033[0m" : text;
}

}  // namespace

std::string Red(const std::string& text) { return Coloured("\033[31m", text); }
std::string Yellow(const std::string& text) { return Coloured("\033[33m", text); }
std::string Bold(const std::string& text) { return Coloured("\033[1m", text); }

}  // namespace qelerr
