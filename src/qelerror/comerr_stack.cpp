// The fixed-size stack record to and from a business's document.
#include "comerr_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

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

int StackToXml(const _COMERRSTACK_& stack, std::unique_ptr<Document>& document) {
    document.reset();
    std::unique_ptr<Document> made(new (std::nothrow) Document());
    if (made == nullptr) return QELERR_NO_MEMORY;
    try {
        std::string bizid(FieldText(stack.entries[0].business_id, sizeof stack.entries[0].business_id));
        ConvBuffer utf8_bizid = CallerToUtf8(bizid.c_str());
        StartDocument(*made, std::string_view(utf8_bizid.c_str(), static_cast<size_t>(utf8_bizid.length())));
        int count = StackEntryCount(stack);
        for (int i = 0; i < count; ++i) {
            const _COMERRENTRY_& entry = stack.entries[i];
            std::string name(FieldText(entry.com_name, sizeof entry.com_name));
            std::string text(FieldText(entry.error_msg, sizeof entry.error_msg));
            ConvBuffer utf8_name = CallerToUtf8(name.c_str());
            ConvBuffer utf8_text = CallerToUtf8(text.c_str());
            std::string time = TimeToStr(entry.timestamp);
            int64_t made_at = time.empty() ? 0 : entry.timestamp;
            Record* record =
                NewRecord(ErrorEntry{utf8_name.c_str(), entry.error_code, utf8_text.c_str(), time.c_str(), made_at});
            if (record == nullptr) return QELERR_NO_MEMORY;
            Append(*made->list(), *record);
        }
    } catch (const std::bad_alloc&) {
        return QELERR_NO_MEMORY;
    }
    Measure(*made);  // ten short errors at most: always within the limit
    document = std::move(made);
    return QELERR_OK;
}

int XmlToStack(const Document& document, _COMERRSTACK_& stack) {
    std::memset(&stack, 0, sizeof stack);
    const Node* message = document.root().FirstChildElement("Message");
    if (message == nullptr) return QELERR_BAD_DOCUMENT;
    const Node* business = message->FirstChildElement("Business");
    if (business == nullptr) return QELERR_BAD_DOCUMENT;
    const Attribute* utf8_id = business->FindAttribute("ID");
    if (utf8_id == nullptr) return QELERR_BAD_DOCUMENT;
    // In the caller's encoding, cut as names are.
    char id[sizeof stack.entries[0].business_id] = {};
    CopyToCaller(id, sizeof id, utf8_id->value.c_str());
    size_t id_length = std::strlen(id);
    const Attribute* result = business->FindAttribute("Result");
    if (result == nullptr) return QELERR_BAD_DOCUMENT;
    if (std::strcmp(result->value.c_str(), "FAILURE") != 0) return QELERR_OK;
    const Node* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return QELERR_BAD_DOCUMENT;
    const char* last_time = nullptr;
    int64_t last_timestamp = 0;
    for (const Node* node = list->first; node != nullptr; node = node->next) {
        _COMERRENTRY_& entry = stack.entries[stack.count];
        const char* time;
        int64_t made_at = kTimeFromText;
        if (node->kind == NodeKind::kRecord) {
            // The library's own entries: their fields in place, with their lengths.
            const Record& record = static_cast<const Record&>(*node);
            time = record.time();
            made_at = record.made_at;
            CopyShort(entry.business_id, id, id_length);
            entry.error_code = record.error_code;
            if (record.ascii) {  // the same in every caller encoding
                CopyShort(entry.com_name, record.name(), std::min<size_t>(record.name_size, sizeof entry.com_name - 1));
                CopyShort(entry.error_msg, record.text(), std::min<size_t>(record.text_size, sizeof entry.error_msg - 1));
            } else {
                CopyToCaller(entry.com_name, sizeof entry.com_name, record.name(), record.name_size);
                CopyToCaller(entry.error_msg, sizeof entry.error_msg, record.text(), record.text_size);
            }
        } else {
            if (!node->IsElement("ErrInfo")) continue;
            const Attribute* com_name = node->FindAttribute("ComName");
            const Attribute* error_code = node->FindAttribute("ErrCode");
            const Attribute* time_attribute = node->FindAttribute("Time");
            if (com_name == nullptr || error_code == nullptr) return QELERR_BAD_DOCUMENT;
            time = time_attribute != nullptr ? time_attribute->value.c_str() : nullptr;
            std::memcpy(entry.business_id, id, id_length);
            CopyToCaller(entry.com_name, sizeof entry.com_name, com_name->value.c_str());
            entry.error_code = ParseClampedInt(error_code->value.c_str());
            // Its text: the first child's, when that is a text or CDATA section.
            const Node* text = node->first;
            if (text != nullptr && (text->kind == NodeKind::kText || text->kind == NodeKind::kCData)) {
                CopyToCaller(entry.error_msg, sizeof entry.error_msg, text->value.c_str());
            }
        }
        if (time == nullptr) {
        } else if (made_at != kTimeFromText) {
            entry.timestamp = made_at;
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
