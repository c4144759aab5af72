// The recording's expansion against the platform's formatter: formats and values built
// from the input's bytes (the generator of the tests), in buffers of the recording's
// size and of sizes the input picks, give the same C string, and neither writes past
// its buffer.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/format_cases.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Choices from the input's bytes, then zeros once they run out.
struct Choices {
    const uint8_t* data;
    size_t size;
    uint32_t operator()(uint32_t bound) {
        uint32_t word = 0;
        for (int i = 0; i < 3 && size > 0; ++i, ++data, --size) word = (word << 8) | *data;
        return word % bound;
    }
};

}  // namespace

// Under a locale with other digits' grouping and a double-byte codeset too; the
// conversions read none.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::setlocale(LC_ALL, "zh_CN.GBK") == nullptr) std::setlocale(LC_ALL, "de_DE.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices next{data, size};
    std::string format;
    format_cases::Values values;
    format_cases::Generate(next, format, values);
    size_t buffer_size = next(4) == 0 ? 1 + next(1100) : 1024;
    format_cases::Expansions both = format_cases::ExpandBoth(buffer_size, format, values);
    Require(both.guarded && both.ours == both.platform);
    return 0;
}
