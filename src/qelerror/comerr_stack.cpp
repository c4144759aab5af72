// The fixed-size stack record to and from a business's document.
#include "comerr_document.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "document_nodes.h"
#include "support/util.h"

namespace qel {

namespace {

void CopyCut(char* field, size_t size, const char* text, size_t length) {
    std::memcpy(field, text, CallerCut(text, length, size));
}

}  // namespace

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
