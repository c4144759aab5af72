// The started catalogue as ordered maps, for the commands that walk it: languages,
// their modules, and each module's items by code. Texts stay the catalogue's own.
#ifndef QELERR_CATALOGUE_TEXTS_H
#define QELERR_CATALOGUE_TEXTS_H

#include <cstdint>
#include <map>
#include <string>

#include "qelerror/qelerrmgr.h"

namespace qelerr {

struct ModuleTexts {
    std::string description;
    std::map<uint32_t, qel::FrozenCatalogue::Item> items;
};
using LanguageTexts = std::map<std::string, ModuleTexts>;
using CatalogueTexts = std::map<std::string, LanguageTexts>;

inline CatalogueTexts TextsOf(const qel::CQelError& catalogue) {
    CatalogueTexts texts;
    const qel::FrozenCatalogue& frozen = catalogue.Frozen();
    for (const qel::FrozenCatalogue::Language& language : frozen.languages()) {
        LanguageTexts& modules = texts[language.code];
        for (const qel::FrozenCatalogue::Module& module : language.modules) {
            ModuleTexts& entry = modules[module.name];
            entry.description = module.description;
            for (const qel::FrozenCatalogue::Item& item : frozen.Items(language, module)) entry.items[item.code] = item;
        }
    }
    return texts;
}

}  // namespace qelerr

#endif
