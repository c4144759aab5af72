#include "document_nodes.h"

#include <algorithm>
#include <charconv>

#include "node_splice.h"

namespace qel {

namespace {

// Gives an ErrInfo element of the library's its attributes and text; throws
// std::bad_alloc, leaving what it made owned by the element.
void FillErrInfo(RecordedErrInfo& info, const ErrorEntry& error) {
    // Plain decimal digits, as TinyXML's "%d" writes them, without a format's parse.
    char code[16];
    *std::to_chars(code, code + sizeof code - 1, error.error_code).ptr = '\0';
    info.Fill(error.com_name, code, error.time, error.error_info);
}

// Appends a new element named `name` to `parent` and returns it; throws std::bad_alloc.
TiXmlElement* AppendElement(TiXmlNode& parent, const char* name) {
    TiXmlElement* element = new TiXmlElement(name);
    parent.LinkEndChild(element);
    return element;
}

}  // namespace

RecordedErrInfo::~RecordedErrInfo() {
    DetachAttribute(com_name_);
    DetachAttribute(error_code_text_);
    DetachAttribute(time_);
    if (text_.Parent() == this) Unlink(*this, &text_).release();
}

void RecordedErrInfo::Fill(const char* com_name, const char* error_code, const char* time, const char* text) {
    // Each named once: appended without SetAttribute's searches.
    auto append = [this](TiXmlAttribute& attribute, const char* name, const char* value) {
        attribute.SetName(name);
        attribute.SetValue(value);
        AppendAttribute(*this, attribute);
    };
    append(com_name_, "ComName", com_name);
    append(error_code_text_, "ErrCode", error_code);
    append(time_, "Time", time);
    text_.SetValue(text);
    text_.SetCDATA(TextNeedsCData(text_.ValueStr()));
    LinkEndChild(&text_);
}

TiXmlDeclaration* NewDeclaration() { return new TiXmlDeclaration("1.0", "utf-8", ""); }

bool TextNeedsCData(const std::string& text) {
    if (text.empty() || text.find("]]>") != std::string::npos) return false;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    return std::all_of(text.begin(), text.end(), white) || text.front() == ' ' || text.back() == ' ' ||
           text.find("  ") != std::string::npos;
}

std::unique_ptr<TiXmlElement> NewErrInfo(const ErrorEntry& error) {
    std::unique_ptr<RecordedErrInfo> info(new RecordedErrInfo(error.made_at, error.error_code));
    FillErrInfo(*info, error);
    info->set_printed(MeasureRecorded(*info));
    return info;
}

TiXmlElement* StartDocument(TiXmlDocument& document, const char* bizid) {
    document.LinkEndChild(NewDeclaration());
    TiXmlElement* message = AppendElement(document, "Message");
    TiXmlElement* business = AppendElement(*message, "Business");
    business->SetAttribute("ID", bizid);
    business->SetAttribute("Result", "FAILURE");
    return AppendElement(*message, "ErrorList");
}

TiXmlElement* ErrorListOf(TiXmlDocument& document) {
    TiXmlElement* message = document.FirstChildElement("Message");
    return message != nullptr ? message->FirstChildElement("ErrorList") : nullptr;
}


}  // namespace qel
