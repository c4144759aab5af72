// The report-text printer against TinyXML's printer, from the outside: arbitrary text
// read as a caller's report (what the library stores), then the same nodes built as a
// TinyXML document, must print to the same bytes through both, and measure as long as
// they print; so must the document after the library's own entry went into it.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "qelerror/comerr_document.h"
#include "qelerror/document_printer.h"
#include "support/tinyxml_mirror.h"

namespace {

void RequireSamePrint(qel::Document& document) {
    std::string ours;
    qel::PrintDocument(document.root(), ours, document.printed);
    fuzz::Require(ours == test::TinyXmlPrint(document.root()));
    fuzz::Require(ours.size() == document.printed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));  // what the library sees of it

    std::unique_ptr<qel::Document> stored;
    if (qel::ParseReportText(text.c_str(), stored) != QELERR_OK) return 0;
    RequireSamePrint(*stored);
    qel::Record* record = qel::NewRecord(qel::ErrorEntry{"fuzz", -7, " a  <b> ", "2021-02-03 04:05:06", 1});
    fuzz::Require(record != nullptr);
    qel::Removed removed;
    if (qel::PlaceRecord(*stored, record, removed) == QELERR_OK) RequireSamePrint(*stored);
    qel::FreeRecords(record);
    return 0;
}
