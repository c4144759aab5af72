/*
 * Finds the printf conversions in a text and works out the C argument types they take. ReadPrintf
 * scans from one '%' to the next, takes the parts of a conversion in their fixed order (position,
 * flags, width, precision, length, character) and asks ArgumentOf for the type. A conversion
 * without a known type goes to the invalid list with its byte offset and adds no arguments.
 */
#include "printf_format.h"

#include <cstring>
#include <map>

namespace qelerr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits followed by '$' at `at`: the 1-based position, or 0 (and `at` unchanged).
int Position(const std::string& text, size_t& at) {
    // Works on a copy of `at`, because digits without a '$' may be a width: for "%5d" it returns 0
    // and the 5 is read again later. The limit on `value` keeps a long run of digits from
    // overflowing the int.
    size_t end = at;
    int value = 0;
    while (end < text.size() && IsDigit(text[end]) && value < 100000) value = value * 10 + (text[end++] - '0');
    if (end == at || end >= text.size() || text[end] != '$' || value == 0) return 0;
    at = end + 1;
    return value;
}

// The argument of a conversion character under a length modifier; "" when invalid.
std::string ArgumentOf(const std::string& length, char conversion) {
    if (std::strchr("diouxX", conversion) != nullptr) {
        if (length.empty() || length == "hh" || length == "h" || length == "I32") return "int";
        if (length == "l") return "long";
        if (length == "ll" || length == "L" || length == "I64") return "long long";
        if (length == "j") return "intmax_t";
        if (length == "z" || length == "I") return "size_t";
        if (length == "t") return "ptrdiff_t";
        return std::string();
    }
    if (std::strchr("eEfFgGaA", conversion) != nullptr) {
        if (length.empty() || length == "l") return "double";
        if (length == "L") return "long double";
        return std::string();
    }
    if (conversion == 'c') return length.empty() ? "int" : length == "l" ? "wint_t" : std::string();
    if (conversion == 'C') return length.empty() ? "wint_t" : std::string();
    if (conversion == 's') return length.empty() ? "string" : length == "l" ? "wide string" : std::string();
    if (conversion == 'S') return length.empty() ? "wide string" : std::string();
    if (conversion == 'p') return length.empty() ? "pointer" : std::string();
    if (conversion == 'n') return "pointer to a count";
    return std::string();
}

}  // namespace

PrintfReading ReadPrintf(const std::string& text) {
    PrintfReading reading;
    std::map<int, std::string> positional;  // position -> argument, for "%1$s" forms
    std::vector<std::string> sequential;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') continue;
        // `start` stays on the '%' while `at` moves on; "%%" is passed over, as it takes no
        // argument.
        size_t start = at++;
        if (at < text.size() && text[at] == '%') continue;
        auto invalid = [&](size_t end) {
            reading.invalid.emplace_back(start, text.substr(start, end - start));
            // Steps back by one because the loop's ++at follows, so scanning resumes exactly at
            // `end`.
            at = end - 1;
        };
        std::vector<std::pair<int, std::string>> takes;  // position (0: next) and argument
        int position = Position(text, at);
        // Space is a flag, so "50% off" contains the conversion "% o", which takes an int. An 'I'
        // before 6 or 3 is left for the length table: "%I64d" is then a long long, where a flag
        // 'I' would turn 64 into a width.
        while (at < text.size() && std::strchr("-+ #0'I", text[at]) != nullptr &&
               !(text[at] == 'I' && at + 1 < text.size() && (text[at + 1] == '6' || text[at + 1] == '3'))) {
            ++at;
        }
        if (at < text.size() && text[at] == '*') {
            ++at;
            // A '*' takes an int of its own before the value, so "%*.*f" gives int, int, double.
            takes.emplace_back(Position(text, at), "int");
        }
        while (at < text.size() && IsDigit(text[at])) ++at;
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (at < text.size() && text[at] == '*') {
                ++at;
                takes.emplace_back(Position(text, at), "int");
            }
            while (at < text.size() && IsDigit(text[at])) ++at;
        }
        std::string length;
        // Longer names come before their own beginnings; if "l" were tried first, "%lld" would
        // leave an 'l' as the conversion character and be invalid.
        static const char* const kLengths[] = {"hh", "ll", "I64", "I32", "h", "l", "L", "j", "z", "t", "I"};
        for (const char* candidate : kLengths) {
            if (text.compare(at, std::strlen(candidate), candidate) == 0) {
                length = candidate;
                at += length.size();
                break;
            }
        }
        if (at >= text.size()) {
            invalid(text.size());
            continue;
        }
        std::string argument = ArgumentOf(length, text[at]);
        if (argument.empty()) {
            invalid(at + 1);
            continue;
        }
        takes.emplace_back(position, argument);
        reading.conversions.push_back(text.substr(start, at + 1 - start));
        for (const auto& take : takes) {
            // Done only once the conversion proved valid, so a '*' in an invalid one adds nothing.
            if (take.first > 0) {
                positional[take.first] = take.second;
            } else {
                sequential.push_back(take.second);
            }
        }
    }
    reading.arguments = sequential;
    if (!positional.empty()) {
        // The map is ordered by position, so "%2$s %1$d" and "%1$d %2$s" both give int, string.
        // Unused positions leave no gap in the list, and a position used twice counts once, with
        // its last type.
        for (const auto& argument : positional) reading.arguments.push_back(argument.second);
    }
    return reading;
}

// Lists the valid conversions as written and in text order, such as "%s", "%d" with the quotes
// included.
std::string ConversionList(const PrintfReading& reading) {
    if (reading.conversions.empty()) return "none";
    std::string out;
    for (size_t i = 0; i < reading.conversions.size(); ++i) out += (i == 0 ? "\"" : ", \"") + reading.conversions[i] + "\"";
    return out;
}

}  // namespace qelerr
