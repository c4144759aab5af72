// System language and the system message table on Windows.
#include <windows.h>

#include "../platform.h"

namespace qel {
namespace platform {

uint16_t SystemDefaultLangId() { return GetSystemDefaultLangID(); }

SystemMessages::SystemMessages(uint32_t lang_id) : lang_id_(lang_id), state_(nullptr) {}

SystemMessages::~SystemMessages() = default;

int SystemMessages::Format(uint32_t id, char* buffer, int size) {
    // FROM_SYSTEM | IGNORE_INSERTS | MAX_WIDTH_MASK: one line, no inserts.
    const DWORD kFlags = 0x12FF;
    return static_cast<int>(FormatMessageA(kFlags, nullptr, id, lang_id_, buffer,
                                           static_cast<DWORD>(size), nullptr));
}

}  // namespace platform
}  // namespace qel
