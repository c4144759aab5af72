// A caller's report text: parsed into the document that will be stored, made to print
// as it read, and checked against the document's shape.
#include "comerr_document.h"

#include <tinyxml.h>

#include <cstring>
#include <new>

#include "document_nodes.h"
#include "support/util.h"
#include "support/utf8.h"
#include "support/xml_guard.h"

namespace qel {

namespace {

// Whether every declaration of the document prints as it reads: TinyXML writes a
// declaration's values between double quotes as they are, so a value holding '"', '&'
// or a control character (which no well-formed declaration has) would make the report
// text unreadable.
bool DeclarationsPrintable(const TiXmlDocument& document) {
    auto printable = [](const char* value) {
        for (const char* c = value; *c != '\0'; ++c) {
            if (*c == '"' || *c == '&' || static_cast<unsigned char>(*c) < 0x20) return false;
        }
        return true;
    };
    bool all = true;
    ForEachNode(document, [&](const TiXmlNode& node) {
        if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
            all = all && printable(declaration->Version()) && printable(declaration->Encoding()) &&
                  printable(declaration->Standalone());
        }
    });
    return all;
}

// A value of the document with what XML cannot carry (controls that a character
// reference or the raw byte put there) replaced by U+FFFD, as in the library's own
// texts. Throws std::bad_alloc.
template <typename Set>
void KeepToXmlCharacters(const std::string& value, Set set) {
    const NonXmlCharacters found = FindNonXmlCharacters(value.data(), value.size());
    if (found.count == 0) return;
    std::string replaced(value.size() + 2 * found.controls, '\0');
    CopyReplacingNonXml(value.data(), value.size(), &replaced[0]);
    set(replaced);
}

void KeepToXmlCharacters(TiXmlDocument& document) {
    ForEachNode(document, [](TiXmlNode& node) {
        if (TiXmlElement* element = node.ToElement()) {
            for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next()) {
                KeepToXmlCharacters(attribute->ValueStr(), [&](const std::string& v) { attribute->SetValue(v); });
            }
        } else if (node.ToText() != nullptr || node.ToComment() != nullptr || node.ToUnknown() != nullptr) {
            KeepToXmlCharacters(node.ValueTStr(), [&](const std::string& v) { node.SetValue(v); });
        }
    });
}

// What a parsed report needs to print as it read: a text that the parser kept with
// its white space (from character references) is printed as CDATA; an error without
// text gets the empty text the library's own errors have (TinyXML reads
// "<ErrInfo ...></ErrInfo>" as an element without children, printed "<ErrInfo ... />").
// Throws std::bad_alloc.
void KeepTextsAsTheyRead(TiXmlDocument& document) {
    ForEachNode(document, [](TiXmlNode& node) {
        TiXmlText* text = node.ToText();
        if (text != nullptr && !text->CDATA() && TextNeedsCData(text->ValueStr())) text->SetCDATA(true);
    });
    TiXmlElement* list = ErrorListOf(document);
    if (list == nullptr) return;
    for (TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        if (info->FirstChild() == nullptr) info->LinkEndChild(new TiXmlText(""));
    }
}

// Whether every name, value and text of a parsed document is UTF-8. The parser writes
// a character reference as UTF-8 whatever its number, so "&#xD800;" or "&#x110000;"
// in text that is itself valid UTF-8 would become bytes the report text cannot carry.
class Utf8Throughout : public TiXmlVisitor {
public:
    bool valid() const { return valid_; }

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
        Check(element.ValueStr());
        for (; attribute != nullptr && valid_; attribute = attribute->Next()) {
            Check(attribute->NameTStr());
            Check(attribute->ValueStr());
        }
        return valid_;
    }
    bool Visit(const TiXmlText& text) override { return Check(text.ValueStr()); }
    bool Visit(const TiXmlComment& comment) override { return Check(comment.ValueStr()); }
    bool Visit(const TiXmlUnknown& unknown) override { return Check(unknown.ValueStr()); }
    bool Visit(const TiXmlDeclaration& declaration) override {
        return Check(declaration.Version()) && Check(declaration.Encoding()) && Check(declaration.Standalone());
    }

private:
    bool Check(const std::string& text) {
        valid_ = valid_ && IsUtf8(text.data(), text.size());
        return valid_;
    }
    bool Check(const char* text) {
        valid_ = valid_ && IsUtf8(text, std::strlen(text));
        return valid_;
    }

    bool valid_ = true;
};

}  // namespace

int ParseReportText(const char* text, std::unique_ptr<TiXmlDocument>& document, DocumentSize& size) {
    document.reset();
    // What the parser could not take safely is refused before it sees it.
    size_t length = strnlen(text, kMaxComponentXmlBytes + 1);
    if (length > kMaxComponentXmlBytes ||
        CheckXmlText(text, length, XmlEncoding::kUtf8).refusal != XmlRefusal::kNone) {
        return QELERR_INVALID_ARGUMENT;
    }
    std::unique_ptr<TiXmlDocument> parsed(new (std::nothrow) TiXmlDocument());
    if (parsed == nullptr) return QELERR_NO_MEMORY;
    parsed->Parse(text, nullptr, TIXML_ENCODING_UTF8);
    if (parsed->Error() || parsed->FirstChild() == nullptr || !DeclarationsPrintable(*parsed)) {
        return QELERR_INVALID_ARGUMENT;
    }
    Utf8Throughout utf8;
    parsed->Accept(&utf8);
    if (!utf8.valid()) return QELERR_INVALID_ARGUMENT;
    try {
        KeepToXmlCharacters(*parsed);
        KeepTextsAsTheyRead(*parsed);
    } catch (const std::bad_alloc&) {
        return QELERR_NO_MEMORY;
    }
    TiXmlNode* first = parsed->FirstChild();
    if (first->ToDeclaration() == nullptr) {
        std::unique_ptr<TiXmlDeclaration> declaration(NewDeclaration());
        parsed->InsertBeforeChild(first, *declaration);
    }
    if (!MeasureDocument(*parsed, size)) return QELERR_INVALID_ARGUMENT;
    document = std::move(parsed);
    return QELERR_OK;
}

int CheckReport(const TiXmlDocument& document, std::string_view bizid, bool& success) {
    success = false;
    const TiXmlElement* message = document.FirstChildElement("Message");
    if (message == nullptr) return QELERR_BAD_DOCUMENT;
    const TiXmlElement* business = message->FirstChildElement("Business");
    if (business == nullptr) return QELERR_BAD_DOCUMENT;
    const std::string* id = business->Attribute(std::string("ID"));
    if (id == nullptr || std::string_view(*id) != bizid) return QELERR_BUSINESS_ID_MISMATCH;
    const char* result = business->Attribute("Result");
    if (result == nullptr) return QELERR_BAD_DOCUMENT;
    if (std::strcmp(result, "SUCCESS") == 0) {
        success = true;
        return message->FirstChildElement("ErrorList") != nullptr ? QELERR_BAD_DOCUMENT : QELERR_OK;
    }
    if (std::strcmp(result, "FAILURE") != 0) return QELERR_BAD_DOCUMENT;
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        if (info->Attribute("ComName") == nullptr || info->Attribute("ErrCode") == nullptr ||
            info->Attribute("Time") == nullptr) {
            return QELERR_BAD_DOCUMENT;
        }
    }
    return QELERR_OK;
}

}  // namespace qel
