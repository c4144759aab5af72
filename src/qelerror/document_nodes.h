// The nodes every part of the component error document shares: the library's
// declaration, its own ErrInfo elements (which keep the calendar time of their Time
// text), a new document's frame, and a walk over every node.
#ifndef QELERROR_DOCUMENT_NODES_H
#define QELERROR_DOCUMENT_NODES_H

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "comerr_document.h"

namespace qel {

// The library's declaration: version "1.0", encoding "utf-8", standalone empty.
TiXmlDeclaration* NewDeclaration();

// An ErrInfo the library made, with the calendar time its Time text shows, its code
// and how long it prints as an error of a document. Its attributes are ComName,
// ErrCode and Time, set in that order by Fill and never removed, and its one child is
// its text, all held in itself (a copy is filled the same way), so that a stack read
// and a recording take them in place without a search or a walk of the links, and a
// recording counts its size without a walk.
class RecordedErrInfo : public TiXmlElement {
public:
    RecordedErrInfo(int64_t made_at, int error_code)
        : TiXmlElement("ErrInfo"), made_at_(made_at), error_code_(error_code) {}
    ~RecordedErrInfo() override;
    RecordedErrInfo(const RecordedErrInfo&) = delete;
    RecordedErrInfo& operator=(const RecordedErrInfo&) = delete;

    // Gives a new entry its attributes and text, which it holds in itself (one
    // allocation instead of five); throws std::bad_alloc.
    void Fill(const char* com_name, const char* error_code, const char* time, const char* text);
    int64_t made_at() const { return made_at_; }
    void set_made_at(int64_t made_at) { made_at_ = made_at; }
    int error_code() const { return error_code_; }
    // Kept up to date by whoever changes an attribute or the text (NewErrInfo,
    // RetimeErrInfo, the copy).
    size_t printed() const { return printed_; }
    void set_printed(size_t printed) { printed_ = printed; }

    // Valid once Fill has run.
    const TiXmlAttribute* ComName() const { return &com_name_; }
    const TiXmlAttribute* ErrCode() const { return &error_code_text_; }
    const TiXmlAttribute* Time() const { return &time_; }
    TiXmlAttribute* Time() { return &time_; }
    const std::string& Text() const { return text_.ValueStr(); }

private:
    int64_t made_at_;
    int error_code_;
    size_t printed_ = 0;
    // Linked into the element by Fill, and taken out again by the destructor before
    // TiXmlElement's deletes what is linked.
    TiXmlAttribute com_name_;
    TiXmlAttribute error_code_text_;
    TiXmlAttribute time_;
    TiXmlText text_{""};
};

// How long `info` prints as an error of a document (nesting 2), from its fields' lengths.
size_t MeasureRecorded(const RecordedErrInfo& info);

// `node` as an ErrInfo the library made; null for any other node. An exact type test,
// cheaper than a cast search: nothing derives from RecordedErrInfo.
inline const RecordedErrInfo* AsRecorded(const TiXmlNode& node) {
    return typeid(node) == typeid(RecordedErrInfo) ? static_cast<const RecordedErrInfo*>(&node) : nullptr;
}

// Whether a text would not read back from the report text as TinyXML prints it: its
// parser folds runs of white space to one space and trims both ends (a process-wide
// setting that a host using TinyXML may rely on), and drops a text of white space
// alone. Such a text is printed as CDATA, which the parser keeps as it is, unless it
// holds the CDATA end "]]>". A character below 0x20 is printed as a reference, which
// the parser keeps too: only spaces at the ends or in runs, or white space alone,
// need it.
bool TextNeedsCData(const std::string& text);

// A new ErrInfo element of the library's; throws std::bad_alloc.
std::unique_ptr<TiXmlElement> NewErrInfo(const ErrorEntry& error);

// The declaration, Message, Business and an empty ErrorList, which it returns; throws
// std::bad_alloc.
TiXmlElement* StartDocument(TiXmlDocument& document, const char* bizid);

// The ErrorList of a stored document (every stored document has one).
TiXmlElement* ErrorListOf(TiXmlDocument& document);

// Whether a node is an ErrInfo element.
inline bool IsErrInfo(const TiXmlNode& node) {
    if (AsRecorded(node) != nullptr) return true;
    const TiXmlElement* element = node.ToElement();
    return element != nullptr && element->ValueStr() == "ErrInfo";
}

// How long an ErrInfo of a document's ErrorList prints: kept in the entries the
// library made, counted for the others.
size_t ErrorSize(const TiXmlNode& info);

// Calls visit(node) for every node of `document`, depth first, without recursion.
template <typename Document, typename Visit>
void ForEachNode(Document& document, Visit&& visit) {
    auto* node = document.FirstChild();
    while (node != nullptr) {
        visit(*node);
        if (node->FirstChild() != nullptr) {
            node = node->FirstChild();
            continue;
        }
        while (node != nullptr && node->NextSibling() == nullptr) {
            node = node->Parent();
            if (node == &document) node = nullptr;
        }
        if (node != nullptr) node = node->NextSibling();
    }
}

}  // namespace qel

#endif
