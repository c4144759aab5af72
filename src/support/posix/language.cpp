// System language and the platform's error texts on POSIX.
#include <locale.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "../platform.h"

// strerrorname_np came with glibc 2.32; the rest of posix/ needs less (secure_getenv
// 2.17, getrandom 2.25).
#if defined(__GLIBC__) && (__GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 32))
#error "the POSIX platform layer needs glibc 2.32 or later (strerrorname_np)"
#endif

namespace qel {
namespace platform {

namespace {

constexpr uint16_t kSublangDefault = 1 << 10;
constexpr uint16_t kLangUserDefault = 0x0400;

struct RegionId {
    const char* name;
    uint16_t id;
};

// The regions of the language table, with their Windows identifiers.
const RegionId kRegionIds[] = {
    {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh_MO", 0x1404}, {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_CA", 0x1009},
    {"en_AU", 0x0C09}, {"en_IE", 0x1809},
};

struct PrimaryId {
    const char* language;
    uint16_t primary;
};

// Windows primary language identifiers of the common languages.
const PrimaryId kPrimaryIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
    {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22},
    {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29},
    {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36},
    {"ka", 0x37}, {"fo", 0x38}, {"hi", 0x39}, {"mt", 0x3A}, {"ga", 0x3C}, {"ms", 0x3E},
    {"kk", 0x3F}, {"sw", 0x41}, {"uz", 0x43}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47},
    {"ta", 0x49}, {"te", 0x4A}, {"kn", 0x4B}, {"ml", 0x4C}, {"mr", 0x4E}, {"mn", 0x50},
    {"cy", 0x52}, {"km", 0x53}, {"lo", 0x54}, {"gl", 0x56}, {"si", 0x5B}, {"am", 0x5E},
    {"ne", 0x61}, {"ps", 0x63}, {"fil", 0x64},
};

const char* LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

}  // namespace

uint16_t SystemDefaultLangId() {
    const char* name = LocaleName();
    if (name == nullptr) return 0x0409;
    // ll_CC without codeset and modifier.
    std::string locale(name, std::strcspn(name, ".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return 0x0409;
    for (const RegionId& region : kRegionIds) {
        if (locale == region.name) return region.id;
    }
    std::string language = locale.substr(0, locale.find('_'));
    for (const PrimaryId& entry : kPrimaryIds) {
        if (language != entry.language) continue;
        // Chinese and English outside the table keep only their primary language.
        if (entry.primary == 0x04 || entry.primary == 0x09) return entry.primary;
        return static_cast<uint16_t>(entry.primary | kSublangDefault);
    }
    return kLangUserDefault;
}

// ---- Error texts -----------------------------------------------------------

namespace {

// Only what an error text depends on: its translation (LC_MESSAGES) and its code set
// (LC_CTYPE); the other categories would be read from disk for nothing at each start.
// "" takes the user's language from the environment as it is now, at the start.
locale_t OpenLocaleFor(uint32_t lang_id) {
    const int kTextCategories = LC_CTYPE_MASK | LC_MESSAGES_MASK;
    switch (lang_id) {
        case 0x0409:
            return newlocale(kTextCategories, "C", static_cast<locale_t>(0));
        case 0x0804:
            return newlocale(kTextCategories, "zh_CN.GBK", static_cast<locale_t>(0));
        default:  // the user's default language
            return newlocale(kTextCategories, "", static_cast<locale_t>(0));
    }
}

}  // namespace

// Held by each SystemMessages from its making to its end: glibc's newlocale and
// strerror_l take its locale and translation locks, which a fork's child would inherit
// held by a thread it does not have; a fork waits for this one instead.
pthread_mutex_t texts_lock = PTHREAD_MUTEX_INITIALIZER;

struct SystemMessages::State {
    explicit State(locale_t opened) : texts(opened) {}
    ~State() { freelocale(texts); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    locale_t texts;
};

SystemMessages::SystemMessages(uint32_t lang_id) : lang_id_(lang_id) {
    pthread_mutex_lock(&texts_lock);
    locale_t texts = OpenLocaleFor(lang_id);
    if (texts == static_cast<locale_t>(0)) return;
    state_.reset(new (std::nothrow) State(texts));
    if (state_ == nullptr) freelocale(texts);
}

SystemMessages::~SystemMessages() {
    state_.reset();
    pthread_mutex_unlock(&texts_lock);
}

void SystemMessages::LockForFork() { pthread_mutex_lock(&texts_lock); }
void SystemMessages::UnlockAfterFork() { pthread_mutex_unlock(&texts_lock); }

// glibc's error numbers end at 133 (EHWPOISON); strerrorname_np names none past its table.
extern const uint32_t kSystemMessageIdLimit = 4096;

int SystemMessages::Format(uint32_t id, char* buffer, int size) {
    if (state_ == nullptr || size <= 0 || id > 0x7FFFFFFF) return -1;
    int code = static_cast<int>(id);
    // strerror_l answers every number, building "Unknown error N" on the heap for those
    // glibc does not know; their names (strerrorname_np, glibc 2.32) tell them apart
    // without that cost.
    if (strerrorname_np(code) == nullptr) return -1;
    const char* text = strerror_l(code, state_->texts);
    if (text == nullptr) return -1;
    size_t length = std::strlen(text);
    if (length + 1 > static_cast<size_t>(size)) return -1;
    std::memcpy(buffer, text, length + 1);
    return static_cast<int>(length);
}

}  // namespace platform
}  // namespace qel
