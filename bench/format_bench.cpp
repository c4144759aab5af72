// A recording's expansion: the library's (qel::FormatRecordText, the C library's
// formatter only for what it does not write itself) against the C library's vsnprintf
// into the same 1024-byte buffer, as the simple map a user would write expands it.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "support/record_format.h"

namespace {

constexpr size_t kRecordingBuffer = 1024;

void Library(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qel::FormatRecordText(buffer, kRecordingBuffer, format, args);
    va_end(args);
}

void Vsnprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, kRecordingBuffer, format, args);
    va_end(args);
}

using Expand = void (*)(char*, const char*, ...);

// The last goes to the C library's formatter after the first try: the cost of the restart.
enum class Case { kNumber, kTextsAndNumber, kLiteral200, kWidth };

void BM_RecordFormat(benchmark::State& state, Expand expand, Case which) {
    char buffer[kRecordingBuffer];
    const std::string literal(200, 'L');
    int i = 0;
    for (auto _ : state) {
        ++i;
        switch (which) {
            case Case::kNumber:
                expand(buffer, "error %d", i);
                break;
            case Case::kTextsAndNumber:
                expand(buffer, "open %s failed: %s (%d)", "/var/lib/app/state.db", "No such file or directory", i);
                break;
            case Case::kLiteral200:
                expand(buffer, literal.c_str());
                break;
            case Case::kWidth:
                expand(buffer, "open %s failed: %s (%5d)", "/var/lib/app/state.db", "No such file or directory", i);
                break;
        }
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_RecordFormat, library/number, Library, Case::kNumber);
BENCHMARK_CAPTURE(BM_RecordFormat, vsnprintf/number, Vsnprintf, Case::kNumber);
BENCHMARK_CAPTURE(BM_RecordFormat, library/texts_and_number, Library, Case::kTextsAndNumber);
BENCHMARK_CAPTURE(BM_RecordFormat, vsnprintf/texts_and_number, Vsnprintf, Case::kTextsAndNumber);
BENCHMARK_CAPTURE(BM_RecordFormat, library/literal_200, Library, Case::kLiteral200);
BENCHMARK_CAPTURE(BM_RecordFormat, vsnprintf/literal_200, Vsnprintf, Case::kLiteral200);
BENCHMARK_CAPTURE(BM_RecordFormat, library/width, Library, Case::kWidth);
BENCHMARK_CAPTURE(BM_RecordFormat, vsnprintf/width, Vsnprintf, Case::kWidth);

}  // namespace
