// System language and the system message table on Windows.
#include <windows.h>

#include <new>

#include "../platform.h"

namespace qel {
namespace platform {

uint16_t SystemDefaultLangId() { return GetSystemDefaultLangID(); }

// FormatMessageW keeps nothing open between texts.
struct SystemMessages::State {};

SystemMessages::SystemMessages(uint32_t lang_id) : lang_id_(lang_id) {}

SystemMessages::~SystemMessages() = default;

// FormatMessage leaves no lock to a child: Windows has no fork().
void SystemMessages::LockForFork() {}
void SystemMessages::UnlockAfterFork() {}

int SystemMessages::Format(uint32_t id, char* buffer, int size) {
    if (size <= 0) return -1;
    // The system's table, inserts left as they stand, the text on one line (its line
    // breaks become spaces), in UTF-16: the wide call does not pass through the ANSI
    // code page, which cannot hold Chinese under 1252.
    const DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    wchar_t wide[2048];
    DWORD units = FormatMessageW(kFlags, nullptr, id, lang_id_, wide, sizeof wide / sizeof wide[0], nullptr);
    if (units == 0) return -1;
    // Every text of the table ends in one character (a space once on one line) that
    // the catalogue does not keep.
    --units;
    if (units == 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Chinese texts in GBK (code page 936), whatever the host's ANSI code page: the
    // product's Windows hosts read them so. Every other language in the ANSI code page,
    // as the narrow call gives them.
    UINT page = PRIMARYLANGID(lang_id_) == LANG_CHINESE ? 936 : CP_ACP;
    int n = WideCharToMultiByte(page, 0, wide, static_cast<int>(units), buffer, size - 1, nullptr, nullptr);
    if (n <= 0) return -1;
    buffer[n] = '\0';
    return n;
}

// The message table may hold a text for any id the library reads.
extern const uint32_t kSystemMessageIdLimit = 16000;

}  // namespace platform
}  // namespace qel
