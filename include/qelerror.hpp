// C++ conveniences over the exports of qelerror.h. Header-only; every result is the
// library's own. Compiles as C++98 and later.
#ifndef QELERROR_HPP
#define QELERROR_HPP

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qelerror.h"

namespace qelerror {

namespace detail {
// Binds the thread again to what it was bound to before (joining, so that the earlier
// business keeps its errors), or leaves it unbound.
inline void RestoreBinding(const std::string& earlier) {
    QelErr_SetAsynBusinessID(earlier.empty() ? NULL : earlier.c_str());
}
}  // namespace detail

// Binds the constructing thread to a business for the guard's lifetime: a new
// identifier (or the one given), entered afresh; on destruction the scope's own
// business is removed (whatever the thread was bound to by then) and the thread bound
// again to the business it had before the scope (or unbound), so that scopes nest.
// Construct and destroy it on the same thread.
class BusinessScope {
public:
    BusinessScope() : earlier_(QelErr_GetBusinessID()), result_(QELERR_PLATFORM_FAILURE) {
        char id[33];
        if (QelErr_CreateBusinessID(id) == QELERR_OK) {
            id_ = id;
            result_ = QelErr_SetBusinessID(id);
        }
    }
    explicit BusinessScope(const std::string& id)
        : id_(id), earlier_(QelErr_GetBusinessID()), result_(QelErr_SetBusinessID(id.c_str())) {}
    ~BusinessScope() {
        if (result_ != QELERR_OK) return;
        // The scope's own business, even when the code inside bound the thread to
        // another one meanwhile (that one keeps its errors).
        QelErr_SetAsynBusinessID(id_.c_str());
        QelErr_RemoveComponentError();
        if (!earlier_.empty()) detail::RestoreBinding(earlier_);
    }

    // The identifier, to hand to other threads (see JoinedBusiness).
    const std::string& id() const { return id_; }
    // The result of binding: QELERR_OK, or what QelErr_SetBusinessID returned.
    int result() const { return result_; }

private:
    BusinessScope(const BusinessScope&);
    BusinessScope& operator=(const BusinessScope&);

    std::string id_;
    std::string earlier_;
    int result_;
};

// Joins the constructing thread to a business another thread started
// (QelErr_SetAsynBusinessID); on destruction the thread is bound again to what it had
// before (or unbound), and the business's errors stay. Construct and destroy it on
// the same thread.
class JoinedBusiness {
public:
    explicit JoinedBusiness(const std::string& id)
        : earlier_(QelErr_GetBusinessID()), result_(QelErr_SetAsynBusinessID(id.c_str())) {}
    ~JoinedBusiness() {
        if (result_ == QELERR_OK) detail::RestoreBinding(earlier_);
    }
    int result() const { return result_; }

private:
    JoinedBusiness(const JoinedBusiness&);
    JoinedBusiness& operator=(const JoinedBusiness&);

    std::string earlier_;
    int result_;
};

// The calling thread's business as report text (UTF-8 XML), through the two-call
// buffer protocol, asking again while other threads make the text longer. `result`
// receives the library's result code; the text is empty unless it is QELERR_OK.
inline std::string ReportText(int* result = NULL) {
    int len = 0;
    int code = QelErr_GetComponentErrorXml(NULL, 0, &len);
    std::vector<char> buffer;
    while (code == QELERR_OK || code == QELERR_BUFFER_TOO_SMALL) {
        buffer.assign(static_cast<size_t>(len), '\0');
        code = QelErr_GetComponentErrorXml(&buffer[0], len, &len);
        if (code == QELERR_OK) break;
    }
    if (result != NULL) *result = code;
    return code == QELERR_OK ? std::string(&buffer[0]) : std::string();
}

// The calling thread's business as an error-stack record.
struct ErrorStack {
    int result;            // the library's result code
    _COMERRSTACK_ record;  // filled as QelErr_GetComponentErrorStack leaves it
};

inline ErrorStack GetErrorStack() {
    ErrorStack stack;
    std::memset(&stack.record, 0, sizeof stack.record);
    stack.result = QelErr_GetComponentErrorStack(&stack.record);
    return stack;
}

namespace detail {
// The first `count` NUL-terminated entries of the buffer (never reading past it).
inline std::vector<std::string> SplitEntries(const std::vector<char>& buffer, int count) {
    std::vector<std::string> entries;
    size_t at = 0;
    while (static_cast<int>(entries.size()) < count && at < buffer.size()) {
        size_t end = at;
        while (end < buffer.size() && buffer[end] != '\0') ++end;
        if (end == buffer.size()) break;  // an entry cut short
        entries.push_back(std::string(&buffer[at], end - at));
        at = end + 1;
    }
    return entries;
}
}  // namespace detail

// The loaded languages (QelErr_GetLanguageList).
inline std::vector<std::string> Languages() {
    int size = 0;
    QelErr_GetLanguageList(NULL, &size);
    if (size <= 0) return std::vector<std::string>();
    std::vector<char> buffer(static_cast<size_t>(size));
    // A list that grew in between is filled as far as it fits: the count says how far.
    int count = QelErr_GetLanguageList(&buffer[0], &size);
    return detail::SplitEntries(buffer, count);
}

// The modules of one language as "name|description" texts (QelErr_GetModuleList).
inline std::vector<std::string> Modules(const char* lang) {
    int size = 0;
    QelErr_GetModuleList(lang, NULL, &size);
    if (size <= 0) return std::vector<std::string>();
    std::vector<char> buffer(static_cast<size_t>(size));
    int count = QelErr_GetModuleList(lang, &buffer[0], &size);
    return detail::SplitEntries(buffer, count);
}

// ---- Configuration (this library's own extensions) ----------------------------

// A record's text, as vsnprintf expands its format and values: what a log handler
// writes. It reads `values` (a va_copy of them, where the compiler has va_copy, else
// the values themselves, at most 4096 bytes of text): a handler that wants them again
// copies them first.
inline std::string RecordText(const char* format, va_list values) {
    if (format == NULL) return std::string();
#if defined(va_copy)
    va_list counting;
    va_copy(counting, values);
    int length = vsnprintf(NULL, 0, format, counting);
    va_end(counting);
    if (length <= 0) return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1);
    vsnprintf(&text[0], text.size(), format, values);
    return std::string(&text[0], static_cast<size_t>(length));
#else
    char text[4096];
    int length = vsnprintf(text, sizeof text, format, values);
    return length > 0 ? std::string(text) : std::string();
#endif
}

// Sends the library's records to handler(context, ...) for the object's lifetime
// (QelErr_SetLogHandler); at its end they go to the default again (qlog_write or
// qlog.dll, else the built-in writer). One at a time: the library keeps one handler.
class LogHandlerScope {
public:
    LogHandlerScope(QelErr_LogHandler handler, void* context) : result_(QelErr_SetLogHandler(handler, context)) {}
    ~LogHandlerScope() { QelErr_SetLogHandler(NULL, NULL); }
    int result() const { return result_; }

private:
    LogHandlerScope(const LogHandlerScope&);
    LogHandlerScope& operator=(const LogHandlerScope&);

    int result_;
};

// QelErr_SetCatalogueDir with a std::string: 0, 1 (relative or empty), 9 (started).
inline int SetCatalogueDir(const std::string& path) { return QelErr_SetCatalogueDir(path.c_str()); }

// QelErr_SetCallerEncoding with a std::string: 0, 1 (empty), 10 (not known here).
inline int SetCallerEncoding(const std::string& name) { return QelErr_SetCallerEncoding(name.c_str()); }

// QelErr_ResultText: the English text of a result code, never NULL.
inline const char* ResultText(int code) { return QelErr_ResultText(code); }

}  // namespace qelerror

#endif
