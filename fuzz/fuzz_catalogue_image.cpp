// The catalogue image reader on any bytes: opening never reads outside them, and an
// image it accepts answers only texts inside them. The size field and the checksum are
// set to fit the input (the chunks' checksums too), so that the fuzzer reaches the
// checks of the parts behind them, and the slots' checks at their first lookup: an
// opened image is asked for every item and for codes taken from the input.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qelerror/catalogue_image.h"
#include "support/image_walk.h"
#include "support/qlog.h"

// A damaged chunk's record is dropped.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::OverrideLogSink(&qel::DropLogRecord);
    return 0;
}

namespace {

// Lookups of codes from the input's last words in every module, with a language and
// without: each reads only slots of chunks found sound, and answers inside the image.
bool LookupsReadInside(const qel::CatalogueImage& image, const uint8_t* data, size_t size) {
    const char* begin = image.data();
    const char* end = begin + image.size();
    auto inside = [&](const char* text) { return text == nullptr || (text >= begin && text < end); };
    bool ok = true;
    for (size_t at = size >= 64 ? size - 64 : 0; ok && at + 4 <= size; at += 4) {
        uint32_t code;
        std::memcpy(&code, data + at, sizeof code);
        for (uint32_t l = 0; ok && l < image.LanguageCount(); ++l) {
            for (uint32_t m = 0; ok && m < image.ModuleCount(l); ++m) {
                std::string module(image.ModuleName(l, m).text, image.ModuleName(l, m).length);
                const char* msg = nullptr;
                const char* sug = nullptr;
                const char* language = nullptr;
                if (image.Find(image.Language(l).text, module.c_str(), code, &msg, &sug)) ok = inside(msg) && inside(sug);
                if (image.FindAny(module.c_str(), code, &msg, &sug, &language)) {
                    ok = ok && inside(msg) && inside(sug) && inside(language);
                }
            }
        }
    }
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t usable = size / 8 * 8;
    std::vector<uint64_t> words(usable / 8 + 1);
    char* bytes = reinterpret_cast<char*>(words.data());
    if (usable != 0) std::memcpy(bytes, data, usable);
    if (usable >= sizeof(qel::image::Header) && (data[usable - 1] & 1) == 0) {
        // Resealed unless the input's last byte asks for it as it is.
        uint32_t field = static_cast<uint32_t>(usable);
        std::memcpy(bytes + offsetof(qel::image::Header, size), &field, sizeof field);
        qel::image::Seal(bytes, usable);
    }
    qel::CatalogueImage image;
    std::string why;
    if (!image.Open(bytes, usable, why)) return 0;
    // What a start resolves for its default language and system, as the input's first
    // byte chooses: none of it may lead a lookup outside.
    static const char* const kDefaults[] = {"en-us", "zh-cn", "unknown", "zh-tw"};
    image.ResolveFor(kDefaults[data[0] & 3], (data[0] & 4) != 0);
    if (!LookupsReadInside(image, data, size) || !ImageReadsInside(image)) std::abort();
    return 0;
}
