#include "comerr_document.h"

#include <tinyxml.h>

#include <algorithm>
#include <new>

#include "node_splice.h"
#include "support/util.h"
#include "support/xml_guard.h"

namespace qel {

namespace {

// The library's declaration: version "1.0", encoding "utf-8", standalone empty.
TiXmlDeclaration* NewDeclaration() { return new TiXmlDeclaration("1.0", "utf-8", ""); }

// An ErrInfo the library made, with the calendar time its Time text shows.
class RecordedErrInfo : public TiXmlElement {
public:
    explicit RecordedErrInfo(int64_t made_at) : TiXmlElement("ErrInfo"), made_at_(made_at) {}
    int64_t made_at() const { return made_at_; }
    void set_made_at(int64_t made_at) { made_at_ = made_at; }

private:
    int64_t made_at_;
};

// The time an entry was made from, when the library made it; kTimeFromText otherwise.
int64_t MadeAt(const TiXmlElement& info) {
    auto recorded = dynamic_cast<const RecordedErrInfo*>(&info);
    return recorded != nullptr ? recorded->made_at() : kTimeFromText;
}

// Whether a text would not read back from the report text as TinyXML prints it: its
// parser folds runs of white space to one space and trims both ends (a process-wide
// setting that a host using TinyXML may rely on), and drops a text of white space
// alone. Such a text is printed as CDATA, which the parser keeps as it is, unless it
// holds the CDATA end "]]>". A character below 0x20 is printed as a reference, which
// the parser keeps too: only spaces at the ends or in runs, or white space alone,
// need it.
bool TextNeedsCData(const std::string& text) {
    if (text.empty() || text.find("]]>") != std::string::npos) return false;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    return std::all_of(text.begin(), text.end(), white) || text.front() == ' ' || text.back() == ' ' ||
           text.find("  ") != std::string::npos;
}

// Gives an ErrInfo element its attributes and text; throws std::bad_alloc, leaving
// what it made owned by the element.
void FillErrInfo(TiXmlElement& info, const ErrorEntry& error) {
    info.SetAttribute("ComName", error.com_name);
    info.SetAttribute("ErrCode", error.error_code);
    info.SetAttribute("Time", error.time);
    std::unique_ptr<TiXmlText> text(new TiXmlText(error.error_info));
    text->SetCDATA(TextNeedsCData(text->ValueStr()));
    info.LinkEndChild(text.release());
}

// A new ErrInfo element; throws std::bad_alloc.
std::unique_ptr<TiXmlElement> NewErrInfo(const ErrorEntry& error) {
    std::unique_ptr<TiXmlElement> info(new RecordedErrInfo(error.made_at));
    FillErrInfo(*info, error);
    return info;
}

// Whether an ErrInfo is of component `com_name` (one without ComName is of none).
bool SameComponent(const TiXmlElement& info, const char* com_name) {
    const char* name = info.Attribute("ComName");
    return name != nullptr && std::strcmp(name, com_name) == 0;
}

// Appends a new element named `name` to `parent` and returns it; throws std::bad_alloc.
TiXmlElement* AppendElement(TiXmlNode& parent, const char* name) {
    TiXmlElement* element = new TiXmlElement(name);
    parent.LinkEndChild(element);
    return element;
}

// The declaration, Message, Business and an empty ErrorList, which it returns; throws
// std::bad_alloc.
TiXmlElement* StartDocument(TiXmlDocument& document, const char* bizid) {
    document.LinkEndChild(NewDeclaration());
    TiXmlElement* message = AppendElement(document, "Message");
    TiXmlElement* business = AppendElement(*message, "Business");
    business->SetAttribute("ID", bizid);
    business->SetAttribute("Result", "FAILURE");
    return AppendElement(*message, "ErrorList");
}

// Whether every declaration of the document prints as it reads: TinyXML writes a
// declaration's values between double quotes as they are, so a value holding '"' or
// '&' (which no well-formed declaration has) would make the report text unreadable.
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

bool DeclarationsPrintable(const TiXmlDocument& document) {
    auto printable = [](const char* value) { return std::strpbrk(value, "\"&") == nullptr; };
    bool all = true;
    ForEachNode(document, [&](const TiXmlNode& node) {
        if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
            all = all && printable(declaration->Version()) && printable(declaration->Encoding()) &&
                  printable(declaration->Standalone());
        }
    });
    return all;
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
    TiXmlElement* message = document.FirstChildElement("Message");
    TiXmlElement* list = message != nullptr ? message->FirstChildElement("ErrorList") : nullptr;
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

// Appends copies of the children of `from` to `to`, each linked as soon as it is made
// so that what was made belongs to `to` when an allocation fails; throws std::bad_alloc.
// Recurses once per level: a stored document is at most kMaxXmlNesting deep.
void CopyChildren(const TiXmlNode& from, TiXmlNode& to) {
    for (const TiXmlNode* child = from.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (const TiXmlElement* element = child->ToElement()) {
            std::unique_ptr<TiXmlElement> copy(dynamic_cast<const RecordedErrInfo*>(element) != nullptr
                                                   ? new RecordedErrInfo(MadeAt(*element))
                                                   : new TiXmlElement(element->ValueStr()));
            for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next()) {
                copy->SetAttribute(attribute->NameTStr(), attribute->ValueStr());
            }
            TiXmlElement& linked = *copy;
            to.LinkEndChild(copy.release());
            CopyChildren(*element, linked);
        } else if (const TiXmlText* text = child->ToText()) {
            std::unique_ptr<TiXmlText> copy(new TiXmlText(text->ValueStr()));
            copy->SetCDATA(text->CDATA());
            to.LinkEndChild(copy.release());
        } else if (const TiXmlComment* comment = child->ToComment()) {
            std::unique_ptr<TiXmlComment> copy(new TiXmlComment());
            copy->SetValue(comment->ValueStr());
            to.LinkEndChild(copy.release());
        } else if (const TiXmlUnknown* unknown = child->ToUnknown()) {
            std::unique_ptr<TiXmlUnknown> copy(new TiXmlUnknown());
            copy->SetValue(unknown->ValueStr());
            to.LinkEndChild(copy.release());
        } else if (const TiXmlDeclaration* declaration = child->ToDeclaration()) {
            to.LinkEndChild(new TiXmlDeclaration(declaration->Version(), declaration->Encoding(),
                                                 declaration->Standalone()));
        }
    }
}

// The length of a text as TinyXML's printer encodes it (TiXmlBase::EncodeString):
// the five entities, a reference "&#xNN;" for a byte below 0x20, other bytes as they are.
size_t EncodedLength(const std::string& text) {
    size_t length = 0;
    for (unsigned char c : text) {
        switch (c) {
            case '&': length += 5; break;
            case '<':
            case '>': length += 4; break;
            case '"':
            case '\'': length += 6; break;
            default: length += c < 0x20 ? 6 : 1;
        }
    }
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

// The ErrorList of a stored document (every stored document has one).
TiXmlElement* ErrorListOf(TiXmlDocument& document) {
    TiXmlElement* message = document.FirstChildElement("Message");
    return message != nullptr ? message->FirstChildElement("ErrorList") : nullptr;
}

bool IsErrInfo(const TiXmlNode& node) {
    const TiXmlElement* element = node.ToElement();
    return element != nullptr && element->ValueStr() == "ErrInfo";
}

// How much longer an ErrorList printed on one line ("<ErrorList />", or with one text)
// gets on two lines, holding an error: at most 15 bytes (its closing tag's line).
constexpr size_t kListOpened = 15;

void CopyCut(char* field, size_t size, const char* text, size_t length) {
    std::memcpy(field, text, CallerCut(text, length, size));
}

}  // namespace

size_t PrintedSize(const TiXmlNode& node, int depth, size_t cap) {
    PrintedSizeCounter counter(depth, cap);
    node.Accept(&counter);
    return counter.size();
}

size_t ErrInfoSize(const TiXmlElement& info) { return PrintedSize(info, 2); }

bool MeasureDocument(const TiXmlDocument& document, DocumentSize& size) {
    size.printed = PrintedSize(document, 0, kMaxComponentXmlBytes);
    size.errors = 0;
    if (size.printed > kMaxComponentXmlBytes) return false;
    if (TiXmlElement* list = ErrorListOf(const_cast<TiXmlDocument&>(document))) {
        for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
             info = info->NextSiblingElement("ErrInfo")) {
            size.errors += ErrInfoSize(*info);
        }
    }
    return true;
}

int PlaceErrInfoWithin(TiXmlDocument& document, DocumentSize& size, std::unique_ptr<TiXmlElement>& info,
                       size_t info_size, TiXmlNode& removed) {
    TiXmlElement* list = ErrorListOf(document);
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const TiXmlNode* first = list->FirstChild();
    bool one_line = first == nullptr ||
                    (first->ToText() != nullptr && first == list->LastChild() && !first->ToText()->CDATA());
    size_t opened = one_line ? kListOpened : 0;
    size_t others = size.printed - std::min(size.errors, size.printed);
    if (others + opened + info_size > kMaxComponentXmlBytes) return QELERR_INVALID_ARGUMENT;
    const TiXmlElement* placed = info.get();
    int result = PlaceErrInfo(document, info, removed);
    if (result != QELERR_OK) return result;
    size_t gone = 0;
    for (const TiXmlNode* node = removed.FirstChild(); node != nullptr; node = node->NextSibling()) {
        gone += PrintedSize(*node, 2);
    }
    size.errors = size.errors + info_size - std::min(gone, size.errors);
    size.printed = size.printed + opened + info_size - std::min(gone, size.printed);
    // The oldest errors go, from the end, until the text is within the limit again.
    for (TiXmlNode* node = list->LastChild(); node != nullptr && size.printed > kMaxComponentXmlBytes;) {
        TiXmlNode* previous = node->PreviousSibling();
        if (node != placed && IsErrInfo(*node)) {
            size_t dropped = PrintedSize(*node, 2);
            removed.LinkEndChild(Unlink(*list, node).release());
            size.errors -= std::min(dropped, size.errors);
            size.printed -= std::min(dropped, size.printed);
        }
        node = previous;
    }
    return QELERR_OK;
}

std::unique_ptr<TiXmlDocument> MakeComErrXml(const char* bizid, const ErrorEntry& error) {
    std::unique_ptr<TiXmlElement> info = PrepareErrInfo(error);
    return info != nullptr ? MakeComErrXml(bizid, info) : nullptr;
}

int InsertComErr(TiXmlDocument& document, const ErrorEntry& error) {
    // Everything is allocated before the document is touched, so that a failure
    // leaves it as it was.
    std::unique_ptr<TiXmlElement> info = PrepareErrInfo(error);
    if (info == nullptr) return QELERR_NO_MEMORY;
    TiXmlElement removed("removed");
    return PlaceErrInfo(document, info, removed);
}

std::unique_ptr<TiXmlElement> PrepareErrInfo(const ErrorEntry& error) {
    try {
        return NewErrInfo(error);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool RetimeErrInfo(TiXmlElement& info, const char* time, int64_t made_at) {
    try {
        info.SetAttribute("Time", time);
        if (auto recorded = dynamic_cast<RecordedErrInfo*>(&info)) recorded->set_made_at(made_at);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int PlaceErrInfo(TiXmlDocument& document, std::unique_ptr<TiXmlElement>& info, TiXmlNode& removed) {
    TiXmlElement* message = document.FirstChildElement("Message");
    if (message == nullptr) return QELERR_BAD_DOCUMENT;
    TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const char* com_name = info->Attribute("ComName");
    // Where removing first and inserting after would put it: before the first ErrInfo
    // of another component, or at the end when there is none.
    TiXmlElement* before = list->FirstChildElement("ErrInfo");
    while (before != nullptr && SameComponent(*before, com_name)) before = before->NextSiblingElement("ErrInfo");
    TiXmlElement* current = list->FirstChildElement("ErrInfo");
    while (current != nullptr) {
        TiXmlElement* next = current->NextSiblingElement("ErrInfo");
        if (SameComponent(*current, com_name)) removed.LinkEndChild(Unlink(*list, current).release());
        current = next;
    }
    LinkBefore(*list, before, std::unique_ptr<TiXmlNode>(info.release()));
    return QELERR_OK;
}

std::unique_ptr<TiXmlDocument> MakeComErrXml(const char* bizid, std::unique_ptr<TiXmlElement>& info) {
    std::unique_ptr<TiXmlDocument> document(new (std::nothrow) TiXmlDocument());
    if (document == nullptr) return nullptr;
    try {
        TiXmlElement* list = StartDocument(*document, bizid);
        list->LinkEndChild(info.release());
        return document;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<TiXmlDocument> CopyDocument(const TiXmlDocument& document) {
    std::unique_ptr<TiXmlDocument> copy(new (std::nothrow) TiXmlDocument());
    if (copy == nullptr) return nullptr;
    try {
        CopyChildren(document, *copy);
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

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

int StackEntryCount(const _COMERRSTACK_& stack) {
    return std::min<int>(stack.count, QELERR_STACK_MAX_ENTRIES);
}

int StackToXml(const _COMERRSTACK_& stack, TiXmlDocument& document) {
    try {
        document.Clear();
        std::string bizid(FieldText(stack.entries[0].business_id, sizeof stack.entries[0].business_id));
        TiXmlElement* list = StartDocument(document, bizid.c_str());
        int count = StackEntryCount(stack);
        for (int i = 0; i < count; ++i) {
            const _COMERRENTRY_& entry = stack.entries[i];
            std::string name(FieldText(entry.com_name, sizeof entry.com_name));
            std::string text(FieldText(entry.error_msg, sizeof entry.error_msg));
            ConvBuffer utf8_name = CallerToUtf8(name.c_str());
            ConvBuffer utf8_text = CallerToUtf8(text.c_str());
            std::string time = TimeToStr(entry.timestamp);
            int64_t made_at = time.empty() ? 0 : entry.timestamp;
            list->LinkEndChild(
                NewErrInfo(ErrorEntry{utf8_name.c_str(), entry.error_code, utf8_text.c_str(), time.c_str(), made_at})
                    .release());
        }
        return QELERR_OK;
    } catch (const std::bad_alloc&) {
        return QELERR_NO_MEMORY;
    }
}

int XmlToStack(const TiXmlDocument& document, _COMERRSTACK_& stack) {
    std::memset(&stack, 0, sizeof stack);
    const TiXmlElement* message = document.FirstChildElement("Message");
    if (message == nullptr) return QELERR_BAD_DOCUMENT;
    const TiXmlElement* business = message->FirstChildElement("Business");
    if (business == nullptr) return QELERR_BAD_DOCUMENT;
    const char* id = business->Attribute("ID");
    if (id == nullptr) return QELERR_BAD_DOCUMENT;
    size_t id_length = std::min(std::strlen(id), sizeof stack.entries[0].business_id - 1);
    const char* result = business->Attribute("Result");
    if (result == nullptr) return QELERR_BAD_DOCUMENT;
    if (std::strcmp(result, "FAILURE") != 0) return QELERR_OK;
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const char* last_time = nullptr;
    int64_t last_timestamp = 0;
    for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        const char* com_name = info->Attribute("ComName");
        const char* error_code = info->Attribute("ErrCode");
        const char* time = info->Attribute("Time");
        const char* text = info->GetText();
        if (com_name == nullptr || error_code == nullptr) return QELERR_BAD_DOCUMENT;
        _COMERRENTRY_& entry = stack.entries[stack.count];
        std::memcpy(entry.business_id, id, id_length);
        ConvBuffer name = Utf8ToCaller(com_name);
        CopyCut(entry.com_name, sizeof entry.com_name, name.c_str(), static_cast<size_t>(name.length()));
        entry.error_code = ParseClampedInt(error_code);
        if (text != nullptr) {
            ConvBuffer message_text = Utf8ToCaller(text);
            CopyCut(entry.error_msg, sizeof entry.error_msg, message_text.c_str(),
                    static_cast<size_t>(message_text.length()));
        }
        if (time == nullptr) {
        } else if (MadeAt(*info) != kTimeFromText) {
            entry.timestamp = MadeAt(*info);
        } else {
            // Entries recorded within one second share their time text: converted once.
            if (last_time == nullptr || std::strcmp(last_time, time) != 0) {
                last_time = time;
                last_timestamp = StrToTime(time);
            }
            entry.timestamp = last_timestamp;
        }
        if (++stack.count == QELERR_STACK_MAX_ENTRIES) return QELERR_OK;
    }
    return QELERR_OK;
}

}  // namespace qel
