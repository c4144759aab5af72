// Report texts of a 10-entry business, read by 1 and 8 threads each on its own
// business: the library's against the simple map a user would write (one mutex around
// an unordered_map of business -> entries, printing the same XML on every read).
#include <benchmark/benchmark.h>

#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qelerror.h"
#include "simple_map.h"

namespace {

constexpr int kEntries = 10;
constexpr size_t kBufferSize = 1 << 16;

std::string Business(int thread) { return "REPORT" + std::to_string(thread); }
std::string Component(int i) { return "c" + std::to_string(i); }
std::string ErrorText(int i) { return "error text number " + std::to_string(i); }

bench::SimpleMap simple_map;
bench::SimpleMap simple_map_at_read(true);

// The text with its digits masked: identifiers' numbers, codes and times may differ.
std::string Masked(const char* text) {
    std::string masked(text);
    for (char& c : masked) {
        if (std::isdigit(static_cast<unsigned char>(c))) c = '#';
    }
    return masked;
}

void BM_ReportTextLibrary(benchmark::State& state) {
    std::string id = Business(state.thread_index());
    QelErr_SetBusinessID(id.c_str());
    for (int i = 0; i < kEntries; ++i) QelErr_SetComponentError(Component(i).c_str(), i, "%s", ErrorText(i).c_str());
    std::vector<char> buffer(kBufferSize);
    int len = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len));
    }
    state.SetItemsProcessed(state.iterations());
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_ReportTextLibrary)->Threads(1)->Threads(8)->UseRealTime();

void ReportTextSimpleMap(benchmark::State& state, bool time_at_read) {
    bench::SimpleMap& map = time_at_read ? simple_map_at_read : simple_map;
    std::string id = Business(state.thread_index());
    for (int i = 0; i < kEntries; ++i) {
        map.Record(id, Component(i), i, ErrorText(i), time_at_read ? "" : "2026-12-24 13:00:00", 1798117200);
    }
    std::vector<char> buffer(kBufferSize);

    // The same text as the library's, but for numbers.
    std::string library;
    if (state.thread_index() == 0) {
        QelErr_SetBusinessID(id.c_str());
        for (int i = 0; i < kEntries; ++i) QelErr_SetComponentError(Component(i).c_str(), i, "%s", ErrorText(i).c_str());
        int len = 0;
        QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len);
        library = Masked(buffer.data());
        QelErr_RemoveComponentError();
        map.Read(id, buffer.data(), buffer.size());
        if (Masked(buffer.data()) != library) state.SkipWithError("the simple map prints another text");
    }
    for (auto _ : state) benchmark::DoNotOptimize(map.Read(id, buffer.data(), buffer.size()));
    state.SetItemsProcessed(state.iterations());
}
void BM_ReportTextSimpleMap(benchmark::State& state) { ReportTextSimpleMap(state, false); }
BENCHMARK(BM_ReportTextSimpleMap)->Threads(1)->Threads(8)->UseRealTime();
void BM_ReportTextSimpleMapTimeAtRead(benchmark::State& state) { ReportTextSimpleMap(state, true); }
BENCHMARK(BM_ReportTextSimpleMapTimeAtRead)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
