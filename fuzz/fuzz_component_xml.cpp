// SetComponentErrorXml with arbitrary text, then every read path and a recording.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "xml_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string id = "FUZZ";
    fuzz::Require(QelErr_SetBusinessID(id.c_str()) == QELERR_OK);
    if (size > 0 && data[0] == '!') fuzz::Require(QelErr_SetComponentError("before", 1, "x") == QELERR_OK);
    std::string before = GetComponentErrorXml();

    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));  // what the library sees of it
    fuzz::RequireCheckMatchesParser(text, qel::XmlEncoding::kUtf8);
    int result = 0;
    fuzz::RequireLinearTime(text.size(), [&] { result = QelErr_SetComponentErrorXml(text.c_str()); });
    fuzz::Require(result == QELERR_OK || result == QELERR_INVALID_ARGUMENT || result == QELERR_NO_MEMORY || result == QELERR_BAD_DOCUMENT || result == QELERR_BUSINESS_ID_MISMATCH);
    if (result != QELERR_OK) fuzz::Require(GetComponentErrorXml() == before);  // a refused text changes nothing
    fuzz::CheckReads(id);
    fuzz::CheckRecording(id);
    return 0;
}
