// Report text: a document (or any node of one) printed as TinyXML's TiXmlPrinter
// prints it with its default settings (four spaces a level, "\n" after each line),
// byte for byte, without TinyXML's character-at-a-time escaping: runs of plain bytes
// are copied at once and the text is written into one buffer sized ahead.
#ifndef QELERROR_DOCUMENT_PRINTER_H
#define QELERROR_DOCUMENT_PRINTER_H

#include <cstddef>
#include <string>

class TiXmlNode;

namespace qel {

// Appends `node` printed at nesting 0 to `out`. `expected` is the length the caller
// expects it to print (0 when unknown): that much room is taken up front, so an exact
// estimate costs one allocation. Throws std::bad_alloc when memory runs out, leaving
// `out` as it was.
void PrintDocument(const TiXmlNode& node, std::string& out, size_t expected = 0);

}  // namespace qel

#endif
