// The escapes of a text between double quotes, as a PO file or JSON writes it: both
// escape the quote, the backslash, the line feed, the carriage return and the tab
// alike, and differ only in the other control characters.
#ifndef QELERR_ESCAPE_H
#define QELERR_ESCAPE_H

#include <string>

namespace qelerr {

enum class EscapeStyle {
    kPo,    // \a \b \f \v by name, any other control character (and DEL) in octal: "\033"
    kJson,  // any other control character as "\u001b"; DEL as it is
};

// `text` escaped in `style`, without the quotes around it.
std::string Escaped(const std::string& text, EscapeStyle style);

}  // namespace qelerr

#endif
