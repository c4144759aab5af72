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
    const qel::CatalogueImage& image = catalogue.Frozen().image();
    for (uint32_t l = 0; l < image.LanguageCount(); ++l) {
        LanguageTexts& modules = texts[std::string(image.Language(l).text, image.Language(l).length)];
        for (uint32_t m = 0; m < image.ModuleCount(l); ++m) {
            ModuleTexts& entry = modules[std::string(image.ModuleName(l, m).text, image.ModuleName(l, m).length)];
            entry.description = image.ModuleDescription(l, m);
            for (const qel::FrozenCatalogue::Item& item : catalogue.Items(l, m)) entry.items[item.code] = item;
        }
    }
    return texts;
}

}  // namespace qelerr

#endif
