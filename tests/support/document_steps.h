// The document model's steps as the tracker takes them: an entry prepared first, then
// a new document made around it or the entry placed within a measured document.
#ifndef QELERROR_TESTS_DOCUMENT_STEPS_H
#define QELERROR_TESTS_DOCUMENT_STEPS_H

#include <tinyxml.h>

#include <memory>

#include "qelerror/comerr_document.h"

namespace test {

// A new document of business `bizid` holding `error`; null when memory runs out.
inline std::unique_ptr<TiXmlDocument> NewDocument(const char* bizid, const qel::ErrorEntry& error) {
    std::unique_ptr<TiXmlElement> info = qel::PrepareErrInfo(error);
    return info != nullptr ? qel::MakeComErrXml(bizid, info) : nullptr;
}

// Puts `error` first in `document`, as a recording does: QELERR_OK, QELERR_NO_MEMORY
// (the document as it was) or QELERR_BAD_DOCUMENT.
inline int PlaceError(TiXmlDocument& document, const qel::ErrorEntry& error) {
    qel::DocumentSize size;
    if (!qel::MeasureDocument(document, size)) return QELERR_INVALID_ARGUMENT;
    std::unique_ptr<TiXmlElement> info = qel::PrepareErrInfo(error);
    if (info == nullptr) return QELERR_NO_MEMORY;
    TiXmlElement removed("removed");
    return qel::PlaceErrInfoWithin(document, size, info, qel::ErrInfoSize(*info), removed);
}

}  // namespace test

#endif
