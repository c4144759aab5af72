// The document model's steps as the tracker takes them: an entry made first, then a
// new document made around it or the entry placed within a measured document; and
// a document printed.
#ifndef QELERROR_TESTS_DOCUMENT_STEPS_H
#define QELERROR_TESTS_DOCUMENT_STEPS_H

#include <memory>
#include <string>

#include "qelerror/comerr_document.h"
#include "qelerror/document_printer.h"

namespace test {

// A new document of business `bizid` holding `error`; null when memory runs out.
inline std::unique_ptr<qel::Document> NewDocument(const char* bizid, const qel::ErrorEntry& error) {
    qel::Record* record = qel::NewRecord(error);
    if (record == nullptr) return nullptr;
    std::unique_ptr<qel::Document> document;
    if (qel::MakeComErrXml(bizid, record, document) != QELERR_OK) qel::FreeRecords(record);
    return document;
}

// Puts `error` first in `document`, as a recording does: QELERR_OK, QELERR_NO_MEMORY
// (the document as it was), QELERR_BAD_DOCUMENT or QELERR_INVALID_ARGUMENT.
inline int PlaceError(qel::Document& document, const qel::ErrorEntry& error) {
    qel::Record* record = qel::NewRecord(error);
    if (record == nullptr) return QELERR_NO_MEMORY;
    qel::Removed removed;
    int result = qel::PlaceRecord(document, record, removed);
    qel::FreeRecords(record);  // kept when it was not placed
    return result;
}

// The report text of `document` (or of any node of one).
inline std::string Printed(const qel::Node& node) {
    std::string text;
    qel::PrintDocument(node, text);
    return text;
}

// A caller's report text read as the library stores it; null when refused.
inline std::unique_ptr<qel::Document> Read(const std::string& text) {
    std::unique_ptr<qel::Document> document;
    qel::ParseReportText(text.c_str(), document);
    return document;
}

}  // namespace test

#endif
