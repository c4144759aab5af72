// Reads every answer an opened catalogue image gives (names, descriptions, items, hits
// and misses, in one language and without one) and tells whether each lies inside the
// image's bytes. Shared by the damaged-image tests and the image reader's fuzz harness.
#ifndef QELERROR_TESTS_IMAGE_WALK_H
#define QELERROR_TESTS_IMAGE_WALK_H

#include <cstring>
#include <string>

#include "qelerror/catalogue_image.h"

inline bool ImageReadsInside(const qel::CatalogueImage& image) {
    const char* begin = image.data();
    const char* end = begin + image.size();
    auto inside = [&](const char* text) {
        return text == nullptr || (text >= begin && text < end && text + std::strlen(text) < end);
    };
    bool ok = inside(image.DefaultLanguage());
    for (uint32_t l = 0; ok && l < image.LanguageCount(); ++l) {
        ok = inside(image.Language(l).text);
        for (uint32_t m = 0; ok && m < image.ModuleCount(l); ++m) {
            ok = inside(image.ModuleName(l, m).text) && inside(image.ModuleDescription(l, m));
            std::string module(image.ModuleName(l, m).text, image.ModuleName(l, m).length);
            for (const qel::CatalogueImage::Item& item : image.Items(l, m)) {
                ok = ok && inside(item.message) && inside(item.suggestion);
                for (uint32_t code : {item.code, item.code + 1}) {
                    const char* msg = nullptr;
                    const char* sug = nullptr;
                    if (image.Find(image.Language(l).text, module.c_str(), code, &msg, &sug)) {
                        ok = ok && inside(msg) && inside(sug);
                    }
                    const char* language = nullptr;
                    if (image.FindAny(module.c_str(), code, &msg, &sug, &language)) {
                        ok = ok && inside(language) && inside(msg) && inside(sug);
                    }
                }
            }
        }
    }
    return ok;
}

#endif
