// The printf conversions of a catalogue text, which hosts fill with printf: what
// arguments each text takes, so that two languages of one code can be compared, and
// what the home platform's C runtime (Microsoft's printf family) reads otherwise than
// an author may think.
#ifndef QELERR_PRINTF_FORMAT_H
#define QELERR_PRINTF_FORMAT_H

#include <cstddef>
#include <string>
#include <vector>

namespace qelerr {

struct PrintfReading {
    std::vector<std::string> conversions;  // as written ("%-5s", "%*d"), "%%" left out
    std::vector<std::string> arguments;    // the argument each takes, in order ("int", "string", ...)
    // Conversions that are not valid ("%q", a "%" at the end): offset and text.
    std::vector<std::pair<size_t, std::string>> invalid;
    // Each argument's type as msgfmt --check-format tells them apart (signedness and
    // size: "%u" is not "%d", "%ld" is not "%d"), by argument number; "" for a number
    // no conversion takes.
    std::vector<std::string> types;
    std::vector<std::string> positional;  // conversions that name their argument ("%2$d")
    bool mixed = false;                   // conversions that name their argument and others that do not
    int ignored = 0;                      // the first argument number below the highest that none takes
    std::vector<std::string> counts;      // "%n" conversions, which write through their argument
    // Conversions that probably stand for a percent sign ("100% sure" reads "% s",
    // "50 %done" reads "%d"): offset and text.
    std::vector<std::pair<size_t, std::string>> percent_signs;
    bool percent_literal = false;  // "%%"

    bool IsFormat() const { return (!conversions.empty() || percent_literal) && invalid.empty(); }
};

PrintfReading ReadPrintf(const std::string& text);

// "%s, %d" (or "none") for messages.
std::string ConversionList(const PrintfReading& reading);
// "\"%2$d\", \"%1$s\"" for messages.
std::string QuotedList(const std::vector<std::string>& conversions);

// What a text's conversions do on the home platform that its author probably did not
// mean: an error for positions (unless `positional_allowed`: the host formats the text
// with a printf that reads them), for a mix of kinds or an argument left out among
// positions and for "%n"; a warning for what reads as a percent sign. Each finding's
// text follows `what` ("the message of code 0x1 (1)").
struct PrintfFinding {
    bool error = true;
    const char* check = "";  // "positional-conversion", "percent-n", "percent-sign"
    std::string text;
};
std::vector<PrintfFinding> HomePlatformFindings(const PrintfReading& reading, const std::string& what,
                                                bool positional_allowed);

// A translation's conversions against its source text's, as msgfmt --check-format
// compares them: the translation is a valid format, takes as many arguments, each of
// the same type; it may take them by position. "" when they agree, and for a mix of
// kinds or an argument left out among positions, which HomePlatformFindings tells.
std::string TranslationMismatch(const PrintfReading& source, const PrintfReading& translation);

}  // namespace qelerr

#endif
