// The printf conversions of a catalogue text, which hosts fill with printf: what
// arguments each text takes, so that two languages of one code can be compared.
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
};

PrintfReading ReadPrintf(const std::string& text);

// "%s, %d" (or "none") for messages.
std::string ConversionList(const PrintfReading& reading);

}  // namespace qelerr

#endif
