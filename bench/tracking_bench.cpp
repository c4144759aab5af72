// Stack reads and recordings of the library against the simple map a user would write:
// stack reads by 1 and 8 threads each on its own business of ten entries, recordings
// by 1 thread and by 8 threads sharing one business (the library's own recordings on
// one and distinct businesses are BM_RecordThroughput).
#include <benchmark/benchmark.h>

#include <string>

#include "qelerror.h"
#include "simple_map.h"

namespace {

constexpr int kEntries = 10;

std::string Component(int i) { return "c" + std::to_string(i); }

bench::SimpleMap simple_map;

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

void BM_StackReadSimpleMap(benchmark::State& state) {
    std::string id = "STACK" + std::to_string(state.thread_index());
    for (int i = 0; i < kEntries; ++i) simple_map.RecordFormatted(id, Component(i), i, "error text number %d", i);
    _COMERRSTACK_ stack;
    for (auto _ : state) {
        benchmark::DoNotOptimize(simple_map.ReadStack(id, &stack));
        benchmark::ClobberMemory();
    }
    if (stack.count != kEntries) state.SkipWithError("the stack lost entries");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StackReadSimpleMap)->Threads(1)->Threads(8)->UseRealTime();

// Each thread records its own component, on its own business or all on one.
void BM_RecordSimpleMap(benchmark::State& state, bool shared) {
    std::string id = shared ? std::string("SHARED") : "RECORD" + std::to_string(state.thread_index());
    std::string name = "comp" + std::to_string(state.thread_index());
    int i = 0;
    for (auto _ : state) {
        ++i;
        simple_map.RecordFormatted(id, name, i, "error %d", i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_RecordSimpleMap, distinct, false)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordSimpleMap, one_business, true)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
