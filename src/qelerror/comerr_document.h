// The component error document: the XML document of one business, built one error at
// a time, converted to and from the fixed-size stack record, and a caller's report text
// parsed and checked before it is stored. Texts in documents are UTF-8, the record's
// are the callers' (GBK, or UTF-8 where the host chose it: CallerTextIsUtf8). Nothing here locks or logs: the tracker does both around
// these calls.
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
#include <cstdint>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qelerror.h"

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace qel {

class RecordedErrInfo;

// The longest report text a caller may hand over (4 MiB); a longer one is refused as
// not well-formed. A stored document never prints longer, so that every report text
// the library hands out is taken back: a caller's document that would is refused, and
// a recording drops a business's oldest errors to stay within it.
constexpr size_t kMaxComponentXmlBytes = 4u << 20;

// What a document's report text takes, as TiXmlPrinter prints it.
struct DocumentSize {
    size_t printed = 0;  // the whole text
    size_t errors = 0;   // the ErrInfo elements of its ErrorList
};

// The length of `node` printed at nesting `depth`; once past `cap` it stops counting
// and gives a length past `cap`.
size_t PrintedSize(const TiXmlNode& node, int depth, size_t cap = SIZE_MAX);

// The size of `document`; false when it would print longer than kMaxComponentXmlBytes.
bool MeasureDocument(const TiXmlDocument& document, DocumentSize& size);

// The calendar time of an entry that is known only by its text.
constexpr int64_t kTimeFromText = -1;

// One error as it goes into a document; texts in UTF-8, `time` as document text and
// `made_at` the calendar time that text shows (0 for an empty text). The entry keeps
// `made_at`, and a stack read takes it instead of reading the text back, which is
// ambiguous in the hour that the end of summer time repeats.
struct ErrorEntry {
    const char* com_name;
    int error_code;
    const char* error_info;
    const char* time;
    int64_t made_at = kTimeFromText;
};

// An error goes into a document in two steps, so that all allocation happens before
// the document is touched: PrepareErrInfo builds the entry (null when memory runs out);
// PlaceErrInfo puts it first and moves the component's earlier entries into `removed`
// (a node the caller destroys later), allocating nothing. A document without Message or ErrorList
// gives QELERR_BAD_DOCUMENT and keeps the entry in `info`.
std::unique_ptr<TiXmlElement> PrepareErrInfo(const ErrorEntry& error);
int PlaceErrInfo(TiXmlDocument& document, std::unique_ptr<TiXmlElement>& info, TiXmlNode& removed);
// PlaceErrInfo in a document of `size` (kept up to date), for a prepared entry that
// prints `info_size` bytes long as an error: then the oldest errors (the last ones of
// the ErrorList) are moved into `removed` until the report text is within
// kMaxComponentXmlBytes again. QELERR_INVALID_ARGUMENT, changing nothing, when even
// without every other error the report text would be longer.
int PlaceErrInfoWithin(TiXmlDocument& document, DocumentSize& size, std::unique_ptr<TiXmlElement>& info,
                       size_t info_size, TiXmlNode& removed);
// Where a document's errors stand, so that a recording finds its component's entry
// and the new entry's place without walking the list: kept for a document whose
// ErrorList holds only entries the library made, one per component (what recordings
// make), in the list's order. Any other document is placed by a walk.
class ErrorIndex {
public:
    // Indexes `document`: false (and unusable) when it is not of that kind, or when
    // memory runs out.
    bool Build(TiXmlDocument& document);
    bool usable() const { return list_ != nullptr; }

private:
    friend int PlaceErrInfoWithin(TiXmlDocument&, DocumentSize&, ErrorIndex&, std::unique_ptr<TiXmlElement>&,
                                  size_t, TiXmlNode&);
    struct Item {
        uint32_t hash;  // of the entry's ComName
        RecordedErrInfo* info;
    };
    TiXmlElement* list_ = nullptr;  // null: unusable
    std::vector<Item> items_;
};

// PlaceErrInfoWithin through `index` (kept up to date), with the same result and the
// same document; through the walk when the index is unusable (it stays so).
int PlaceErrInfoWithin(TiXmlDocument& document, DocumentSize& size, ErrorIndex& index,
                       std::unique_ptr<TiXmlElement>& info, size_t info_size, TiXmlNode& removed);

// How long a prepared entry prints as an error of a document.
size_t ErrInfoSize(const TiXmlElement& info);
// Gives a prepared entry another time text, showing `made_at`; false when memory
// runs out.
bool RetimeErrInfo(TiXmlElement& info, const char* time, int64_t made_at);
// A new document of business `bizid` around a prepared entry, which it takes; null
// (the entry kept in `info`) when memory runs out.
std::unique_ptr<TiXmlDocument> MakeComErrXml(const char* bizid, std::unique_ptr<TiXmlElement>& info);

// A copy of `document`, with the times the library's errors were made from; null
// when memory runs out (nothing is left behind). TinyXML's own copy loses what it
// built when an allocation fails part-way, and makes the library's errors plain
// elements.
std::unique_ptr<TiXmlDocument> CopyDocument(const TiXmlDocument& document);

// A caller's report text parsed into the document that will be stored, with the
// library's declaration put in front when it has none, and its size. QELERR_OK;
// QELERR_INVALID_ARGUMENT when it is not XML this library takes (too long, or printing
// longer than that, nested too deep, too many attributes on an element, not UTF-8
// (also where a character reference names a surrogate or a number past U+10FFFF), not
// well-formed, empty, or with a declaration that would not print back as it reads);
// QELERR_NO_MEMORY.
int ParseReportText(const char* text, std::unique_ptr<TiXmlDocument>& document, DocumentSize& size);

// Whether a parsed report is one this library stores for business `bizid`:
// QELERR_OK, QELERR_BAD_DOCUMENT (not of the document's shape) or
// QELERR_BUSINESS_ID_MISMATCH. `success` tells a report whose Result is "SUCCESS".
int CheckReport(const TiXmlDocument& document, std::string_view bizid, bool& success);

// The entries of a record that lie inside it: a count above ten is cut to ten.
int StackEntryCount(const _COMERRSTACK_& stack);

// A record's text field up to its NUL, or its whole size when it holds none.
inline std::string_view FieldText(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// Fills an empty `document` from `stack`: QELERR_OK or QELERR_NO_MEMORY.
int StackToXml(const _COMERRSTACK_& stack, TiXmlDocument& document);

// Fills `stack` (cleared first) from a stored document, at most ten entries:
// QELERR_OK, or QELERR_BAD_DOCUMENT when the document lacks what an entry needs.
int XmlToStack(const TiXmlDocument& document, _COMERRSTACK_& stack);

}  // namespace qel

#endif
