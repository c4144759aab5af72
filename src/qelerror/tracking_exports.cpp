// The tracking exports. Each export obtains the calling thread's identifier first (6
// when there is none), then checks its arguments, then asks the tracker, all inside
// AtBoundary: a failure to obtain memory becomes 2 and nothing thrown reaches the caller.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qelerror.h"
#include "support/platform.h"
#include "support/qlog.h"
#include "support/record_format.h"
#include "support/util.h"
#include "export_alias.h"
#include "export_boundary.h"
#include "qelcomerrmgr.h"
#include "thread_block.h"


using qel::AtBoundary;
using qel::BizId;
using qel::CQelComErr;
using qel::GetTlsData;

namespace {

const char* BoundId(char* block) { return block != nullptr && block[0] != '\0' ? block : nullptr; }

// When a recording's format is expanded: the C++ form checks first, so that on a
// thread without business or without a name the format and its values are never
// touched; the C form expands first.
enum class Expansion { kAfterChecks, kBeforeChecks };

// A recording from a format and its values: the checks in their order, the thread's
// identifier (6), then the component's name (1); the text cut to 1023 bytes and
// recorded literally (a "%" in the expansion stays as it is).
int RecordFormatted(const char* com_name, int error_code, const char* format, va_list args, Expansion when) {
    // The expansion ends in its NUL, at the latest in the last byte: the buffer needs
    // no clearing beyond the first and last bytes.
    char text[1024];
    text[0] = '\0';
    text[sizeof text - 1] = '\0';
    size_t length = 0;
    auto expand = [&] {
        if (format != nullptr) length = qel::FormatRecordText(text, sizeof text, format, args);
    };
    if (when == Expansion::kBeforeChecks) expand();
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
    if (com_name == nullptr) {
        QLOG(5, "SetComponentError", "the param (com_name) is null, bizid:%s.", bound);
        return QELERR_INVALID_ARGUMENT;
    }
    if (when == Expansion::kAfterChecks) expand();
    return CQelComErr::Instance().SetComponentError(BizId::OfThreadBlock(bound), com_name, error_code, text, length);
}

}  // namespace

QELERR_API int CreateBusinessID(char* const biz_id) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        if (biz_id == nullptr) {
            QLOG(5, "CreateBusinessID", "the param (biz_id) is null.");
            return QELERR_INVALID_ARGUMENT;
        }
        std::memset(biz_id, 0, 4);
        qel::platform::Guid guid;
        if (!qel::platform::NewGuid(guid)) {
            QLOG(5, "CreateBusinessID", "create business id failed.");
            return QELERR_PLATFORM_FAILURE;
        }
        std::snprintf(biz_id, 33, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X",
                      static_cast<unsigned>(guid.data1), guid.data2, guid.data3, guid.data4[0],
                      guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                      guid.data4[6], guid.data4[7]);
        return QELERR_OK;
    });
}

QELERR_API std::string CreateBusinessID() {
    return AtBoundary(std::string(), [] {
        char buffer[64] = {0};
        CreateBusinessID(buffer);
        return std::string(buffer);
    });
}

QELERR_API int SetBusinessID(const char* biz_id, bool create) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        char* block = GetTlsData();
        if (block == nullptr) return QELERR_PLATFORM_FAILURE;
        if (biz_id == nullptr) {
            std::memset(block, 0, qel::kThreadBlockSize);
            return QELERR_OK;
        }
        size_t n = strnlen(biz_id, qel::kThreadBlockSize);
        if (n == 0 || n >= qel::kThreadBlockSize) {
            std::memset(block, 0, qel::kThreadBlockSize);
            return QELERR_INVALID_ARGUMENT;
        }
        // The business is entered before the thread is bound, so that a failure to
        // obtain memory (2) leaves both the thread's binding and the map as they were.
        if (create) {
            int result = CQelComErr::Instance().SetBusinessID(BizId(biz_id));
            if (result != QELERR_OK) return result;
        }
        std::memcpy(block, biz_id, n + 1);
        return QELERR_OK;
    });
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetBusinessID(void) {
    return AtBoundary(qel::kEmptyText, [] {
        const char* block = GetTlsData();
        return block != nullptr ? block : qel::kEmptyText;
    });
}

QELERR_API int SetComponentError(const char* com_name, int error_code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = AtBoundary(QELERR_NO_MEMORY, [&] {
        return RecordFormatted(com_name, error_code, format, args, Expansion::kAfterChecks);
    });
    va_end(args);
    return result;
}

extern "C" QELERR_API int QelErr_SetComponentError(const char* com_name, int error_code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = AtBoundary(QELERR_NO_MEMORY, [&] {
        return RecordFormatted(com_name, error_code, format, args, Expansion::kBeforeChecks);
    });
    va_end(args);
    return result;
}

QELERR_API int SetComponentErrorXml(const char* error_msg) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (error_msg == nullptr) {
            QLOG(5, "SetComponentErrorXml", "the param (error_msg) is null, bizid:%s.", bound);
            return QELERR_INVALID_ARGUMENT;
        }
        return CQelComErr::Instance().SetComponentErrorXml(BizId::OfThreadBlock(bound), error_msg);
    });
}

QELERR_API int SetComponentErrorStack(_COMERRSTACK_* stack) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (stack == nullptr) return QELERR_INVALID_ARGUMENT;
        return CQelComErr::Instance().SetComponentErrorStack(BizId::OfThreadBlock(bound), stack);
    });
}

QELERR_API int GetComponentErrorStack(_COMERRSTACK_* stack) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (stack == nullptr) return QELERR_INVALID_ARGUMENT;
        return CQelComErr::Instance().GetComponentErrorStack(BizId::OfThreadBlock(bound), stack);
    });
}

QELERR_API int GetComponentErrorXml(char* buff, int buff_len, int* len) {
    return AtBoundary(QELERR_NO_MEMORY, [&] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_NO_BUSINESS_ID;
        if (len == nullptr) {
            QLOG(5, "GetComponentErrorXml", "the param (len) is null, bizid:%s.", bound);
            return QELERR_INVALID_ARGUMENT;
        }
        std::string text;
        int result = CQelComErr::Instance().GetComponentErrorXml(BizId::OfThreadBlock(bound), text);
        if (result != QELERR_OK) return result;
        if (text.size() >= static_cast<size_t>(INT32_MAX)) return QELERR_NO_MEMORY;
        int needed = static_cast<int>(text.size()) + 1;
        *len = needed;
        if (buff == nullptr ? buff_len == 0 : buff_len >= needed) {
            if (buff != nullptr) std::memcpy(buff, text.c_str(), static_cast<size_t>(needed));
            return QELERR_OK;
        }
        // The address is shown as the 8 hexadecimal digits of its low 32 bits.
        QLOG_ROUTINE(5, "GetComponentErrorXml", "the buffer small, bizid:%s, buff:%08x, buff_len:%d, len:%d.",
                     bound, static_cast<unsigned>(reinterpret_cast<uintptr_t>(buff)), buff_len, needed);
        return QELERR_BUFFER_TOO_SMALL;
    });
}

QELERR_API std::string GetComponentErrorXml() {
    return AtBoundary(std::string(), [] {
        std::string text;
        if (const char* bound = BoundId(GetTlsData())) {
            CQelComErr::Instance().GetComponentErrorXml(BizId::OfThreadBlock(bound), text);
        }
        return text;
    });
}

QELERR_API int ResetComponentError() {
    return AtBoundary(QELERR_NO_MEMORY, [] {
        const char* bound = BoundId(GetTlsData());
        if (bound == nullptr) return QELERR_OK;
        return CQelComErr::Instance().ResetComponentError(BizId::OfThreadBlock(bound));
    });
}

QELERR_API int RemoveComponentError() {
    return AtBoundary(QELERR_NO_MEMORY, [] {
        char* block = GetTlsData();
        if (BoundId(block) == nullptr) return QELERR_OK;
        CQelComErr::Instance().RemoveComponentError(BizId::OfThreadBlock(block));
        std::memset(block, 0, qel::kThreadBlockSize);
        return QELERR_OK;
    });
}

extern "C" QELERR_API int QELERR_CALL QelErr_ClearComponentError(void) {
    return AtBoundary(QELERR_NO_MEMORY, [] {
        // Without a block there is nothing to unbind; the businesses are cleared all the same.
        if (char* block = GetTlsData()) std::memset(block, 0, qel::kThreadBlockSize);
        return CQelComErr::Instance().ClearComponentError();
    });
}

// The undecorated forms.
extern "C" QELERR_API int QELERR_CALL QelErr_CreateBusinessID(char* biz_id) { return CreateBusinessID(biz_id); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetBusinessID(const char* biz_id) { return SetBusinessID(biz_id, true); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetAsynBusinessID(const char* biz_id) { return SetBusinessID(biz_id, false); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetComponentErrorXml(const char* error_msg) { return SetComponentErrorXml(error_msg); }
extern "C" QELERR_API int QELERR_CALL QelErr_SetComponentErrorStack(_COMERRSTACK_* stack) { return SetComponentErrorStack(stack); }
extern "C" QELERR_API int QELERR_CALL QelErr_GetComponentErrorStack(_COMERRSTACK_* stack) { return GetComponentErrorStack(stack); }
extern "C" QELERR_API int QELERR_CALL QelErr_GetComponentErrorXml(char* buff, int buff_len, int* len) { return GetComponentErrorXml(buff, buff_len, len); }
extern "C" QELERR_API int QELERR_CALL QelErr_ResetComponentError(void) { return ResetComponentError(); }
extern "C" QELERR_API int QELERR_CALL QelErr_RemoveComponentError(void) { return RemoveComponentError(); }

// One function under two names each (on Windows the export list does the same).
QEL_EXPORT_ALIAS(const char* GetBusinessID(), QelErr_GetBusinessID)
QEL_EXPORT_ALIAS(int ClearComponentError(), QelErr_ClearComponentError)
