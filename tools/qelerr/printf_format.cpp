/*
 * Takes printf format strings apart and reports what would go wrong when they are used. ReadPrintf
 * walks over a text once and gathers its conversions and their arguments in a PrintfReading; the
 * functions after it look only at such readings. HomePlatformFindings judges a single reading by
 * what printf implementations accept, and TranslationMismatch holds a translation's reading
 * against its msgid's. An argument is recorded under two names, the C type that is passed and a
 * finer kind that serves the comparison.
 */
#include "printf_format.h"

#include <cstring>
#include <map>

namespace qelerr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits followed by '$' at `at`: the 1-based position, or 0 (and `at` unchanged).
int Position(const std::string& text, size_t& at) {
    // "2$s" gives 2 and moves at to the s; "10d" gives 0 and leaves at, so that the caller reads
    // the digits as a width. The loop stops once value reaches 100000, which prevents overflow and
    // holds positions to 999999 at most, and with them the size of types in ReadPrintf.
    size_t end = at;
    int value = 0;
    while (end < text.size() && IsDigit(text[end]) && value < 100000) value = value * 10 + (text[end++] - '0');
    if (end == at || end >= text.size() || text[end] != '$' || value == 0) return 0;
    at = end + 1;
    return value;
}

// The argument of a conversion character under a length modifier; "" when invalid.
std::string ArgumentOf(const std::string& length, char conversion) {
    // A length that does not fit its conversion, as in "hs", gives "", and ReadPrintf then lists
    // the conversion as invalid.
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

// The type msgfmt --check-format tells a valid conversion's argument by: its kind with
// signedness, and its size as the length modifier gives it.
std::string FormatType(const std::string& length, char conversion) {
    // L before an integer conversion counts as ll, as in ArgumentOf. A plain %d gives " signed";
    // the result is never empty, which ReadPrintf needs to tell an unused position from a used
    // one.
    if (std::strchr("di", conversion) != nullptr) return (length == "L" ? "ll" : length) + " signed";
    if (std::strchr("ouxX", conversion) != nullptr) return (length == "L" ? "ll" : length) + " unsigned";
    if (std::strchr("eEfFgGaA", conversion) != nullptr) return length == "L" ? "long double" : "double";
    // %C and %lc are one type, and so are %S and %ls below.
    if (conversion == 'c' || conversion == 'C') return conversion == 'C' || length == "l" ? "wide char" : "char";
    if (conversion == 's' || conversion == 'S') return conversion == 'S' || length == "l" ? "wide string" : "string";
    if (conversion == 'n') return length + " count";
    return "pointer";
}

// Whether the conversion at `start`, `end` past its last character, probably stands
// for a percent sign: it takes the space flag ("100% sure"), or it follows a number
// (with a space or without) and a word goes on after it ("50 %done").
bool LooksLikePercentSign(const std::string& text, size_t start, size_t end) {
    // Only a space directly after the % counts; a deliberate "% d" is suspected as well.
    if (start + 1 < text.size() && text[start + 1] == ' ') return true;
    // In "50 %done" the conversion is %d, with a digit two places before it and the letter o after
    // it. "50 %d" has no letter after it and is not suspected.
    bool after_number = (start >= 1 && IsDigit(text[start - 1])) ||
                        (start >= 2 && text[start - 1] == ' ' && IsDigit(text[start - 2]));
    return after_number && end < text.size() && IsLetter(text[end]);
}

}  // namespace

PrintfReading ReadPrintf(const std::string& text) {
    PrintfReading reading;
    std::map<int, std::pair<std::string, std::string>> positional;  // position -> argument, type
    std::vector<std::pair<std::string, std::string>> sequential;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') continue;
        // A lone % at the end leaves at equal to the size; the steps below then take nothing, and
        // it is listed as invalid.
        size_t start = at++;
        if (at < text.size() && text[at] == '%') {
            reading.percent_literal = true;
            continue;
        }
        auto invalid = [&](size_t end) {
            reading.invalid.emplace_back(start, text.substr(start, end - start));
            // The loop's own ++at then moves on to the character after the invalid part.
            at = end - 1;
        };
        // Filled in the order printf fetches its arguments, width, precision, value, so %*.*f
        // takes int, int, double.
        std::vector<std::pair<int, std::string>> takes;  // position (0: next) and argument
        int position = Position(text, at);
        bool named = position > 0;
        while (at < text.size() && std::strchr("-+ #0'I", text[at]) != nullptr &&
               !(text[at] == 'I' && at + 1 < text.size() && (text[at + 1] == '6' || text[at + 1] == '3'))) {
            ++at;
        }
        if (at < text.size() && text[at] == '*') {
            ++at;
            takes.emplace_back(Position(text, at), "int");
            named = named || takes.back().first > 0;
        }
        while (at < text.size() && IsDigit(text[at])) ++at;
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (at < text.size() && text[at] == '*') {
                ++at;
                takes.emplace_back(Position(text, at), "int");
                named = named || takes.back().first > 0;
            }
            while (at < text.size() && IsDigit(text[at])) ++at;
        }
        std::string length;
        // Longer names stand before their own beginnings; with h before hh, "%hhd" would stop at
        // the second h and be invalid.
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
        std::string conversion = text.substr(start, at + 1 - start);
        reading.conversions.push_back(conversion);
        if (named) reading.positional.push_back(conversion);
        if (text[at] == 'n') reading.counts.push_back(conversion);
        if (LooksLikePercentSign(text, start, at + 1)) reading.percent_signs.emplace_back(start, conversion);
        std::string type = FormatType(length, text[at]);
        for (size_t i = 0; i < takes.size(); ++i) {
            // Only the last item is the conversion's own argument; those before it come from stars
            // and have the type of a plain %d.
            std::pair<std::string, std::string> taken(takes[i].second, i + 1 == takes.size() ? type : FormatType("", 'd'));
            if (takes[i].first > 0) {
                // A position used twice is one argument: "%1$s %1$s" takes a single string.
                positional[takes[i].first] = taken;
            } else {
                sequential.push_back(taken);
            }
        }
    }
    reading.mixed = !positional.empty() && !sequential.empty();
    for (const auto& argument : sequential) {
        reading.arguments.push_back(argument.first);
        reading.types.push_back(argument.second);
    }
    if (!positional.empty()) {
        for (const auto& argument : positional) reading.arguments.push_back(argument.second.first);
        if (sequential.empty()) {
            // The highest position sets the size, so "%2$d %1$s" gives the same types as "%s %d".
            // For "%1$s %3$d" there are three places, the second stays empty and ignored becomes
            // 2.
            reading.types.resize(static_cast<size_t>(positional.rbegin()->first));
            for (const auto& argument : positional) reading.types[argument.first - 1] = argument.second.second;
            for (size_t i = 0; i < reading.types.size() && reading.ignored == 0; ++i) {
                if (reading.types[i].empty()) reading.ignored = static_cast<int>(i) + 1;
            }
        }
    }
    return reading;
}

std::string QuotedList(const std::vector<std::string>& conversions) {
    std::string out;
    for (size_t i = 0; i < conversions.size(); ++i) out += (i == 0 ? "\"" : ", \"") + conversions[i] + "\"";
    return out;
}

std::string ConversionList(const PrintfReading& reading) {
    return reading.conversions.empty() ? "none" : QuotedList(reading.conversions);
}

std::vector<PrintfFinding> HomePlatformFindings(const PrintfReading& reading, const std::string& what,
                                                bool positional_allowed) {
    std::vector<PrintfFinding> findings;
    // At most one of these three branches reports, so positions that are not allowed are not also
    // blamed for a gap.
    if (reading.mixed) {
        std::vector<std::string> others;
        // positional holds some of the conversions in the same order, so one pass with a second
        // index separates them: "%1$s %d" leaves %d for others.
        for (size_t i = 0, p = 0; i < reading.conversions.size(); ++i) {
            if (p < reading.positional.size() && reading.positional[p] == reading.conversions[i]) {
                ++p;
            } else {
                others.push_back(reading.conversions[i]);
            }
        }
        findings.push_back({true, "positional-conversion",
                            what + " mixes conversions that name their argument (" + QuotedList(reading.positional) +
                                ") with others (" + QuotedList(others) + "), which no printf reads"});
    } else if (!reading.positional.empty() && !positional_allowed) {
        findings.push_back({true, "positional-conversion",
                            what + " takes its arguments by position (" + QuotedList(reading.positional) +
                                "), which Microsoft's printf family does not read (only _printf_p and its kin "
                                "do): a host there prints \"$\" and the conversion's letter; write the "
                                "conversions in the order of the arguments, or give the Item Printf=\"positional\" "
                                "when its host formats it with a printf that reads positions"});
    } else if (reading.ignored > 0) {
        findings.push_back({true, "positional-conversion",
                            what + " takes its arguments by position (" + QuotedList(reading.positional) +
                                ") but none takes argument " + std::to_string(reading.ignored) +
                                ", so that printf cannot find those after it"});
    }
    if (!reading.counts.empty()) {
        findings.push_back({true, "percent-n",
                            what + " has " + QuotedList(reading.counts) +
                                ", which writes through its argument: Microsoft's printf family refuses it "
                                "(the program stops), and so does glibc's under _FORTIFY_SOURCE; a percent sign "
                                "is written %%"});
    }
    // The first member is false here, unlike in the findings above, as the conversion is only
    // suspected.
    for (const auto& sign : reading.percent_signs) {
        findings.push_back({false, "percent-sign",
                            what + " has \"" + sign.second + "\", which printf reads as a conversion: did you mean "
                                "\"%%\" (a percent sign)?"});
    }
    return findings;
}

// Returns "" when no difference is found, else the first one. source.invalid is not looked at, so
// the words "unlike its msgid" hold only if the caller passes a msgid without invalid conversions.
std::string TranslationMismatch(const PrintfReading& source, const PrintfReading& translation) {
    if (!translation.invalid.empty()) {
        return "the translation is not a valid printf format (\"" + translation.invalid.front().second +
               "\"), unlike its msgid";
    }
    if (translation.mixed || translation.ignored > 0) return std::string();  // HomePlatformFindings tells these
    // types is counted, not conversions: stars add to it, and a repeated position does not.
    if (translation.types.size() != source.types.size()) {
        return "the translation takes " + std::to_string(translation.types.size()) + " printf argument" +
               (translation.types.size() == 1 ? "" : "s") + " (" + ConversionList(translation) + ") where its msgid takes " +
               std::to_string(source.types.size()) + " (" + ConversionList(source) + ")";
    }
    for (size_t i = 0; i < source.types.size(); ++i) {
        // types is in argument order, so a translation may reorder by position. %d against %u
        // differs (" signed", " unsigned") although both take an int.
        if (source.types[i] == translation.types[i]) continue;
        return "the translation's printf argument " + std::to_string(i + 1) + " is not of the type its msgid's is (" +
               ConversionList(translation) + " against " + ConversionList(source) + ")";
    }
    return std::string();
}

}  // namespace qelerr
