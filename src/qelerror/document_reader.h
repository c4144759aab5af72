// A caller's report text read into a document of the library's own tree.
#ifndef QELERROR_DOCUMENT_READER_H
#define QELERROR_DOCUMENT_READER_H

#include "document_nodes.h"

namespace qel {

enum class ReadResult {
    kRead,
    kNotWellFormed,  // where TinyXML 2.6.2's parser reports an error
    kNotUtf8,        // a character reference that makes a surrogate or a number past U+10FFFF
};

// Reads `text` (NUL-terminated, UTF-8, checked by the XML guard) into the empty
// `document`. Where the text ends, what is accepted and what is refused, and every
// node and value are those of TinyXML 2.6.2's parser reading it as UTF-8 (the host's
// C locale deciding white space and letters, as it does there), with one difference:
// a text keeps its white space as it stands (the parser folds runs to one space and
// trims both ends), and a text of white space alone without a line break is kept
// where it is an element's whole content ("<X>  </X>"). White space between elements,
// and around them, stays out. Throws std::bad_alloc.
ReadResult ReadDocument(const char* text, Document& document);

}  // namespace qel

#endif
