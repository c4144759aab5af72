// The catalogue image reader on any bytes: opening never reads outside them, and an
// image it accepts answers only texts inside them. The size field and the checksum are
// set to fit the input, so that the fuzzer reaches the checks of the parts behind them.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qelerror/catalogue_image.h"
#include "support/image_walk.h"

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
    if (image.Open(bytes, usable, why) && !ImageReadsInside(image)) std::abort();
    return 0;
}
