// Windows callers speak GBK unless the host names UTF-8: no locale rule, no codesets
// beyond those two.
#include "../platform.h"

namespace qel {
namespace platform {

bool HostLocaleCodeset(std::string&, std::string&) { return false; }
bool CodesetAvailable(const char*) { return false; }
bool CodesetToUtf8(const char*, const char*, size_t, std::string&) { return false; }
bool Utf8ToCodeset(const char*, const char*, size_t, std::string&) { return false; }
size_t CodesetWholeCharacters(const char*, const char*, size_t length) { return length; }

}  // namespace platform
}  // namespace qel
