// The report-text printer against TinyXML's printer: arbitrary text parsed as a
// caller's report (what the library stores), and parsed as TinyXML reads any text,
// must print to the same bytes through both.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "qelerror/comerr_document.h"
#include "qelerror/document_printer.h"

namespace {

void RequireSamePrint(const TiXmlNode& node, size_t expected) {
    TiXmlPrinter printer;
    node.Accept(&printer);
    std::string ours;
    qel::PrintDocument(node, ours, expected);
    fuzz::Require(ours.size() == printer.Size() && ours == printer.CStr());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));  // what the library sees of it

    std::unique_ptr<TiXmlDocument> stored;
    qel::DocumentSize measured;
    if (qel::ParseReportText(text.c_str(), stored, measured) == QELERR_OK) {
        RequireSamePrint(*stored, measured.printed);
    }

    // Any text the library's guard lets TinyXML's parser see (not too deep, no UTF-8
    // cut short where the parser would read past it), in bytes or UTF-8, even when it
    // stops at an error: what it built so far is a document too.
    for (qel::XmlEncoding encoding : {qel::XmlEncoding::kDetected, qel::XmlEncoding::kUtf8}) {
        if (qel::CheckXmlText(text.c_str(), text.size(), encoding).refusal != qel::XmlRefusal::kNone) continue;
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr,
                       encoding == qel::XmlEncoding::kUtf8 ? TIXML_ENCODING_UTF8 : TIXML_DEFAULT_ENCODING);
        RequireSamePrint(document, 0);
    }
    return 0;
}
