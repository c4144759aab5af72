// The component error document: the XML document of one business (document_nodes.h),
// built one error at a time, converted to and from the fixed-size stack record, and a
// caller's report text read and checked before it is stored. Texts in documents are
// UTF-8, the record's are the callers' (GBK, or the host's choice:
// CurrentCallerEncoding). Nothing here locks or logs: the tracker does both around these
// calls.
//
// Shape of a stored document:
//   <?xml version="1.0" encoding="utf-8" ?>
//   <Message>
//     <Business ID="…" Result="FAILURE" />
//     <ErrorList>
//       <ErrInfo ComName="…" ErrCode="…" Time="YYYY-MM-DD hh:mm:ss">text</ErrInfo> …
//     </ErrorList>
//   </Message>
#ifndef QELERROR_COMERR_DOCUMENT_H
#define QELERROR_COMERR_DOCUMENT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "qelerror.h"
#include "document_nodes.h"

namespace qel {

// The longest report text a caller may hand over (4 MiB); a longer one is refused as
// not well-formed. A stored document never prints longer, so that every report text
// the library hands out is taken back: a caller's document that would is refused, and
// a recording drops a business's oldest errors to stay within it.
constexpr size_t kMaxComponentXmlBytes = 4u << 20;

// What a recording took out of a document: the component's earlier entries and the
// oldest errors dropped to stay within kMaxComponentXmlBytes (`dropped` of them). The
// records among them are chained by `next` and freed when it goes, which the tracker
// lets happen after its lock is released; a caller's elements stay in their
// document's arena.
struct Removed {
    Removed() = default;
    ~Removed() {
        if (chain != nullptr) FreeRecords(chain);
    }
    Removed(const Removed&) = delete;
    Removed& operator=(const Removed&) = delete;
    void Add(Node& node) {
        if (node.kind != NodeKind::kRecord) return;
        node.next = chain;
        chain = &node;
    }
    Node* chain = nullptr;
    int dropped = 0;
};

// A new document of business `bizid` around `record`, which it takes (null in
// `record` then): QELERR_OK; QELERR_NO_MEMORY or QELERR_INVALID_ARGUMENT (the error
// alone would print longer than a report text may be), the record kept.
int MakeComErrXml(std::string_view bizid, Record*& record, std::unique_ptr<Document>& document);

// Puts `record` first in `document` (the document takes it: null in `record` then):
// before the first ErrInfo that is not of its component, every earlier ErrInfo of its
// component moved to `removed`, then the oldest errors (the last ones of the
// ErrorList) until the report text is within kMaxComponentXmlBytes again. Allocates
// nothing. QELERR_BAD_DOCUMENT (no ErrorList) or QELERR_INVALID_ARGUMENT (even
// without every other error the report text would be longer) keep the record and
// change nothing.
int PlaceRecord(Document& document, Record*& record, Removed& removed);

// What PlaceEntry gives for an entry that finds no block to go into.
constexpr int kRecordNeedsBlock = -1000;

// As PlaceRecord for an entry not yet made (its texts in document text, of `sizes`):
// it is made in the block of its component's earlier entry that has room for it, in
// that entry's place in the list of blocks, so that a component's errors one after
// another take no block of their own. kRecordNeedsBlock, changing nothing, when there
// is no such entry.
int PlaceEntry(Document& document, const ErrorEntry& entry, const EntrySizes& sizes, Removed& removed);

// A caller's report text read into the document that will be stored, with the
// library's declaration put in front when it has none, and measured. QELERR_OK;
// QELERR_INVALID_ARGUMENT when it is not XML this library takes (too long, or printing
// longer than that, nested too deep, too many attributes on an element, not UTF-8
// (also where a character reference names a surrogate or a number past U+10FFFF), not
// well-formed, empty, or with a declaration that would not print back as it reads);
// QELERR_NO_MEMORY.
int ParseReportText(const char* text, std::unique_ptr<Document>& document);

// Whether a read report is one this library stores for business `bizid`:
// QELERR_OK, QELERR_BAD_DOCUMENT (not of the document's shape) or
// QELERR_BUSINESS_ID_MISMATCH. `success` tells a report whose Result is "SUCCESS".
int CheckReport(const Document& document, std::string_view bizid, bool& success);

// The entries of a record that lie inside it: a count above ten is cut to ten.
int StackEntryCount(const _COMERRSTACK_& stack);

// A record's text field up to its NUL, or its whole size when it holds none.
inline std::string_view FieldText(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// A new document of the errors of `stack`, measured: QELERR_OK or QELERR_NO_MEMORY.
int StackToXml(const _COMERRSTACK_& stack, std::unique_ptr<Document>& document);

// Fills `stack` (cleared first) from a stored document, at most ten entries:
// QELERR_OK, or QELERR_BAD_DOCUMENT when the document lacks what an entry needs.
int XmlToStack(const Document& document, _COMERRSTACK_& stack);

}  // namespace qel

#endif
