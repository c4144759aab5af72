// CQelComErr: component error tracking. One ordered map from business identifier to
// the business's XML document, guarded by one lock; the per-thread block that binds
// a thread to its business.
#ifndef QELERROR_QELCOMERRMGR_H
#define QELERROR_QELCOMERRMGR_H

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "qelerror.h"
#include "support/platform.h"

class TiXmlDocument;

namespace qel {

constexpr size_t kThreadBlockSize = 64;

// The calling thread's 64-byte block, made on first use; null when it cannot be had.
char* GetTlsData();

// A business identifier copied out of a thread block (at most 63 bytes).
class BizId {
public:
    explicit BizId(const char* block) {
        size_t n = strnlen(block, kThreadBlockSize - 1);
        std::memcpy(text_, block, n);
        text_[n] = '\0';
        length_ = n;
    }
    const char* c_str() const { return text_; }
    std::string_view view() const { return std::string_view(text_, length_); }

private:
    char text_[kThreadBlockSize];
    size_t length_;
};

class CQelComErr {
public:
    CQelComErr();
    ~CQelComErr();
    CQelComErr(const CQelComErr&) = delete;
    CQelComErr& operator=(const CQelComErr&) = delete;

    static CQelComErr& Instance();

    int SetBusinessID(const BizId& bizid);
    int SetComponentError(const BizId& bizid, const char* com_name, int error_code,
                          const char* error_info);
    int SetComponentErrorXml(const BizId& bizid, const char* error_msg);
    int GetComponentErrorXml(const BizId& bizid, std::string& text);
    int SetComponentErrorStack(const BizId& bizid, const _COMERRSTACK_* stack);
    int GetComponentErrorStack(const BizId& bizid, _COMERRSTACK_* stack);
    int ResetComponentError(const BizId& bizid);
    int RemoveComponentError(const BizId& bizid);
    int ClearComponentError();

    // Around fork(): the lock is taken before and released in parent and child.
    void LockForFork();
    void UnlockAfterFork();

    // Checks a caller's document for `bizid`: 0, 5 or 8; `success` tells "SUCCESS".
    static int ParseComErr(const TiXmlDocument& document, const BizId& bizid, bool& success);

private:
    // The current time as document text, made at most once a second; under tracker_lock.
    const std::string& CurrentTimeText();

    using BizErrMap = std::map<std::string, std::unique_ptr<TiXmlDocument>, std::less<>>;

    BizErrMap biz_err_map;
    platform::Lock tracker_lock;
    int64_t shown_time = -1;      // guarded by tracker_lock
    std::string shown_time_text;  // guarded by tracker_lock
};

// The longest text SetComponentErrorXml takes (4 MiB); a longer one is refused as
// not well-formed (1).
constexpr size_t kMaxComponentXmlBytes = 4u << 20;

// Document building blocks, texts in UTF-8; `time` is the recording's time text.
TiXmlDocument* MakeComErrXml(const char* bizid, const char* com_name, int error_code,
                             const char* error_info, const std::string& time);
int InsertComErr(TiXmlDocument& document, const char* com_name, int error_code,
                 const char* error_info, const std::string& time);
int StackToXml(const _COMERRSTACK_& stack, TiXmlDocument& document);
int XmlToStack(const TiXmlDocument& document, _COMERRSTACK_& stack);

// Entries of a record that lie inside it: a count above ten is cut to ten.
int StackEntryCount(const _COMERRSTACK_& stack);

}  // namespace qel

#endif
