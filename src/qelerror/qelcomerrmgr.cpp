#include "qelcomerrmgr.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "support/immortal.h"
#include "support/library_events.h"
#include "support/qlog.h"
#include "support/util.h"
#include "support/xml_guard.h"
#include "export_alias.h"
#include "qelerrmgr.h"

namespace qel {

namespace {

// Constant-initialised, so that it holds "no slot" before any load-time code runs.
uint32_t tls_index = platform::kNoSlot;

// Never destroyed by exit handlers (threads may record while the process exits);
// destroyed at unload.
Immortal<CQelComErr> tracker_singleton;

const char kEmptyText[] = "";

// The library's declaration: version "1.0", encoding "utf-8", standalone empty.
TiXmlDeclaration* NewDeclaration() { return new TiXmlDeclaration("1.0", "utf-8", ""); }

// A record's text field up to its NUL, or its whole size when it holds none.
std::string_view FieldText(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// Plain decimal digits, whatever locale the host has set.
void AppendDecimal(std::string& out, int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Whether every declaration of the document prints as it reads: TinyXML writes a
// declaration's values between double quotes as they are, so a value holding '"' or
// '&' (which no well-formed declaration has) would make the report text unreadable.
bool DeclarationsPrintable(const TiXmlDocument& document) {
    auto printable = [](const char* value) { return std::strpbrk(value, "\"&") == nullptr; };
    const TiXmlNode* node = document.FirstChild();
    while (node != nullptr) {
        if (const TiXmlDeclaration* declaration = node->ToDeclaration()) {
            if (!printable(declaration->Version()) || !printable(declaration->Encoding()) ||
                !printable(declaration->Standalone())) {
                return false;
            }
        }
        // Depth first, without recursion.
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
    return true;
}

void CopyCut(char* field, size_t size, const char* text, size_t length) {
    size_t n = std::min(length, size - 1);
    std::memcpy(field, text, n);
}

}  // namespace

// ---- Thread blocks and notifications ----------------------------------------------

char* GetTlsData() {
    if (void* block = platform::SlotGet(tls_index)) return static_cast<char*>(block);
    platform::WatchForProcessExit();
    void* block = platform::BlockAlloc(kThreadBlockSize);
    if (block == nullptr) {
        QLOG(4, "GetTlsData", "failed to LocalAlloc, errcode: %d.", platform::LastError());
        return nullptr;
    }
    if (!platform::SlotSet(tls_index, block)) {
        int error = platform::LastError();
        platform::BlockFree(block);
        QLOG(4, "GetTlsData", "failed to TlsSetValue, errcode: %d.", error);
        return nullptr;
    }
    return static_cast<char*>(block);
}

void OnProcessAttach() {
    BindLoadedLogSink();
    tls_index = platform::SlotAlloc();
    if (tls_index == platform::kNoSlot) {
        QLOG_IN_NOTIFICATION(4, "DllMain", "failed to TlsAlloc, errcode: %d.", platform::LastError());
    }
}

void OnThreadAttach() {
    platform::WatchForProcessExit();
    void* block = platform::BlockAlloc(kThreadBlockSize);
    if (block == nullptr) {
        QLOG_IN_NOTIFICATION(4, "DllMain", "failed to LocalAlloc, errcode: %d.", platform::LastError());
    }
    if (!platform::SlotSet(tls_index, block)) {
        int error = platform::LastError();
        if (block != nullptr) platform::BlockFree(block);
        QLOG_IN_NOTIFICATION(4, "DllMain", "failed to TlsSetValue, errcode: %d.", error);
    }
}

void OnThreadDetach(void* block) {
    if (block != nullptr) {
        // Whatever the thread still calls after this finds no block, not a freed one.
        platform::SlotSet(tls_index, nullptr);
        platform::BlockFree(block);
    } else {
        QLOG_IN_NOTIFICATION(4, "DllMain", "the lpvData is null.");
    }
}

void* CurrentThreadSlotValue() { return platform::SlotGet(tls_index); }

void OnProcessDetach(bool process_exiting) {
    // At the process's exit other threads may still be inside the library: nothing
    // is released under them, and the process's end reclaims it all.
    if (process_exiting) return;
    if (tls_index != platform::kNoSlot) platform::SlotFree(tls_index);
    tls_index = platform::kNoSlot;
    tracker_singleton.Destroy();
    CQelError::DestroyInstance();
}

// A fork copies the lock as it stands: it is taken before, so that no other thread
// holds it at the copy, and released in both processes after.
void OnForkPrepare() { CQelComErr::Instance().LockForFork(); }
void OnForkParent() { CQelComErr::Instance().UnlockAfterFork(); }
void OnForkChild() { CQelComErr::Instance().UnlockAfterFork(); }

// ---- The tracker ---------------------------------------------------------------------

CQelComErr& CQelComErr::Instance() { return tracker_singleton.get(); }

void CQelComErr::LockForFork() { tracker_lock.Enter(); }
void CQelComErr::UnlockAfterFork() { tracker_lock.Leave(); }

CQelComErr::CQelComErr() = default;

CQelComErr::~CQelComErr() {
    try {
        ClearComponentError();
    } catch (...) {
    }
}

// Documents taken out of the map are destroyed after the lock is released, so that
// no caller holds the lock for the destruction of a large document.

int CQelComErr::SetBusinessID(const BizId& bizid) {
    std::unique_ptr<TiXmlDocument> released;
    platform::LockGuard guard(tracker_lock);
    auto entry = biz_err_map.find(bizid.view());
    if (entry != biz_err_map.end()) {
        released = std::move(entry->second);
    } else {
        biz_err_map.emplace(std::string(bizid.view()), nullptr);
    }
    return 0;
}

int CQelComErr::SetComponentError(const BizId& bizid, const char* com_name, int error_code,
                                  const char* error_info) {
    static const char kFunction[] = "CQelComErr::SetComponentError";
    QLOG(3, kFunction,
         "set error message of component, biz_id:%s, com_name:%s, error_code:%d, error_info:%s.",
         bizid.c_str(), com_name, error_code, error_info);
    int result = 0;
    {
        platform::LockGuard guard(tracker_lock);
        auto entry = biz_err_map.find(bizid.view());
        if (entry != biz_err_map.end()) {
            ConvBuffer info = GbkToUtf8(error_info);
            ConvBuffer name = GbkToUtf8(com_name);
            if (entry->second != nullptr) {
                result = InsertComErr(*entry->second, name.c_str(), error_code, info.c_str(), CurrentTimeText());
                if (result != 0) {
                    QLOG(5, kFunction, "insert component error xml failed, errcode:%d.", result);
                }
            } else {
                entry->second.reset(
                    MakeComErrXml(bizid.c_str(), name.c_str(), error_code, info.c_str(), CurrentTimeText()));
                if (entry->second == nullptr) {
                    QLOG(5, kFunction, "make component error xml failed.");
                    result = 2;
                }
            }
            return result;
        }
    }
    QLOG(4, kFunction, "the business id is invalid.");
    return 7;
}

int CQelComErr::SetComponentErrorXml(const BizId& bizid, const char* error_msg) {
    static const char kFunction[] = "CQelComErr::SetComponentErrorXml";
    QLOG(3, kFunction, "set error message of component, biz_id:%s, error_msg:%s.", bizid.c_str(),
         error_msg);
    // Text over the size limit, nested too deep, with too many attributes on one
    // element, or not UTF-8, is not XML this library takes: it is refused before the
    // parser sees it. The text is parsed straight into the document that is stored.
    std::unique_ptr<TiXmlDocument> parsed;
    size_t length = strnlen(error_msg, kMaxComponentXmlBytes + 1);
    if (length <= kMaxComponentXmlBytes &&
        CheckXmlText(error_msg, length, XmlEncoding::kUtf8).refusal == XmlRefusal::kNone) {
        parsed.reset(new (std::nothrow) TiXmlDocument());
        if (parsed == nullptr) {
            QLOG(5, kFunction, "not enough memory.");
            return 2;
        }
        parsed->Parse(error_msg, nullptr, TIXML_ENCODING_UTF8);
    }
    if (parsed == nullptr || parsed->Error() || parsed->FirstChild() == nullptr ||
        !DeclarationsPrintable(*parsed)) {
        QLOG(5, kFunction, "the param (error_msg) is error.");
        return 1;
    }
    TiXmlNode* first = parsed->FirstChild();
    if (first->ToDeclaration() == nullptr) {
        std::unique_ptr<TiXmlDeclaration> declaration(NewDeclaration());
        parsed->InsertBeforeChild(first, *declaration);
    }
    bool success = false;
    int checked = ParseComErr(*parsed, bizid, success);
    if (checked != 0) {
        QLOG(5, kFunction, "the param (error_msg) is error.");
        return checked;
    }
    // Under the lock only the documents change places; the one replaced is destroyed
    // after the lock is released.
    std::unique_ptr<TiXmlDocument> replaced;
    {
        platform::LockGuard guard(tracker_lock);
        auto entry = biz_err_map.find(bizid.view());
        if (entry != biz_err_map.end()) {
            if (!success) {
                replaced = std::move(entry->second);
                entry->second = std::move(parsed);
            }
            return 0;
        }
    }
    QLOG(4, kFunction, "the business id is invalid.");
    return 7;
}

int CQelComErr::ParseComErr(const TiXmlDocument& document, const BizId& bizid, bool& success) {
    success = false;
    const TiXmlElement* message = document.FirstChildElement("Message");
    if (message == nullptr) return 5;
    const TiXmlElement* business = message->FirstChildElement("Business");
    if (business == nullptr) return 5;
    const std::string* id = business->Attribute(std::string("ID"));
    if (id == nullptr || std::string_view(*id) != bizid.view()) {
        QLOG(5, "CQelComErr::ParseComErr", "the bizid does not match, local bizid:%s.", bizid.c_str());
        return 8;
    }
    const char* result = business->Attribute("Result");
    if (result == nullptr) return 5;
    if (std::strcmp(result, "SUCCESS") == 0) {
        success = true;
        return message->FirstChildElement("ErrorList") != nullptr ? 5 : 0;
    }
    if (std::strcmp(result, "FAILURE") != 0) return 5;
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return 5;
    for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        if (info->Attribute("ComName") == nullptr || info->Attribute("ErrCode") == nullptr ||
            info->Attribute("Time") == nullptr) {
            return 5;
        }
    }
    return 0;
}

int CQelComErr::GetComponentErrorXml(const BizId& bizid, std::string& text) {
    text.clear();
    {
        platform::LockGuard guard(tracker_lock);
        TiXmlPrinter printer;
        auto entry = biz_err_map.find(bizid.view());
        if (entry != biz_err_map.end()) {
            if (entry->second != nullptr) {
                entry->second->Accept(&printer);
                text.assign(printer.CStr(), printer.Size());
            }
            return 0;
        }
    }
    QLOG(4, "CQelComErr::GetComponentErrorXml", "the business id is invalid.");
    return 7;
}

int CQelComErr::SetComponentErrorStack(const BizId& bizid, const _COMERRSTACK_* stack) {
    static const char kFunction[] = "CQelComErr::SetComponentErrorStack";
    int count = StackEntryCount(*stack);
    if (count == 0) return 0;

    std::string log;
    for (int i = 0; i < count; ++i) {
        const _COMERRENTRY_& entry = stack->entries[i];
        log += "\n\tbusiness_id:";
        log += FieldText(entry.business_id, sizeof entry.business_id);
        log += ", com_name:";
        log += FieldText(entry.com_name, sizeof entry.com_name);
        log += ", timestamp:";
        AppendDecimal(log, entry.timestamp);
        log += ", error_code:";
        AppendDecimal(log, entry.error_code);
        log += ", error_msg:";
        log += FieldText(entry.error_msg, sizeof entry.error_msg);
        log += '.';
    }
    QLOG(3, kFunction, "the error stack is: %s", log.c_str());

    if (FieldText(stack->entries[0].business_id, sizeof stack->entries[0].business_id) !=
        bizid.view()) {
        QLOG(5, kFunction, "the bizid does not match, local bizid:%s.", bizid.c_str());
        return 8;
    }
    bool known = false;
    bool built = false;
    int result = 0;
    std::unique_ptr<TiXmlDocument> replaced;
    {
        platform::LockGuard guard(tracker_lock);
        auto entry = biz_err_map.find(bizid.view());
        if (entry != biz_err_map.end()) {
            known = true;
            std::unique_ptr<TiXmlDocument> document(new (std::nothrow) TiXmlDocument());
            if (document != nullptr) {
                built = true;
                result = StackToXml(*stack, *document);
                if (result == 0) {
                    replaced = std::move(entry->second);
                    entry->second = std::move(document);
                }
            }
        }
    }
    if (!known) {
        QLOG(4, kFunction, "the business id is invalid.");
        return 7;
    }
    if (!built) {
        QLOG(5, kFunction, "not enough memory.");
        return 2;
    }
    return result;
}

int CQelComErr::GetComponentErrorStack(const BizId& bizid, _COMERRSTACK_* stack) {
    std::memset(stack, 0, sizeof *stack);
    platform::LockGuard guard(tracker_lock);
    auto entry = biz_err_map.find(bizid.view());
    if (entry == biz_err_map.end()) {
        QLOG(4, "CQelComErr::GetComponentErrorStack", "the business id is invalid.");
        return 7;
    }
    if (entry->second == nullptr) return 0;
    return XmlToStack(*entry->second, *stack);
}

int CQelComErr::ResetComponentError(const BizId& bizid) {
    std::unique_ptr<TiXmlDocument> released;
    platform::LockGuard guard(tracker_lock);
    auto entry = biz_err_map.find(bizid.view());
    if (entry != biz_err_map.end()) released = std::move(entry->second);
    return 0;
}

int CQelComErr::RemoveComponentError(const BizId& bizid) {
    BizErrMap::node_type released;
    platform::LockGuard guard(tracker_lock);
    auto entry = biz_err_map.find(bizid.view());
    if (entry != biz_err_map.end()) released = biz_err_map.extract(entry);
    return 0;
}

int CQelComErr::ClearComponentError() {
    BizErrMap released;
    platform::LockGuard guard(tracker_lock);
    released.swap(biz_err_map);
    return 0;
}

// The current time as document text. Recordings come many per second: the text is
// made once per second, since the local-time conversion is costly and takes the C
// library's own time-zone lock. Called under tracker_lock, which guards the cache
// (no thread-local storage: a DLL's would outlive FreeLibrary in threads still running).
const std::string& CQelComErr::CurrentTimeText() {
    int64_t now = platform::CurrentTime();
    if (now != shown_time) {
        shown_time_text = TimeToStr(now);
        shown_time = now;
    }
    return shown_time_text;
}

// ---- Documents ---------------------------------------------------------------------------

namespace {

// Gives an ErrInfo element its attributes and text; throws std::bad_alloc, leaving
// what it made owned by the element.
void FillErrInfo(TiXmlElement& info, const char* com_name, int error_code, const char* error_info,
                 const std::string& time) {
    info.SetAttribute("ComName", com_name);
    info.SetAttribute("ErrCode", error_code);
    info.SetAttribute("Time", time.c_str());
    info.LinkEndChild(new TiXmlText(error_info));
}

// A new ErrInfo element; throws std::bad_alloc.
std::unique_ptr<TiXmlElement> NewErrInfo(const char* com_name, int error_code, const char* error_info,
                                         const std::string& time) {
    std::unique_ptr<TiXmlElement> info(new TiXmlElement("ErrInfo"));
    FillErrInfo(*info, com_name, error_code, error_info, time);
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

TiXmlElement* StartDocument(TiXmlDocument& document, const char* bizid) {
    document.LinkEndChild(NewDeclaration());
    TiXmlElement* message = AppendElement(document, "Message");
    TiXmlElement* business = AppendElement(*message, "Business");
    business->SetAttribute("ID", bizid);
    business->SetAttribute("Result", "FAILURE");
    return AppendElement(*message, "ErrorList");
}

}  // namespace

TiXmlDocument* MakeComErrXml(const char* bizid, const char* com_name, int error_code,
                             const char* error_info, const std::string& time) {
    std::unique_ptr<TiXmlDocument> document(new (std::nothrow) TiXmlDocument());
    if (document == nullptr) return nullptr;
    try {
        TiXmlElement* list = StartDocument(*document, bizid);
        list->LinkEndChild(
            NewErrInfo(com_name, error_code, error_info, time).release());
        return document.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int InsertComErr(TiXmlDocument& document, const char* com_name, int error_code,
                 const char* error_info, const std::string& time) {
    TiXmlElement* message = document.FirstChildElement("Message");
    if (message == nullptr) return 5;
    TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return 5;
    // The new error goes in first and the component's earlier ones go after, so that a
    // failed insertion leaves the document as it was. TinyXML inserts only copies, and
    // its copy leaks when an allocation fails part-way: an empty element goes in (one
    // allocation), and is filled in place.
    // It goes where removing first and inserting after would put it: before the first
    // ErrInfo of another component, or at the end when there is none.
    TiXmlElement* before = list->FirstChildElement("ErrInfo");
    while (before != nullptr && SameComponent(*before, com_name)) before = before->NextSiblingElement("ErrInfo");
    TiXmlNode* inserted = nullptr;
    try {
        TiXmlElement shell("ErrInfo");
        inserted = before != nullptr ? list->InsertBeforeChild(before, shell) : list->InsertEndChild(shell);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    if (inserted == nullptr) return 2;
    try {
        FillErrInfo(*inserted->ToElement(), com_name, error_code, error_info, time);
    } catch (const std::bad_alloc&) {
        list->RemoveChild(inserted);
        return 2;
    }
    TiXmlElement* current = list->FirstChildElement("ErrInfo");
    while (current != nullptr) {
        TiXmlElement* next = current->NextSiblingElement("ErrInfo");
        if (current != inserted && SameComponent(*current, com_name)) list->RemoveChild(current);
        current = next;
    }
    return 0;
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
            list->LinkEndChild(NewErrInfo(GbkToUtf8(name.c_str()).c_str(), entry.error_code,
                                          GbkToUtf8(text.c_str()).c_str(), TimeToStr(entry.timestamp))
                                   .release());
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

int XmlToStack(const TiXmlDocument& document, _COMERRSTACK_& stack) {
    std::memset(&stack, 0, sizeof stack);
    const TiXmlElement* message = document.FirstChildElement("Message");
    if (message == nullptr) return 5;
    const TiXmlElement* business = message->FirstChildElement("Business");
    if (business == nullptr) return 5;
    const char* id = business->Attribute("ID");
    if (id == nullptr) return 5;
    size_t id_length = std::min(std::strlen(id), sizeof stack.entries[0].business_id - 1);
    const char* result = business->Attribute("Result");
    if (result == nullptr) return 5;
    if (std::strcmp(result, "FAILURE") != 0) return 0;
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return 5;
    for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        const char* com_name = info->Attribute("ComName");
        const char* error_code = info->Attribute("ErrCode");
        const char* time = info->Attribute("Time");
        const char* text = info->GetText();
        if (com_name == nullptr || error_code == nullptr) return 5;
        _COMERRENTRY_& entry = stack.entries[stack.count];
        std::memcpy(entry.business_id, id, id_length);
        ConvBuffer name = Utf8ToGbk(com_name);
        CopyCut(entry.com_name, sizeof entry.com_name, name.c_str(), static_cast<size_t>(name.length()));
        entry.error_code = ParseClampedInt(error_code);
        if (text != nullptr) {
            ConvBuffer message_text = Utf8ToGbk(text);
            CopyCut(entry.error_msg, sizeof entry.error_msg, message_text.c_str(),
                    static_cast<size_t>(message_text.length()));
        }
        if (time != nullptr) entry.timestamp = StrToTime(time);
        if (++stack.count == QELERR_STACK_MAX_ENTRIES) return 0;
    }
    return 0;
}

}  // namespace qel

// ---- Exports ------------------------------------------------------------------------------
//
// Each export obtains the calling thread's identifier first (6 when there is none),
// then checks its arguments, then asks the tracker. Nothing thrown leaves the library:
// a failure to obtain memory becomes 2.

using qel::BizId;
using qel::CQelComErr;
using qel::GetTlsData;

namespace {

const char* BoundId(char* block) { return block != nullptr && block[0] != '\0' ? block : nullptr; }

// Runs a tracker call; anything thrown (only a failure to obtain memory can be) is 2.
template <typename Call>
int Guarded(Call call) {
    try {
        return call();
    } catch (...) {
        return 2;
    }
}

// The checks of a recording, in their order: the thread's identifier (6), then the
// component's name (1). 0 with the identifier in `bound` when the recording goes on.
int CheckRecording(const char* com_name, const char*& bound) {
    bound = BoundId(GetTlsData());
    if (bound == nullptr) return 6;
    if (com_name == nullptr) {
        QLOG(5, "SetComponentError", "the param (com_name) is null, bizid:%s.", bound);
        return 1;
    }
    return 0;
}

int Record(const char* bound, const char* com_name, int error_code, const char* text) {
    return Guarded([&] { return CQelComErr::Instance().SetComponentError(BizId(bound), com_name, error_code, text); });
}

}  // namespace

QELERR_API int CreateBusinessID(char* const biz_id) {
    if (biz_id == nullptr) {
        QLOG(5, "CreateBusinessID", "the param (biz_id) is null.");
        return 1;
    }
    std::memset(biz_id, 0, 4);
    qel::platform::Guid guid;
    if (!qel::platform::NewGuid(guid)) {
        QLOG(5, "CreateBusinessID", "create business id failed.");
        return -1;
    }
    std::snprintf(biz_id, 33, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(guid.data1), guid.data2, guid.data3, guid.data4[0],
                  guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                  guid.data4[6], guid.data4[7]);
    return 0;
}

QELERR_API std::string CreateBusinessID() {
    char buffer[64] = {0};
    CreateBusinessID(buffer);
    try {
        return std::string(buffer);
    } catch (...) {
        return std::string();
    }
}

QELERR_API int SetBusinessID(const char* biz_id, bool create) {
    char* block = GetTlsData();
    if (block == nullptr) return -1;
    if (biz_id == nullptr) {
        std::memset(block, 0, qel::kThreadBlockSize);
        return 0;
    }
    size_t n = strnlen(biz_id, qel::kThreadBlockSize);
    if (n == 0 || n >= qel::kThreadBlockSize) {
        std::memset(block, 0, qel::kThreadBlockSize);
        return 1;
    }
    std::memcpy(block, biz_id, n + 1);
    if (!create) return 0;
    try {
        return CQelComErr::Instance().SetBusinessID(BizId(block));
    } catch (...) {
        return 2;
    }
}

extern "C" QELERR_API const char* QELERR_CALL QelErr_GetBusinessID(void) {
    char* block = GetTlsData();
    return block != nullptr ? block : qel::kEmptyText;
}

QELERR_API int SetComponentError(const char* com_name, int error_code, const char* format, ...) {
    // The checks come first: on a thread without business, or without a name, the
    // format and its values are never touched.
    const char* bound = nullptr;
    if (int checked = CheckRecording(com_name, bound)) return checked;
    char text[1024] = {0};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        qel::platform::FormatTruncated(text, sizeof text, format, args);
        va_end(args);
    }
    return Record(bound, com_name, error_code, text);
}

QELERR_API int SetComponentErrorXml(const char* error_msg) {
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return 6;
    if (error_msg == nullptr) {
        QLOG(5, "SetComponentErrorXml", "the param (error_msg) is null, bizid:%s.", bound);
        return 1;
    }
    return Guarded([&] { return CQelComErr::Instance().SetComponentErrorXml(BizId(bound), error_msg); });
}

QELERR_API int SetComponentErrorStack(_COMERRSTACK_* stack) {
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return 6;
    if (stack == nullptr) return 1;
    return Guarded([&] { return CQelComErr::Instance().SetComponentErrorStack(BizId(bound), stack); });
}

QELERR_API int GetComponentErrorStack(_COMERRSTACK_* stack) {
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return 6;
    if (stack == nullptr) return 1;
    return Guarded([&] { return CQelComErr::Instance().GetComponentErrorStack(BizId(bound), stack); });
}

QELERR_API int GetComponentErrorXml(char* buff, int buff_len, int* len) {
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return 6;
    if (len == nullptr) {
        QLOG(5, "GetComponentErrorXml", "the param (len) is null, bizid:%s.", bound);
        return 1;
    }
    std::string text;
    try {
        int result = CQelComErr::Instance().GetComponentErrorXml(BizId(bound), text);
        if (result != 0) return result;
    } catch (...) {
        return 2;
    }
    if (text.size() >= static_cast<size_t>(INT32_MAX)) return 2;
    int needed = static_cast<int>(text.size()) + 1;
    *len = needed;
    if (buff == nullptr ? buff_len == 0 : buff_len >= needed) {
        if (buff != nullptr) std::memcpy(buff, text.c_str(), static_cast<size_t>(needed));
        return 0;
    }
    // The address is shown as the 8 hexadecimal digits of its low 32 bits.
    QLOG(5, "GetComponentErrorXml", "the buffer small, bizid:%s, buff:%08x, buff_len:%d, len:%d.", bound,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(buff)), buff_len, needed);
    return 3;
}

QELERR_API std::string GetComponentErrorXml() {
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return std::string();
    try {
        std::string text;
        CQelComErr::Instance().GetComponentErrorXml(BizId(bound), text);
        return text;
    } catch (...) {
        return std::string();
    }
}

QELERR_API int ResetComponentError() {
    const char* bound = BoundId(GetTlsData());
    if (bound == nullptr) return 0;
    return CQelComErr::Instance().ResetComponentError(BizId(bound));
}

QELERR_API int RemoveComponentError() {
    char* block = GetTlsData();
    if (BoundId(block) == nullptr) return 0;
    CQelComErr::Instance().RemoveComponentError(BizId(block));
    std::memset(block, 0, qel::kThreadBlockSize);
    return 0;
}

extern "C" QELERR_API int QELERR_CALL QelErr_ClearComponentError(void) {
    // Without a block there is nothing to unbind; the businesses are cleared all the same.
    if (char* block = GetTlsData()) std::memset(block, 0, qel::kThreadBlockSize);
    return CQelComErr::Instance().ClearComponentError();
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

extern "C" QELERR_API int QelErr_SetComponentError(const char* com_name, int error_code, const char* format, ...) {
    char text[1024] = {0};
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        qel::platform::FormatTruncated(text, sizeof text, format, args);
        va_end(args);
    }
    // Expanded first, then checked; the expansion is recorded literally: a "%" in it
    // stays as it is.
    const char* bound = nullptr;
    if (int checked = CheckRecording(com_name, bound)) return checked;
    return Record(bound, com_name, error_code, text);
}

// One function under two names each (on Windows the export list does the same).
QEL_EXPORT_ALIAS(const char* GetBusinessID(), QelErr_GetBusinessID)
QEL_EXPORT_ALIAS(int ClearComponentError(), QelErr_ClearComponentError)
