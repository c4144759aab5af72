#include "util.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "platform.h"
#include "utf8.h"

namespace qel {

std::string GetModuleDir() {
    try {
        std::string path;
        if (!platform::ExecutablePath(path)) return std::string();
        std::string::size_type cut = path.rfind(platform::kPathSeparator);
        if (cut == std::string::npos) return std::string();
        path.resize(cut);
        return path;
    } catch (...) {
        return std::string();
    }
}

// ---- Calendar time ---------------------------------------------------------

std::string TimeToStr(int64_t time, const char* format) {
    if (time < 0 || time > kMaxCalendarTime || format == nullptr) return std::string();
    try {
        std::tm fields;
        std::memset(&fields, 0, sizeof fields);
        if (!platform::LocalTime(time, fields)) return std::string();
        char buffer[256] = {0};
        std::strftime(buffer, sizeof buffer, format, &fields);
        return std::string(buffer);
    } catch (...) {
        return std::string();
    }
}

std::string TimeToStr(int64_t time) { return TimeToStr(time, "%Y-%m-%d %H:%M:%S"); }

int ParseClampedInt(const char* text, const char** end) {
    char* stop = nullptr;
    long long value = std::strtoll(text, &stop, 10);
    if (end != nullptr) *end = stop;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// sscanf for formats of "%d" fields, white space and literal characters, with a field
// out of the range of int clamped to it (sscanf leaves that undefined). Returns the
// number of fields read; a field not reached keeps its value.
int ScanIntFields(const char* text, const char* format, int* fields[], int count) {
    int read = 0;
    const char* p = text;
    for (const char* f = format; *f != '\0'; ++f) {
        if (std::isspace(static_cast<unsigned char>(*f))) {
            while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        } else if (f[0] == '%' && f[1] == 'd') {
            ++f;
            const char* start = p;
            while (std::isspace(static_cast<unsigned char>(*start))) ++start;
            const char* digits = start + ((*start == '+' || *start == '-') ? 1 : 0);
            if (read == count || !std::isdigit(static_cast<unsigned char>(*digits))) break;
            *fields[read++] = ParseClampedInt(start, &p);
        } else if (*f == *p && *f != '%') {
            ++p;
        } else {
            break;  // a mismatch, or a directive other than %d
        }
    }
    return read;
}

}  // namespace

int64_t StrToTime(const char* text, const char* format) {
    if (text == nullptr || text[0] == '\0' || format == nullptr) return 0;
    char copy[256] = {0};
    std::strncpy(copy, text, sizeof copy - 1);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int* fields[] = {&year, &month, &day, &hour, &minute, &second};
    ScanIntFields(copy, format, fields, 6);
    return MakeTime(year, month, day, hour, minute, second);
}

int64_t StrToTime(const char* text) { return StrToTime(text, "%d-%d-%d %d:%d:%d"); }

int64_t MakeTime(int year, int month, int day, int hour, int minute, int second) {
    if (second < 0 || second > 59) second = 0;
    if (minute < 0 || minute > 59) minute = 0;
    if (hour < 0 || hour > 23) hour = 0;
    std::tm fields;
    std::memset(&fields, 0, sizeof fields);
    fields.tm_sec = second;
    fields.tm_min = minute;
    fields.tm_hour = hour;
    fields.tm_mday = day;
    // Computed in 64 bits so that extreme years fail in the platform, not overflow here.
    int64_t mon = static_cast<int64_t>(month) - 1;
    int64_t years = static_cast<int64_t>(year) - 1900;
    if (years < INT32_MIN || years > INT32_MAX) return 0;
    fields.tm_mon = static_cast<int>(mon);
    fields.tm_year = static_cast<int>(years);
    fields.tm_isdst = -1;
    int64_t result = platform::MakeLocalTime(fields);
    return result == -1 ? 0 : result;
}

// ---- Text conversion -------------------------------------------------------

ConvBuffer::ConvBuffer(ConvBuffer&& other) noexcept
    : length_(other.length_), status_(other.status_) {
    if (other.data_ == other.inline_) {
        std::memcpy(inline_, other.inline_, static_cast<size_t>(other.length_) + 1);
        data_ = inline_;
    } else {
        data_ = other.data_;
        other.data_ = other.inline_;
        other.inline_[0] = '\0';
        other.length_ = 0;
        other.status_ = -1;
    }
}

void ConvBuffer::Release() {
    if (data_ != inline_) std::free(data_);
    data_ = inline_;
}

bool ConvBuffer::Reserve(int capacity) {
    Release();
    if (capacity < kInlineSize) return true;
    char* heap = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    if (heap == nullptr) return false;
    data_ = heap;
    return true;
}

void ConvBuffer::Finish(int length) {
    data_[length] = '\0';
    length_ = length;
    status_ = 0;
}

void ConvBuffer::Fail() {
    Release();
    inline_[0] = '\0';
    length_ = 0;
    status_ = -1;
}

void ConvBuffer::KeepToXmlCharacters() {
    const size_t length = static_cast<size_t>(length_);
    const NonXmlCharacters found = FindNonXmlCharacters(data_, length);
    if (found.count == 0) return;
    const size_t kept = length + 2 * found.controls;
    if (kept > static_cast<size_t>(INT32_MAX - 1)) {
        Fail();
        return;
    }
    char* replaced = static_cast<char*>(std::malloc(kept + 1));
    if (replaced == nullptr) {
        Fail();
        return;
    }
    CopyReplacingNonXml(data_, length, replaced);
    Release();
    if (kept < static_cast<size_t>(kInlineSize)) {
        std::memcpy(inline_, replaced, kept);
        std::free(replaced);
    } else {
        data_ = replaced;
    }
    Finish(static_cast<int>(kept));
}

namespace {

// UTF-16 scratch of one conversion: inline for up to 512 units.
class WideBuffer {
public:
    static constexpr int kInlineUnits = 512;

    WideBuffer() = default;
    ~WideBuffer() {
        if (data_ != inline_) std::free(data_);
    }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    bool Reserve(int units) {
        if (units <= kInlineUnits) return true;
        data_ = static_cast<char16_t*>(std::malloc(static_cast<size_t>(units) * sizeof(char16_t)));
        return data_ != nullptr;
    }
    char16_t* data() { return data_; }

private:
    char16_t inline_[kInlineUnits];
    char16_t* data_ = inline_;
};

ConvBuffer Convert(const char* text, platform::CodePage from, platform::CodePage to,
                   int capacity_factor) {
    ConvBuffer out;
    if (text == nullptr || text[0] == '\0') {
        out.Finish(0);
        return out;
    }
    size_t length = std::strlen(text);
    // Inputs beyond what the capacity arithmetic holds are refused, not wrapped.
    if (length > static_cast<size_t>((INT32_MAX - 1) / capacity_factor)) {
        out.Fail();
        return out;
    }
    int n = static_cast<int>(length);
    int capacity = capacity_factor * n + 1;
    if (!out.Reserve(capacity)) {
        out.Fail();
        return out;
    }
    // ASCII is the same in GBK and UTF-8: most names and texts need no conversion.
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        std::memcpy(out.data(), text, length);
        out.Finish(n);
        return out;
    }
    // Every UTF-16 unit comes from at least one input byte, so n + 1 units always hold
    // the decoded text: an input whose scratch fits inline is decoded at once; a longer
    // one is measured first, so that only a scratch beyond the inline room is allocated.
    WideBuffer wide;
    int w = 0;
    if (n + 1 <= WideBuffer::kInlineUnits) {
        w = platform::MultiByteToWide(from, text, n, wide.data(), n + 1);
    } else {
        int counted = platform::MultiByteToWide(from, text, n, nullptr, 0);
        if (counted > 0 && wide.Reserve(counted + 1) &&
            platform::MultiByteToWide(from, text, n, wide.data(), counted + 1) == counted) {
            w = counted;
        }
    }
    if (w <= 0) {
        out.Fail();
        return out;
    }
    // Encoding straight into the output: a text that needs the whole capacity or more
    // does not fit in capacity - 1 bytes, and the platform reports 0 for it.
    int m = platform::WideToMultiByte(to, wide.data(), w, out.data(), capacity - 1);
    if (m <= 0 || m >= capacity) {
        out.Fail();
        return out;
    }
    out.Finish(m);
    return out;
}

}  // namespace

ConvBuffer GbkToUtf8(const char* text) {
    return Convert(text, platform::kCodePageGbk, platform::kCodePageUtf8, 3);
}

ConvBuffer Utf8ToGbk(const char* text) {
    return Convert(text, platform::kCodePageUtf8, platform::kCodePageGbk, 1);
}

ConvBuffer ValidUtf8(const char* text) {
    return Convert(text, platform::kCodePageUtf8, platform::kCodePageUtf8, 3);
}

}  // namespace qel
