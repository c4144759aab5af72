// How long a document's report text is, counted as TinyXML's printer would write it
// without printing it.
#include "comerr_document.h"

#include <tinyxml.h>

#include <cstring>

#include "document_nodes.h"
#include "document_printer.h"

namespace qel {

namespace {

// The length of a text as TinyXML's printer encodes it (TiXmlBase::EncodeString):
// the five entities, a reference "&#xNN;" for a byte below 0x20, other bytes as they are.
size_t EncodedLength(const std::string& text) {
    size_t length = text.size();
    auto look = [&length](unsigned char c) {
        if (kEscapes.length[c] != 0) length += kEscapes.length[c] - 1u;
    };
    // Eight bytes at a time where none of them can need an entity.
    const char* at = text.data();
    const char* const end = at + text.size();
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        if (MayNeedEntity(word)) {
            for (int i = 0; i < 8; ++i) look(static_cast<unsigned char>(at[i]));
        }
    }
    if (at != end && text.size() >= 8) {
        // The last eight bytes, of which those already tested are shifted out and
        // plain letters put in their place.
        const unsigned shift = 8 * static_cast<unsigned>(8 - (end - at));
        uint64_t word;
        std::memcpy(&word, end - 8, 8);
        if (!MayNeedEntity((word >> shift) | (0x6161616161616161u << (64 - shift)))) return length;
    }
    for (; at != end; ++at) look(static_cast<unsigned char>(*at));
    return length;
}

// Counts what TiXmlPrinter (default settings: four spaces a level, "\n") would write,
// allocating nothing.
class PrintedSizeCounter : public TiXmlVisitor {
public:
    PrintedSizeCounter(int depth, size_t cap) : depth_(depth), cap_(cap) {}
    size_t size() const { return size_; }

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
        Indent();
        size_ += 1 + std::strlen(element.Value());
        for (; attribute != nullptr; attribute = attribute->Next()) {
            // ' name="value"' (or between single quotes: as long)
            size_ += 1 + EncodedLength(attribute->NameTStr()) + 2 + EncodedLength(attribute->ValueStr()) + 1;
        }
        const TiXmlNode* first = element.FirstChild();
        if (first == nullptr) {
            size_ += 3 + 1;  // " />" and the line break
        } else if (first->ToText() != nullptr && first == element.LastChild() && !first->ToText()->CDATA()) {
            size_ += 1;
            simple_text_ = true;  // the text and the closing tag on the same line
        } else {
            size_ += 1 + 1;
        }
        ++depth_;
        return Within();
    }
    bool VisitExit(const TiXmlElement& element) override {
        --depth_;
        if (element.FirstChild() != nullptr) {
            if (simple_text_) {
                simple_text_ = false;
            } else {
                Indent();
            }
            size_ += 2 + std::strlen(element.Value()) + 1 + 1;
        }
        return Within();
    }
    bool Visit(const TiXmlText& text) override {
        if (text.CDATA()) {
            Indent();
            size_ += 9 + std::strlen(text.Value()) + 3 + 1;
        } else {
            if (!simple_text_) Indent();
            size_ += EncodedLength(text.ValueTStr()) + (simple_text_ ? 0 : 1);
        }
        return Within();
    }
    bool Visit(const TiXmlDeclaration& declaration) override {
        // '<?xml version="…" encoding="…" standalone="…" ?>', each value only when set
        auto value = [](const char* text, size_t name) {
            size_t length = std::strlen(text);
            return length == 0 ? 0 : name + 2 + length + 2;
        };
        Indent();
        size_ += 6 + value(declaration.Version(), 7) + value(declaration.Encoding(), 8) +
                 value(declaration.Standalone(), 10) + 2 + 1;
        return Within();
    }
    bool Visit(const TiXmlComment& comment) override {
        Indent();
        size_ += 4 + std::strlen(comment.Value()) + 3 + 1;
        return Within();
    }
    bool Visit(const TiXmlUnknown& unknown) override {
        Indent();
        size_ += 1 + std::strlen(unknown.Value()) + 1 + 1;
        return Within();
    }

private:
    void Indent() { size_ += 4 * static_cast<size_t>(depth_); }
    bool Within() const { return size_ <= cap_; }

    int depth_;
    size_t cap_;
    size_t size_ = 0;
    bool simple_text_ = false;
};

}  // namespace

size_t PrintedSize(const TiXmlNode& node, int depth, size_t cap) {
    PrintedSizeCounter counter(depth, cap);
    node.Accept(&counter);
    return counter.size();
}

size_t MeasureRecorded(const RecordedErrInfo& info) {
    // What the counter above gives for the entry's fixed shape at nesting 2:
    // '        <ErrInfo' and each ' name="value"', then its one text. Of its fields only
    // the component's name and the text can need an entity: the attributes' names are
    // the library's, the code is digits and the time text digits and separators.
    constexpr size_t kIndent = 4 * 2;
    size_t size = kIndent + 1 + info.ValueStr().size();
    for (const TiXmlAttribute* attribute = info.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        size_t value = attribute == info.ComName() ? EncodedLength(attribute->ValueStr()) : attribute->ValueStr().size();
        size += 1 + attribute->NameTStr().size() + 2 + value + 1;
    }
    const size_t closing = 2 + info.ValueStr().size() + 1 + 1;  // '</ErrInfo>' and the line break
    const TiXmlText& text = *info.FirstChild()->ToText();
    if (!text.CDATA()) return size + 1 + EncodedLength(text.ValueTStr()) + closing;
    // '>' and a line break, the CDATA section on a line of its own one level in, then
    // the closing tag on a line of its own.
    return size + 1 + 1 + (kIndent + 4) + 9 + text.ValueTStr().size() + 3 + 1 + kIndent + closing;
}

size_t ErrorSize(const TiXmlNode& info) {
    const RecordedErrInfo* recorded = AsRecorded(info);
    return recorded != nullptr ? recorded->printed() : PrintedSize(info, 2);
}

size_t ErrInfoSize(const TiXmlElement& info) { return ErrorSize(info); }

bool MeasureDocument(const TiXmlDocument& document, DocumentSize& size) {
    size.printed = PrintedSize(document, 0, kMaxComponentXmlBytes);
    size.errors = 0;
    if (size.printed > kMaxComponentXmlBytes) return false;
    if (TiXmlElement* list = ErrorListOf(const_cast<TiXmlDocument&>(document))) {
        for (const TiXmlNode* node = list->FirstChild(); node != nullptr; node = node->NextSibling()) {
            if (IsErrInfo(*node)) size.errors += ErrorSize(*node);
        }
    }
    return true;
}

}  // namespace qel
