// The fixed-size stack record to and from a business's document.
#include "comerr_document.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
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

// Copies `length` bytes (at most 255) a word at a time where it can: the library's
// field copies are short, and a string instruction's start costs more than they do.
void CopyShort(char* field, const char* text, size_t length) {
    if (length >= 8) {
        size_t i = 0;
        for (; i + 8 <= length; i += 8) std::memcpy(field + i, text + i, 8);
        // The last word again, ending at the text's end (within the field and the text).
        std::memcpy(field + length - 8, text + length - 8, 8);
        return;
    }
    for (size_t i = 0; i < length; ++i) field[i] = text[i];
}

// A document's text of `length` bytes into a caller's field of `size` bytes, cut as
// CopyCut cuts it. An ASCII text is the same in every caller encoding: copied without
// a conversion.
void CopyToCaller(char* field, size_t size, const char* text, size_t length) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        high |= word;
    }
    for (; i < length; ++i) high |= static_cast<unsigned char>(text[i]);
    if ((high & 0x8080808080808080u) == 0) {
        CopyShort(field, text, std::min(length, size - 1));
        return;
    }
    ConvBuffer converted = Utf8ToCaller(text);
    CopyCut(field, size, converted.c_str(), static_cast<size_t>(converted.length()));
}

void CopyToCaller(char* field, size_t size, const char* text) { CopyToCaller(field, size, text, std::strlen(text)); }

}  // namespace

int StackEntryCount(const _COMERRSTACK_& stack) {
    return std::min<int>(stack.count, QELERR_STACK_MAX_ENTRIES);
}

int StackToXml(const _COMERRSTACK_& stack, TiXmlDocument& document) {
    try {
        document.Clear();
        std::string bizid(FieldText(stack.entries[0].business_id, sizeof stack.entries[0].business_id));
        ConvBuffer utf8_bizid = CallerToUtf8(bizid.c_str());
        TiXmlElement* list = StartDocument(document, utf8_bizid.c_str());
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
    const char* utf8_id = business->Attribute("ID");
    if (utf8_id == nullptr) return QELERR_BAD_DOCUMENT;
    // In the caller's encoding, cut as names are.
    char id[sizeof stack.entries[0].business_id] = {};
    CopyToCaller(id, sizeof id, utf8_id);
    size_t id_length = std::strlen(id);
    const char* result = business->Attribute("Result");
    if (result == nullptr) return QELERR_BAD_DOCUMENT;
    if (std::strcmp(result, "FAILURE") != 0) return QELERR_OK;
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const char* last_time = nullptr;
    int64_t last_timestamp = 0;
    for (const TiXmlNode* node = list->FirstChild(); node != nullptr; node = node->NextSibling()) {
        // The library's own entries hold their attributes in place and their code.
        const RecordedErrInfo* recorded = AsRecorded(*node);
        const TiXmlElement* info = recorded != nullptr ? recorded : node->ToElement();
        if (info == nullptr || (recorded == nullptr && info->ValueStr() != "ErrInfo")) continue;
        _COMERRENTRY_& entry = stack.entries[stack.count];
        const char* time;
        if (recorded != nullptr) {
            // Its fields in place, with their lengths.
            const std::string& com_name = recorded->ComName()->ValueStr();
            const std::string& text = recorded->Text();
            time = recorded->Time()->Value();
            CopyShort(entry.business_id, id, id_length);
            CopyToCaller(entry.com_name, sizeof entry.com_name, com_name.data(), com_name.size());
            entry.error_code = recorded->error_code();
            CopyToCaller(entry.error_msg, sizeof entry.error_msg, text.data(), text.size());
        } else {
            const char* com_name = info->Attribute("ComName");
            const char* error_code = info->Attribute("ErrCode");
            const char* text = info->GetText();
            time = info->Attribute("Time");
            if (com_name == nullptr || error_code == nullptr) return QELERR_BAD_DOCUMENT;
            std::memcpy(entry.business_id, id, id_length);
            CopyToCaller(entry.com_name, sizeof entry.com_name, com_name);
            entry.error_code = ParseClampedInt(error_code);
            if (text != nullptr) CopyToCaller(entry.error_msg, sizeof entry.error_msg, text);
        }
        if (time == nullptr) {
        } else if (recorded != nullptr && recorded->made_at() != kTimeFromText) {
            entry.timestamp = recorded->made_at();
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
