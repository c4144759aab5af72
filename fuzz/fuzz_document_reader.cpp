// The library's reader of report texts against TinyXML's parser: on every text the XML
// guard lets through, under every kind of C locale a host can set, the same verdict,
// and where both accept the same nodes and values but for the white space the reader
// keeps (tests/support/tinyxml_mirror.h tells which).
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host_locales.h"
#include "qelerror/document_reader.h"
#include "support/tinyxml_mirror.h"

namespace {

bool Agrees(const std::string& text) {
    TiXmlDocument theirs;
    theirs.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    qel::Document ours;
    qel::ReadResult result = qel::ReadDocument(text.c_str(), ours);
    if (result == qel::ReadResult::kNotUtf8) return !theirs.Error();  // read whole, then refused
    if ((result == qel::ReadResult::kRead) == theirs.Error()) return false;
    return result != qel::ReadResult::kRead || test::TreeDifference(ours.root(), theirs).empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));  // what the library sees of it
    if (qel::CheckXmlText(text.c_str(), text.size(), qel::XmlEncoding::kUtf8).refusal != qel::XmlRefusal::kNone) {
        return 0;
    }
    fuzz::RequireUnderEveryHostLocale(text, [&] { return Agrees(text); });
    return 0;
}
