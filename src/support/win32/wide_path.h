// The paths the library holds on Windows are UTF-8; the file calls take UTF-16.
#ifndef QELERROR_SUPPORT_WIN32_WIDE_PATH_H
#define QELERROR_SUPPORT_WIN32_WIDE_PATH_H

#include <string>

namespace qel {
namespace platform {

// A held path in the wide-character calls' form; empty (opens nothing) when the path
// is not UTF-8.
std::wstring WidePath(const std::string& path);

}  // namespace platform
}  // namespace qel

#endif
