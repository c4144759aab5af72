// qelerror benchmarks, each beside what a user would otherwise use, in one run.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <libintl.h>
#include <locale.h>
#include <malloc.h>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "qelerror/qelerrmgr.h"
#include "qelerror.h"
#include "support/qlog.h"
#include "support/util.h"

namespace {

constexpr int kModules = 50;
constexpr int kCodes = 1000;
constexpr int kEnUsGap = 100;  // en-us lacks the last 100 codes of each module: the fallback walk finds them

std::vector<std::string> module_names;

// What the library holds for a benchmark: the lookup catalogue (started), the start
// catalogue's files (not started), or no files at all (not started).
enum class Catalogue { kNone, kLookup, kStartFiles, kNoFiles };
Catalogue current = Catalogue::kNone;

void Use(Catalogue wanted) {
    if (current == wanted) return;
    if (current == Catalogue::kLookup) QelErr_Uninit();
    switch (wanted) {
        case Catalogue::kLookup:
            bench::WriteCatalogue(kModules, kCodes, kEnUsGap);
            QelErr_Init();
            break;
        case Catalogue::kStartFiles: bench::WriteCatalogue(kModules, kCodes, 0); break;
        case Catalogue::kNoFiles: std::filesystem::remove_all(bench::CatalogueDir()); break;
        case Catalogue::kNone: break;
    }
    current = wanted;
}

// ---- Lookups --------------------------------------------------------------------------

// Counts heap allocations per iteration into the benchmark's counters.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State& state) : state_(state), start_(bench::allocations.load()) {
        bench::counting = true;
    }
    ~AllocationCounter() {
        bench::counting = false;
        state_.counters["allocs_per_op"] = benchmark::Counter(
            static_cast<double>(bench::allocations.load() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    uint64_t start_;
};

// Working sets of keys, each in a random order: 7,000 and 50,000 distinct (module,
// code) hits (a tenth of the 50,000 answered only by zh-cn, through the fallback), and
// 50,000 misses (codes no module has).
struct Key {
    const char* module;
    uint32_t code;
    const char* gettext_key;
};
std::vector<Key> keys_7k, keys_50k, keys_miss;
std::vector<std::string> gettext_keys, gettext_miss_keys;

void BuildKeySets() {
    std::mt19937 random(20261223);
    std::vector<Key> all;
    for (int module = 0; module < kModules; ++module) {
        for (int code = 0; code < kCodes; ++code) {
            all.push_back(Key{module_names[static_cast<size_t>(module)].c_str(), static_cast<uint32_t>(code),
                              gettext_keys[static_cast<size_t>(module * kCodes + code)].c_str()});
        }
    }
    std::shuffle(all.begin(), all.end(), random);
    keys_50k = all;
    std::shuffle(all.begin(), all.end(), random);
    keys_7k.assign(all.begin(), all.begin() + 7000);
    for (int i = 0; i < 50000; ++i) {
        int module = static_cast<int>(random() % kModules);
        int code = 5000 + static_cast<int>(random() % 1000);
        gettext_miss_keys.push_back("m" + std::to_string(module) + "|" + std::to_string(code));
    }
    for (size_t i = 0; i < gettext_miss_keys.size(); ++i) {
        const std::string& key = gettext_miss_keys[i];
        int module = std::atoi(key.c_str() + 1);
        keys_miss.push_back(Key{module_names[static_cast<size_t>(module)].c_str(),
                                static_cast<uint32_t>(std::atoi(key.c_str() + key.find('|') + 1)), key.c_str()});
    }
}

const std::vector<Key>& KeySet(int which) { return which == 0 ? keys_7k : which == 1 ? keys_50k : keys_miss; }
const char* KeySetName(int which) { return which == 0 ? "7k" : which == 1 ? "50k" : "miss"; }

// Runs `find(module, code)` over the working set the benchmark's argument names.
template <typename Find>
void OverKeySet(benchmark::State& state, Find find) {
    const std::vector<Key>& keys = KeySet(static_cast<int>(state.range(0)));
    state.SetLabel(KeySetName(static_cast<int>(state.range(0))));
    AllocationCounter counter(state);
    size_t i = 0;
    for (auto _ : state) {
        const Key& key = keys[i];
        benchmark::DoNotOptimize(find(key.module, key.code));
        if (++i == keys.size()) i = 0;
    }
}

// The lookup every host makes: default language, then the others.
void BM_Lookup(benchmark::State& state) {
    Use(Catalogue::kLookup);
    OverKeySet(state, QelErr_GetErrorMessage);
}
BENCHMARK(BM_Lookup)->Arg(0)->Arg(1)->Arg(2);

void BM_LookupInOneLanguage(benchmark::State& state) {
    Use(Catalogue::kLookup);
    AllocationCounter counter(state);
    const char* msg = nullptr;
    const char* sug = nullptr;
    size_t i = 0;
    for (auto _ : state) {
        const Key& key = keys_50k[i];
        benchmark::DoNotOptimize(QelErr_GetErrorInfo("zh-cn", key.module, key.code, &msg, &sug));
        benchmark::DoNotOptimize(QelErr_GetErrorMessageEx("en-us", key.module, key.code));
        if (++i == keys_50k.size()) i = 0;
    }
}
BENCHMARK(BM_LookupInOneLanguage);

void BM_ChineseDescription(benchmark::State& state) {
    Use(Catalogue::kLookup);
    AllocationCounter counter(state);
    const char* codes[] = {"zh-cn", "en-ie", "en-us", "zh-tw", "xx-yy"};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(QelErr_GetChineseDescOfLang(codes[i++ % 5]));
}
BENCHMARK(BM_ChineseDescription);

// The export's own cost: 16 keys, in the caches after the first round, looked up
// through the export (/0) and through the catalogue's call below it, inlined here
// (/1). The difference is what the export adds to a lookup.
void BM_LookupHotKeys(benchmark::State& state) {
    Use(Catalogue::kLookup);
    const std::vector<Key> keys(keys_7k.begin(), keys_7k.begin() + 16);
    const bool through_export = state.range(0) == 0;
    state.SetLabel(through_export ? "export" : "below the export");
    AllocationCounter counter(state);
    const qel::CQelError& catalogue = qel::CQelError::Instance();
    size_t i = 0;
    for (auto _ : state) {
        const Key& key = keys[i];
        if (through_export) {
            benchmark::DoNotOptimize(QelErr_GetErrorMessage(key.module, key.code));
        } else {
            const char* msg = nullptr;
            benchmark::DoNotOptimize(catalogue.GetErrInfo(key.module, key.code, &msg, nullptr));
            benchmark::DoNotOptimize(msg);
        }
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_LookupHotKeys)->Arg(0)->Arg(1);

// Baseline: the same catalogue in three ordered maps (language, module, code), looked
// up with the caller's texts in the default language and then the other, through a
// function the compiler cannot inline into the loop (so that no find is hoisted).
using BareCodes = std::map<uint32_t, std::string>;
using BareModules = std::map<std::string, BareCodes, std::less<>>;
std::map<std::string, BareModules, std::less<>> bare;

__attribute__((noinline)) const char* BareFind(const char* module, uint32_t code) {
    for (const char* lang : {"en-us", "zh-cn"}) {
        auto language = bare.find(std::string_view(lang));
        if (language == bare.end()) continue;
        auto found = language->second.find(std::string_view(module));
        if (found == language->second.end()) continue;
        auto item = found->second.find(code);
        if (item != found->second.end()) return item->second.c_str();
    }
    return "";
}

void BM_BaselineBareMap(benchmark::State& state) {
    OverKeySet(state, BareFind);
}
BENCHMARK(BM_BaselineBareMap)->Arg(0)->Arg(1)->Arg(2);

void BM_BaselineDgettext(benchmark::State& state) {
    const std::vector<Key>& keys = KeySet(static_cast<int>(state.range(0)));
    state.SetLabel(KeySetName(static_cast<int>(state.range(0))));
    AllocationCounter counter(state);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dgettext("qelbench", keys[i].gettext_key));
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(BM_BaselineDgettext)->Arg(0)->Arg(1)->Arg(2);

// The physical floor: one flat open-addressed table of (name, code) -> message, built in
// the same run from the started catalogue's own answers (the default language first,
// then the others, as a lookup answers). The name step reads the name as one 8-byte
// word (the bench's names are at most 7 bytes and sit in a std::string's 16-byte inline
// buffer, so the read stays inside it), masked at its NUL and compared with one
// instruction; the hash is one multiplication of the word and the code.
struct FloorSlot {
    uint64_t name;  // 0: empty
    uint32_t code;
    const char* message;
};
std::vector<FloorSlot> floor_table;
uint64_t floor_mask = 0;

inline uint64_t NameWord(const char* name) {
    uint64_t word;
    std::memcpy(&word, name, sizeof word);
    // The bytes from the first NUL on are cleared (little-endian: the low byte first).
    uint64_t zero = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    return zero == 0 ? word : word & ((zero & (0 - zero)) - 1) >> 7;
}

inline uint64_t FloorHome(uint64_t name, uint32_t code) {
    return ((name ^ (static_cast<uint64_t>(code) << 32)) * 0x9E3779B97F4A7C15ull) >> 40;
}

__attribute__((noinline)) const char* FloorFind(const char* module, uint32_t code) {
    uint64_t name = NameWord(module);
    for (uint64_t at = FloorHome(name, code) & floor_mask;; at = (at + 1) & floor_mask) {
        const FloorSlot& slot = floor_table[at];
        if (slot.name == name && slot.code == code) return slot.message;
        if (slot.name == 0) return "";
    }
}

void BuildFloor() {
    Use(Catalogue::kLookup);
    size_t capacity = 1;
    while (capacity < 2u * kModules * kCodes) capacity *= 2;
    floor_table.assign(capacity, FloorSlot{0, 0, nullptr});
    floor_mask = capacity - 1;
    for (const std::string& module : module_names) {
        for (uint32_t code = 0; code < kCodes; ++code) {
            const char* message = QelErr_GetErrorMessage(module.c_str(), code);
            if (*message == '\0') continue;
            uint64_t name = NameWord(module.c_str());
            uint64_t at = FloorHome(name, code) & floor_mask;
            while (floor_table[at].name != 0) at = (at + 1) & floor_mask;
            floor_table[at] = FloorSlot{name, code, message};
        }
    }
}

void BM_LookupFloor(benchmark::State& state) {
    if (floor_table.empty()) BuildFloor();
    OverKeySet(state, FloorFind);
}
BENCHMARK(BM_LookupFloor)->Arg(0)->Arg(1)->Arg(2);

void BM_BaselineStrerrorL(benchmark::State& state) {
    AllocationCounter counter(state);
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(strerror_l(1 + (i++ % 100), c));
    freelocale(c);
}
BENCHMARK(BM_BaselineStrerrorL);

// ---- Start and release ----------------------------------------------------------------

void BM_StartCatalogue100Files(benchmark::State& state) {
    Use(Catalogue::kStartFiles);
    for (auto _ : state) {
        benchmark::DoNotOptimize(QelErr_Init());
        state.PauseTiming();
        QelErr_Uninit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartCatalogue100Files)->Unit(benchmark::kMillisecond);

void BM_BaselineTinyXmlLoad100Files(benchmark::State& state) {
    Use(Catalogue::kStartFiles);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(bench::CatalogueDir())) files.push_back(entry.path());
    for (auto _ : state) {
        for (const std::string& file : files) {
            TiXmlDocument document;
            benchmark::DoNotOptimize(document.LoadFile(file));
        }
    }
}
BENCHMARK(BM_BaselineTinyXmlLoad100Files)->Unit(benchmark::kMillisecond);

// The start and TinyXML's bare parse of the same files, one after the other in every
// iteration, so that both meet the same state of a shared machine: the ratio of their
// sums is the start's cost against the parser's.
void BM_StartAgainstBareParse(benchmark::State& state) {
    Use(Catalogue::kStartFiles);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(bench::CatalogueDir())) files.push_back(entry.path());
    double start_ns = 0;
    double parse_ns = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(QelErr_Init());
        auto started = std::chrono::steady_clock::now();
        QelErr_Uninit();
        auto parse_begin = std::chrono::steady_clock::now();
        for (const std::string& file : files) {
            TiXmlDocument document;
            benchmark::DoNotOptimize(document.LoadFile(file));
        }
        auto parsed = std::chrono::steady_clock::now();
        start_ns += std::chrono::duration<double, std::nano>(started - begin).count();
        parse_ns += std::chrono::duration<double, std::nano>(parsed - parse_begin).count();
    }
    state.counters["start_ms"] = start_ns / 1e6 / static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse_ns / 1e6 / static_cast<double>(state.iterations());
    state.counters["start_per_parse"] = start_ns / parse_ns;
}
BENCHMARK(BM_StartAgainstBareParse)->Unit(benchmark::kMillisecond)->Iterations(10);

// The writer's share of a start from the files: the image built from what the loader
// loaded (the same catalogue as BM_StartAgainstBareParse's), pages and checks included.
void BM_ImageBuild(benchmark::State& state) {
    Use(Catalogue::kStartFiles);
    qel::CQelError loader;
    std::vector<qel::ImageSources::File> files;
    loader.LoadAllModErrInfo(bench::CatalogueDir(), &files);
    qel::ImageSources sources;
    sources.files = files;
    sources.default_language = "en-us";
    for (auto _ : state) {
        qel::FrozenCatalogue frozen;
        frozen.Build(loader.Loaded(), sources);
        benchmark::DoNotOptimize(frozen.image().data());
        state.PauseTiming();
        frozen.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImageBuild)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartSystemModuleAlone(benchmark::State& state) {
    Use(Catalogue::kNoFiles);
    for (auto _ : state) {
        benchmark::DoNotOptimize(QelErr_Init());
        state.PauseTiming();
        QelErr_Uninit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartSystemModuleAlone)->Unit(benchmark::kMillisecond);

void BM_ReleaseCatalogue100Files(benchmark::State& state) {
    Use(Catalogue::kStartFiles);
    for (auto _ : state) {
        state.PauseTiming();
        QelErr_Init();
        state.ResumeTiming();
        QelErr_Uninit();
    }
}
// A fixed count: each iteration starts the catalogue outside the timing, and a fast
// release would otherwise ask for thousands of starts.
BENCHMARK(BM_ReleaseCatalogue100Files)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- Tracking -------------------------------------------------------------------------

std::string BusinessFor(int thread, bool shared) { return shared ? "SHARED" : "BIZ" + std::to_string(thread); }

void BM_RecordComponents(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    QelErr_SetBusinessID("RECORD");
    std::vector<std::string> names;
    for (int i = 0; i < components; ++i) {
        names.push_back("component" + std::to_string(i));
        QelErr_SetComponentError(names.back().c_str(), i, "error %d", i);
    }
    int i = 0;
    for (auto _ : state) {
        ++i;
        benchmark::DoNotOptimize(QelErr_SetComponentError(names[i % components].c_str(), i, "error %d", i));
    }
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_RecordComponents)->Arg(1)->Arg(10)->Arg(100);

void BM_ReportText(benchmark::State& state) {
    QelErr_SetBusinessID("REPORT");
    for (int i = 0; i < 10; ++i) QelErr_SetComponentError(("c" + std::to_string(i)).c_str(), i, "error text number %d", i);
    std::vector<char> buffer(1 << 16);
    int len = 0;
    for (auto _ : state) benchmark::DoNotOptimize(QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len));
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_ReportText);

void BM_StackGet(benchmark::State& state) {
    QelErr_SetBusinessID("STACK");
    for (int i = 0; i < 10; ++i) QelErr_SetComponentError(("c" + std::to_string(i)).c_str(), i, "error text number %d", i);
    _COMERRSTACK_ stack;
    for (auto _ : state) benchmark::DoNotOptimize(QelErr_GetComponentErrorStack(&stack));
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_StackGet);

void BM_StackSet(benchmark::State& state) {
    QelErr_SetBusinessID("STACK");
    for (int i = 0; i < 10; ++i) QelErr_SetComponentError(("c" + std::to_string(i)).c_str(), i, "error text number %d", i);
    _COMERRSTACK_ stack;
    QelErr_GetComponentErrorStack(&stack);
    QelErr_SetBusinessID(stack.entries[0].business_id);
    for (auto _ : state) benchmark::DoNotOptimize(QelErr_SetComponentErrorStack(&stack));
    QelErr_RemoveComponentError();
}
BENCHMARK(BM_StackSet);

// Throughput of recordings, each thread on its own business or all on one.
void BM_RecordThroughput(benchmark::State& state, bool shared) {
    std::string id = BusinessFor(state.thread_index(), shared);
    if (!shared || state.thread_index() == 0) QelErr_SetBusinessID(id.c_str());
    if (shared && state.thread_index() != 0) {
        // The first thread enters the shared business; the others join it.
        while (QelErr_SetAsynBusinessID(id.c_str()) != QELERR_OK || QelErr_SetComponentError("probe", 0, "x") == QELERR_UNKNOWN_BUSINESS_ID) {
        }
    }
    std::string name = "comp" + std::to_string(state.thread_index());
    int i = 0;
    for (auto _ : state) {
        ++i;
        benchmark::DoNotOptimize(QelErr_SetComponentError(name.c_str(), i, "error %d", i));
    }
    state.SetItemsProcessed(state.iterations());
}
// The lock alone: a reset does nothing under it but the map lookup.
void BM_ResetThroughput(benchmark::State& state) {
    std::string id = BusinessFor(state.thread_index(), false);
    QelErr_SetBusinessID(id.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(QelErr_ResetComponentError());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResetThroughput)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_CAPTURE(BM_RecordThroughput, distinct, false)
    ->Threads(1)->Threads(2)->Threads(4)->Threads(8)->Threads(16)->UseRealTime();
BENCHMARK_CAPTURE(BM_RecordThroughput, one_business, true)
    ->Threads(1)->Threads(2)->Threads(4)->Threads(8)->Threads(16)->UseRealTime();

// Report texts read by threads each on its own business of ten entries.
void BM_ReportReadThroughput(benchmark::State& state) {
    std::string id = "READ" + std::to_string(state.thread_index());
    QelErr_SetBusinessID(id.c_str());
    for (int i = 0; i < 10; ++i) QelErr_SetComponentError(("c" + std::to_string(i)).c_str(), i, "error text number %d", i);
    std::vector<char> buffer(1 << 16);
    int len = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportReadThroughput)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->Threads(16)->UseRealTime();

// ---- Conversions ------------------------------------------------------------------------

std::string GbkText(size_t bytes) {
    std::string text;
    while (text.size() + 2 <= bytes) text += (text.size() % 6 == 0) ? "ab" : "\xd6\xd0";
    return text;
}

void BM_GbkToUtf8(benchmark::State& state) {
    std::string text = GbkText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qel::GbkToUtf8(text.c_str()).length());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GbkToUtf8)->Arg(16)->Arg(300)->Arg(4096);

void BM_Utf8ToGbk(benchmark::State& state) {
    std::string text = qel::GbkToUtf8(GbkText(static_cast<size_t>(state.range(0))).c_str()).c_str();
    for (auto _ : state) benchmark::DoNotOptimize(qel::Utf8ToGbk(text.c_str()).length());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Arg(16)->Arg(300)->Arg(4096);

// A bare iconv call from `from` to `to` on the text GbkText gives (converted first when
// it is to start as UTF-8).
void BaselineIconv(benchmark::State& state, const char* from, const char* to) {
    std::string text = GbkText(static_cast<size_t>(state.range(0)));
    if (std::strcmp(from, "UTF-8") == 0) text = qel::GbkToUtf8(text.c_str()).c_str();
    iconv_t cd = iconv_open(to, from);
    std::vector<char> out(text.size() * 3 + 1);
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = &text[0];
        size_t in_left = text.size();
        char* target = out.data();
        size_t out_left = out.size();
        iconv(cd, &in, &in_left, &target, &out_left);
        benchmark::DoNotOptimize(target);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_BaselineIconvGbkToUtf8(benchmark::State& state) { BaselineIconv(state, "CP936", "UTF-8"); }
BENCHMARK(BM_BaselineIconvGbkToUtf8)->Arg(16)->Arg(300)->Arg(4096);

void BM_BaselineIconvUtf8ToGbk(benchmark::State& state) { BaselineIconv(state, "UTF-8", "CP936"); }
BENCHMARK(BM_BaselineIconvUtf8ToGbk)->Arg(16)->Arg(300)->Arg(4096);

// ---- Set-up -------------------------------------------------------------------------------

void BuildGettextCatalogue() {
    std::string dir = bench::BenchDir() + "/locale/zh_CN/LC_MESSAGES";
    std::filesystem::create_directories(dir);
    std::string po = bench::BenchDir() + "/qelbench.po";
    std::ofstream file(po);
    file << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (int module = 0; module < kModules; ++module) {
        for (int code = 0; code < kCodes; ++code) {
            std::string key = "m" + std::to_string(module) + "|" + std::to_string(code);
            gettext_keys.push_back(key);
            file << "\nmsgid \"" << key << "\"\nmsgstr \"" << bench::MessageText("zh-cn", module, code) << "\"\n";
        }
    }
    file.close();
    std::string command = "msgfmt -o " + dir + "/qelbench.mo " + po;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "msgfmt failed: dgettext measures misses\n");
    setlocale(LC_ALL, "zh_CN.UTF-8");
    bindtextdomain("qelbench", (bench::BenchDir() + "/locale").c_str());
    if (std::strcmp(dgettext("qelbench", "m1|1"), "m1|1") == 0) std::fprintf(stderr, "dgettext finds no translation\n");
}

void BuildBareMaps() {
    for (const char* lang : {"en-us", "zh-cn"}) {
        int count = std::string(lang) == "en-us" ? kCodes - kEnUsGap : kCodes;
        for (int module = 0; module < kModules; ++module) {
            for (int code = 0; code < count; ++code) {
                bare[lang]["m" + std::to_string(module)][static_cast<uint32_t>(code)] = bench::MessageText(lang, module, code);
            }
        }
    }
}

// Heap bytes in use (glibc's count: the arena's blocks and the ones mapped on their own),
// for the catalogue's memory.
size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
    // The logging library's own cost is the host's: records go to a sink that drops them.
    qel::OverrideLogSink(&qel::DropLogRecord);
    for (int module = 0; module < kModules; ++module) module_names.push_back("m" + std::to_string(module));

    // Memory of the 100,000-item catalogue against the bytes of its texts.
    uint64_t text_bytes = bench::WriteCatalogue(kModules, kCodes, 0);
    size_t before = HeapInUse();
    QelErr_Init();
    // The lookup tables and texts sit in pages of their own, beside the heap.
    size_t after = HeapInUse() + qel::CQelError::Instance().Frozen().image().size();
    QelErr_Uninit();
    std::printf("catalogue_memory: heap %zu bytes for %llu text bytes (%.2fx)\n", after - before,
                static_cast<unsigned long long>(text_bytes), double(after - before) / double(text_bytes));

    BuildBareMaps();
    BuildGettextCatalogue();
    BuildKeySets();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Use(Catalogue::kNone);
    benchmark::Shutdown();
    return 0;
}
