// The C locales a host can set, for harnesses whose code follows the calling thread's
// C locale (TinyXML's character classes and case-insensitive keywords). Every locale
// installed here ("locale -a"; all of glibc's with locales-all) is kept once per
// distinct behaviour of the calls the parser makes, and an input runs under each kind
// whose difference from "C" it holds, not under hundreds of identical ones.
#ifndef QELERROR_FUZZ_HOST_LOCALES_H
#define QELERROR_FUZZ_HOST_LOCALES_H

#include <locale.h>

#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

struct HostLocale {
    std::string name;
    locale_t locale;
    // The bytes whose treatment differs from the C locale's; with none of them in a text,
    // the parser reads the text under this locale as under "C".
    std::bitset<256> differs;
};

// What the parser can see of one byte under the thread's locale: tolower of it as a
// char and as an unsigned char, and isspace, isalpha and isalnum of it.
inline std::string ByteTraits(int byte) {
    char as_char = static_cast<char>(byte);
    std::string traits;
    traits += static_cast<char>(std::tolower(as_char));
    traits += static_cast<char>(std::tolower(byte));
    traits += static_cast<char>((std::isspace(byte) ? 1 : 0) | (std::isalpha(byte) ? 2 : 0) |
                                (std::isalnum(byte) ? 4 : 0));
    return traits;
}

inline std::vector<std::string> AllByteTraits() {
    std::vector<std::string> traits;
    for (int byte = 0; byte < 256; ++byte) traits.push_back(ByteTraits(byte));
    return traits;
}

inline std::vector<HostLocale> FindHostLocales() {
    std::vector<std::string> names{"C"};
    if (std::FILE* list = popen("locale -a 2>/dev/null", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, list) != nullptr) {
            std::string name(line);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            if (!name.empty()) names.push_back(name);
        }
        pclose(list);
    }
    std::vector<HostLocale> kept;
    std::vector<std::string> c_traits;
    std::set<std::vector<std::string>> seen;
    for (const std::string& name : names) {
        locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
        if (locale == static_cast<locale_t>(nullptr)) continue;
        locale_t previous = uselocale(locale);
        std::vector<std::string> traits = AllByteTraits();
        uselocale(previous);
        if (c_traits.empty()) c_traits = traits;
        if (!seen.insert(traits).second) {
            freelocale(locale);
            continue;
        }
        HostLocale host{name, locale, {}};
        for (int byte = 0; byte < 256; ++byte) host.differs[byte] = traits[byte] != c_traits[byte];
        // A letter of the parser's own keywords treated otherwise changes every text.
        for (const char* letter = "xmlversionencodingstandaloneUTF"; *letter != '\0'; ++letter) {
            if (host.differs[static_cast<unsigned char>(*letter)]) host.differs.set();
        }
        kept.push_back(host);
    }
    return kept;
}

// Runs `call()` under the C locale and under each other kind of installed C locale
// whose difference the text meets, set for the calling thread; `call` returns false
// for a failure, which names the locale and aborts.
template <typename Call>
void RequireUnderEveryHostLocale(const std::string& text, Call call) {
    // Kept for the life of the process, as the locales are.
    static const std::vector<HostLocale>* const locales = new std::vector<HostLocale>(FindHostLocales());
    std::bitset<256> present;
    for (char c : text) present[static_cast<unsigned char>(c)] = true;
    for (const HostLocale& host : *locales) {
        if (host.name != "C" && (host.differs & present).none()) continue;
        locale_t previous = uselocale(host.locale);
        bool passed = call();
        uselocale(previous);
        if (!passed) {
            std::fprintf(stderr, "failed under the C locale %s\n", host.name.c_str());
            std::abort();
        }
    }
}

}  // namespace fuzz

#endif
