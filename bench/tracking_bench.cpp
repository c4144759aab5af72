// Stack reads and recordings of the library against the simple maps a user would write
// (the time text made at each recording, or the time kept as time_t and made at read):
// stack reads by 1 and 8 threads each on its own business of ten entries, recordings
// by 1 thread and by 8 threads sharing one business (the library's own recordings on
// one and distinct businesses are BM_RecordThroughput), and the memory of 10,000
// businesses of ten entries each.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qelerror.h"
#include "simple_map.h"

namespace {

constexpr int kEntries = 10;

std::string Component(int i) { return "c" + std::to_string(i); }

bench::SimpleMap simple_map;
bench::SimpleMap simple_map_at_read(true);

bench::SimpleMap& MapOf(bool time_at_read) { return time_at_read ? simple_map_at_read : simple_map; }

void BM_StackReadLibrary(benchmark::State& state) {
    std::string id = "STACK" + std::to_string(state.thread_index());
    QelErr_SetBusinessID(id.c_str());
    for (int i = 0; i < kEntries; ++i) QelErr_SetComponentError(Component(i).c_str(), i, "error text number %d", i);
    _COMERRSTACK_ stack;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QelErr_GetComponentErrorStack(&stack));
        benchmark::ClobberMemory();
    }
    if (stack.count != kEntries) state.SkipWithError("the stack lost entries");
    state.SetItemsProcessed(state.iterations());
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_StackReadLibrary)->Threads(1)->Threads(8)->UseRealTime();

void StackReadSimpleMap(benchmark::State& state, bool time_at_read) {
    bench::SimpleMap& map = MapOf(time_at_read);
    std::string id = "STACK" + std::to_string(state.thread_index());
    for (int i = 0; i < kEntries; ++i) map.RecordFormatted(id, Component(i), i, "error text number %d", i);
    _COMERRSTACK_ stack;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.ReadStack(id, &stack));
        benchmark::ClobberMemory();
    }
    if (stack.count != kEntries) state.SkipWithError("the stack lost entries");
    state.SetItemsProcessed(state.iterations());
}
void BM_StackReadSimpleMap(benchmark::State& state) { StackReadSimpleMap(state, false); }
BENCHMARK(BM_StackReadSimpleMap)->Threads(1)->Threads(8)->UseRealTime();
void BM_StackReadSimpleMapTimeAtRead(benchmark::State& state) { StackReadSimpleMap(state, true); }
BENCHMARK(BM_StackReadSimpleMapTimeAtRead)->Threads(1)->Threads(8)->UseRealTime();

// Each thread records its own component, on its own business or all on one.
void RecordSimpleMap(benchmark::State& state, bool shared, bool time_at_read) {
    bench::SimpleMap& map = MapOf(time_at_read);
    std::string id = shared ? std::string("SHARED") : "RECORD" + std::to_string(state.thread_index());
    std::string name = "comp" + std::to_string(state.thread_index());
    int i = 0;
    for (auto _ : state) {
        ++i;
        map.RecordFormatted(id, name, i, "error %d", i);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_RecordSimpleMap(benchmark::State& state, bool shared) { RecordSimpleMap(state, shared, false); }
BENCHMARK_CAPTURE(BM_RecordSimpleMap, distinct, false)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordSimpleMap, one_business, true)->Threads(1)->Threads(8)->UseRealTime();
void BM_RecordSimpleMapTimeAtRead(benchmark::State& state, bool shared) { RecordSimpleMap(state, shared, true); }
BENCHMARK_CAPTURE(BM_RecordSimpleMapTimeAtRead, distinct, false)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordSimpleMapTimeAtRead, one_business, true)->Threads(1)->Threads(8)->UseRealTime();

// The heap that 10,000 businesses of ten entries each take (glibc's bytes in use), in
// the library and in each simple map; printed for ratios.py ("tracker_memory: ...").
constexpr int kMemoryBusinesses = 10000;

size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void BM_TrackerMemory(benchmark::State& state) {
    std::vector<std::string> ids;
    for (int b = 0; b < kMemoryBusinesses; ++b) ids.push_back("MEMORY" + std::to_string(100000000 + b) + "0123456789ABCDEF");
    size_t library = 0, formatted = 0, at_read = 0;
    for (auto _ : state) {
        size_t start = HeapInUse();
        for (const std::string& id : ids) {
            QelErr_SetBusinessID(id.c_str());
            for (int i = 0; i < kEntries; ++i) QelErr_SetComponentError(Component(i).c_str(), i, "error text number %d", i);
        }
        library = HeapInUse() - start;
        QelErr_ClearComponentError();
        for (bool time_at_read : {false, true}) {
            start = HeapInUse();
            auto map = std::make_unique<bench::SimpleMap>(time_at_read);
            for (const std::string& id : ids) {
                for (int i = 0; i < kEntries; ++i) map->RecordFormatted(id, Component(i), i, "error text number %d", i);
            }
            (time_at_read ? at_read : formatted) = HeapInUse() - start;
        }
    }
    state.counters["library_bytes"] = static_cast<double>(library);
    state.counters["simple_map_bytes"] = static_cast<double>(formatted);
    state.counters["simple_map_time_at_read_bytes"] = static_cast<double>(at_read);
    std::printf("tracker_memory: library %zu bytes, simple map %zu bytes, simple map with the time at read %zu bytes "
                "for %d businesses of %d entries\n",
                library, formatted, at_read, kMemoryBusinesses, kEntries);
}
BENCHMARK(BM_TrackerMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
