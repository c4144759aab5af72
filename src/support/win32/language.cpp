// System language and the system message table on Windows.
#include <windows.h>

#include "../platform.h"

namespace qel {
namespace platform {

uint16_t SystemDefaultLangId() { return GetSystemDefaultLangID(); }

// FormatMessageA keeps nothing open between texts.
struct SystemMessages::State {};

SystemMessages::SystemMessages(uint32_t lang_id) : lang_id_(lang_id) {}

SystemMessages::~SystemMessages() = default;

int SystemMessages::Format(uint32_t id, char* buffer, int size) {
    // The system's table, inserts left as they stand, the text on one line (its line
    // breaks become spaces).
    const DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    DWORD written = FormatMessageA(kFlags, nullptr, id, lang_id_, buffer, static_cast<DWORD>(size), nullptr);
    if (written == 0) return -1;
    // Every text of the table ends in one character (a space once on one line) that
    // the catalogue does not keep.
    buffer[written - 1] = '\0';
    return static_cast<int>(written - 1);
}

// The message table may hold a text for any id the library reads.
extern const uint32_t kSystemMessageIdLimit = 16000;

}  // namespace platform
}  // namespace qel
