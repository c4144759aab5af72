// GbkToUtf8 and Utf8ToGbk on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/util.h"
#include "support/xml_guard.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t n = std::strlen(input.c_str());  // conversions stop at the first NUL

    qel::ConvBuffer utf8 = qel::GbkToUtf8(input.c_str());
    Require(utf8.length() == static_cast<int>(std::strlen(utf8.c_str())));
    Require(utf8.length() <= static_cast<int>(3 * n));
    Require(utf8.status() == 0 || utf8.length() == 0);
    Require(qel::IsUtf8(utf8.c_str(), static_cast<size_t>(utf8.length())));

    qel::ConvBuffer gbk = qel::Utf8ToGbk(input.c_str());
    Require(gbk.length() == static_cast<int>(std::strlen(gbk.c_str())));
    Require(gbk.length() <= static_cast<int>(n));

    // What came out of GBK goes back to GBK without growing.
    qel::ConvBuffer back = qel::Utf8ToGbk(utf8.c_str());
    Require(back.length() <= utf8.length());
    return 0;
}
