// What a start holds on the heap at its peak, counted by this executable's own operator
// new: it must grow with what the files hold, not with languages x modules, and a small
// file must cost a few hundred bytes beside the parser's (which it frees per file).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "support/fixtures.h"

namespace {

std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};

constexpr size_t kPrefix = 16;  // keeps the alignment of what follows

void* Counted(size_t size) {
    char* block = static_cast<char*>(std::malloc(size + kPrefix));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    long long now = live_bytes.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block + kPrefix;
}

void Uncounted(void* p) {
    if (p == nullptr) return;
    char* block = static_cast<char*>(p) - kPrefix;
    live_bytes.fetch_sub(static_cast<long long>(*reinterpret_cast<size_t*>(block)));
    std::free(block);
}

// The peak of live heap bytes while `work` runs, above what was live before it.
template <typename Work>
long long PeakDuring(Work work) {
    long long before = live_bytes.load();
    peak_bytes.store(before);
    work();
    return peak_bytes.load() - before;
}

struct Shape {
    const char* name;
    bool own_language;  // each file its own language too, or all in one
};
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class StartMemory : public ::testing::TestWithParam<Shape> {};

TEST_P(StartMemory, GrowsWithTheFilesNotWithLanguagesTimesModules) {
    constexpr int kFiles = 2000;
    CatalogueDir dir;
    for (int i = 0; i < kFiles; ++i) {
        std::string module = "m" + std::to_string(i);
        std::string language = GetParam().own_language ? "l" + std::to_string(i) : "en-us";
        dir.WriteModule(module + "." + language + ".xml", "M", "<Item Code=\"7\" Description=\"seven\"/>");
    }
    qel::CQelError catalogue;
    int loaded = 0;
    long long peak = PeakDuring([&] { loaded = catalogue.InitializeFrom(dir.path()); });
    ASSERT_EQ(kFiles, loaded);
    const char* msg = nullptr;
    EXPECT_TRUE(catalogue.GetErrInfoByLang(GetParam().own_language ? "l1999" : "en-us", "m1999", 7, &msg, nullptr));
    EXPECT_STREQ("seven", msg);
    // The built-in module (a few hundred texts), the loader's 64 KiB text blocks and one
    // parse at a time are a fixed part; each small file may add about a kilobyte.
    const long long fixed = 512 * 1024;
    EXPECT_LE(peak, fixed + kFiles * 1024LL) << peak / kFiles << " bytes per file";
}

INSTANTIATE_TEST_SUITE_P(Files, StartMemory,
                         ::testing::Values(Shape{"OneLanguage", false}, Shape{"OwnLanguages", true}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace

void* operator new(size_t size) { return Counted(size); }
void* operator new[](size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Counted(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
