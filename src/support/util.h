// Small utilities shared by the catalogue and the tracker: the host program's
// directory, calendar time as text, GBK <-> UTF-8 conversion and the callers'
// encoding. None of them logs, and none throws but the two that name a setting
// (SetCallerEncodingByName, DecideDefaultCallerEncoding: std::bad_alloc, which the
// export's boundary answers with 2 and the tool reports); failures give an empty text
// or the time 0. The calendar functions (TimeToStr,
// StrToTime, MakeTime) take the calendar lock (platform::LocalTime, MakeLocalTime: on
// POSIX a lock of the library's own around the C library's time-zone state), which is
// the last lock taken: no other is taken while it is held.
#ifndef QELERROR_SUPPORT_UTIL_H
#define QELERROR_SUPPORT_UTIL_H

#include <cstdint>
#include <string>

#include "platform.h"

namespace qel {

// Directory of the executable file of the calling process, without a trailing
// separator; empty when it cannot be had.
std::string GetModuleDir();

using platform::kMaxCalendarTime;

std::string TimeToStr(int64_t time, const char* format);
std::string TimeToStr(int64_t time);  // "%Y-%m-%d %H:%M:%S"
int64_t StrToTime(const char* text, const char* format);
int64_t StrToTime(const char* text);  // "%d-%d-%d %d:%d:%d"
int64_t MakeTime(int year, int month, int day, int hour, int minute, int second);

// atoi with a defined result for every text: base 10, leading white space and a sign
// taken, a value beyond int clamped to INT_MIN or INT_MAX. `end` (if not null) gets the
// position after the digits.
int ParseClampedInt(const char* text, const char** end = nullptr);

// The result of one text conversion: inline storage for ordinary lengths, heap
// memory (owned, freed with the object) for long ones.
class ConvBuffer {
public:
    static constexpr int kInlineSize = 1024;

    ConvBuffer() { inline_[0] = '\0'; }
    ~ConvBuffer() { Release(); }
    ConvBuffer(ConvBuffer&& other) noexcept;
    ConvBuffer(const ConvBuffer&) = delete;
    ConvBuffer& operator=(const ConvBuffer&) = delete;
    ConvBuffer& operator=(ConvBuffer&&) = delete;

    const char* c_str() const { return data_; }
    char* data() { return data_; }
    int length() const { return length_; }
    // 0 for success, -1 for failure (then the text is empty).
    int status() const { return status_; }

    // Storage for `capacity` bytes; false when heap memory cannot be had.
    bool Reserve(int capacity);
    void Finish(int length);
    void Fail();
    // The UTF-8 text with what XML cannot carry replaced by U+FFFD (FindNonXmlCharacters);
    // failed when memory for a longer text cannot be had.
    void KeepToXmlCharacters();

private:
    void Release();

    char* data_ = inline_;
    int length_ = 0;
    int status_ = -1;
    char inline_[kInlineSize];
};

ConvBuffer GbkToUtf8(const char* text);
ConvBuffer Utf8ToGbk(const char* text);

// UTF-8 made valid: a byte that is not part of a character becomes U+FFFD.
ConvBuffer ValidUtf8(const char* text);

// ---- The callers' encoding (caller_encoding.cpp) ----------------------------

// The encoding of the texts callers pass and receive in tracking calls (component
// names, error texts, the stack record's fields). A host's call
// (QelErr_SetCallerEncoding) wins; else, decided once at the first conversion,
// QELERROR_CALLER_ENCODING (Linux), else the codeset of the locale the host set for
// LC_CTYPE (Linux), else GBK.
struct CallerEncoding {
    enum Kind { kGbk, kUtf8, kCodeset };
    Kind kind;
    // kCodeset: the C library's name of it (valid for the process's life).
    const char* codeset;
};

// Where the encoding in use comes from, for the tool to tell.
enum class CallerEncodingSource { kCall, kEnvironment, kLocale, kDefault };

CallerEncoding CurrentCallerEncoding();

// QelErr_SetCallerEncoding: null returns to the default rule; 0, 1 (empty name), 10 (a
// name this platform does not know). Throws std::bad_alloc (a name kept takes memory).
int SetCallerEncodingByName(const char* name);

// The default rule as it would decide now, in this process's environment and global
// locale (for the tool; the library decides once). `detail` names the setting or the
// locale it came from. Throws std::bad_alloc.
CallerEncoding DecideDefaultCallerEncoding(CallerEncodingSource& source, std::string& detail);

// The encoding's name as a host would pass it: "GBK", "UTF-8" or the codeset.
const char* CallerEncodingName(const CallerEncoding& encoding);

// A caller's text as document text (UTF-8; a byte that does not decode becomes U+FFFD,
// and so does what XML cannot carry: KeepToXmlCharacters), and a document's text as
// the caller's.
ConvBuffer CallerToUtf8(const char* text);
ConvBuffer Utf8ToCaller(const char* text);
// How many of the `length` bytes of a caller's text fit in a field of `size` bytes with
// its NUL: at most size - 1, and never inside a character.
size_t CallerCut(const char* text, size_t length, size_t size);

}  // namespace qel

#endif
