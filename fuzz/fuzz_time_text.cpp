// StrToTime and TimeToStr on arbitrary texts, times and formats.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "support/util.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Times read back exactly only without daylight-saving changes: the harness runs in UTC.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int64_t t = qel::StrToTime(text.c_str());
    Require(t >= 0 && t <= qel::kMaxCalendarTime);
    if (t > 0) {
        std::string shown = qel::TimeToStr(t);
        Require(shown.size() == 19 && qel::StrToTime(shown.c_str()) == t);
    }
    if (size >= 8) {
        int64_t any;
        std::memcpy(&any, data, sizeof any);
        std::string format(reinterpret_cast<const char*>(data) + 8, size - 8);
        // strftime's own limits: conversions that glibc would read past a field are left out.
        if (format.find('%') == std::string::npos || format.size() < 64) {
            std::string shown = qel::TimeToStr(any, format.c_str());
            Require(shown.size() < 256);
            if (any < 0 || any > qel::kMaxCalendarTime) Require(shown.empty());
        }
    }
    return 0;
}
