// The loader's pages: what they hand out never overlaps, keeps its alignment, packs
// small requests into few mappings, and a start whose texts need a mapping of their own
// answers them whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qelerror/loader_pages.h"
#include "qelerror/qelerrmgr.h"
#include "support/fixtures.h"
#include "support/platform.h"
#include "support/target.h"

namespace {

constexpr size_t kLargePagesAsked = 8 * qel::platform::kLargePageSize;

struct Take {
    size_t size;
    size_t alignment;
};

TEST(LoaderPages, HandsOutDisjointAlignedMemory) {
    // Small ones, ones past a quarter of the chunk being filled (a mapping of their own,
    // while the chunk goes on), and small ones again after them.
    const Take takes[] = {{1, 1},     {7, 1},      {72, 16},     {100000, 1}, {3, 8},   {16384, 16},
                          {1, 1},     {600000, 1}, {40, 16},     {65536, 1},  {5, 1},   {3000000, 1},
                          {72, 16},   {1, 1},      {200000, 16}, {9, 1}};
    qel::LoaderPages pages;
    std::vector<unsigned char*> given;
    for (size_t i = 0; i < sizeof takes / sizeof takes[0]; ++i) {
        auto* p = static_cast<unsigned char*>(pages.Take(takes[i].size, takes[i].alignment));
        ASSERT_NE(nullptr, p) << i;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % takes[i].alignment) << i;
        for (size_t b = 0; b < takes[i].size; ++b) p[b] = static_cast<unsigned char>(i + 1);
        given.push_back(p);
    }
    for (size_t i = 0; i < given.size(); ++i) {
        size_t wrong = 0;
        for (size_t b = 0; b < takes[i].size; ++b) wrong += given[i][b] != static_cast<unsigned char>(i + 1);
        EXPECT_EQ(0u, wrong) << "take " << i << " was overwritten";
    }
    pages.Release();
    EXPECT_EQ(0u, pages.MappedBytes());
}

// Large pages are mapped with a spare large page to align them. A host whose address
// space cannot take the spare (run under `ulimit -v`) still gets the pages, small ones.
TEST(LoaderPages, LargePagesFallBackToSmallOnesWithoutRoomForTheSpare) {
    int result = target::RunWithAddressSpaceLeft(kLargePagesAsked + qel::platform::kLargePageSize / 2, [] {
        char* pages = qel::platform::AllocateLargePages(kLargePagesAsked);
        if (pages == nullptr) return 1;
        pages[0] = 1;
        pages[kLargePagesAsked - 1] = 1;
        qel::platform::FreePages(pages, kLargePagesAsked);
        return 0;
    });
    if (result < 0) GTEST_SKIP() << "kNoAddressSpaceLimit: this target cannot limit a process's address space";
    EXPECT_EQ(0, result);
}

TEST(LoaderPages, PacksSmallTakesIntoFewMappings) {
    qel::LoaderPages pages;
    size_t taken = 0;
    for (int i = 0; i < 100000; ++i) {
        size_t size = i % 2 == 0 ? 72 : 1 + static_cast<size_t>(i % 61);
        ASSERT_NE(nullptr, pages.Take(size, i % 2 == 0 ? 16 : 1));
        taken += size;
    }
    // The chunks double up to a large page; at most one chunk's worth goes unused.
    EXPECT_LE(pages.MappedBytes(), taken + 2 * qel::platform::kLargePageSize) << taken;
}

TEST(LoaderPages, AStartAnswersTextsThatNeedAMappingOfTheirOwn) {
    // Texts from a few bytes to more than a large page, among many small items.
    const size_t lengths[] = {0, 1, 300000, 5, 70000, 2500000, 12};
    std::string items;
    std::vector<std::string> texts;
    for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        texts.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
        items += "<Item Code=\"" + std::to_string(i) + "\" Description=\"" + texts.back() + "\" Suggestion=\"s" +
                 std::to_string(i) + "\"/>";
        for (int k = 0; k < 50; ++k) {
            int code = 1000 + static_cast<int>(i) * 50 + k;
            items += "<Item Code=\"" + std::to_string(code) + "\" Description=\"d" + std::to_string(code) + "\"/>";
        }
    }
    CatalogueDir dir;
    dir.WriteModule("big.en-us.xml", "Big", items);
    qel::CQelError catalogue;
    ASSERT_EQ(1, catalogue.InitializeFrom(dir.path()));
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* msg = nullptr;
        const char* sug = nullptr;
        ASSERT_TRUE(catalogue.GetErrInfoByLang("en-us", "big", static_cast<uint32_t>(i), &msg, &sug)) << i;
        EXPECT_TRUE(texts[i] == msg) << "text " << i << " differs";
        EXPECT_STREQ(("s" + std::to_string(i)).c_str(), sug);
        for (int k = 0; k < 50; k += 7) {
            int code = 1000 + static_cast<int>(i) * 50 + k;
            ASSERT_TRUE(catalogue.GetErrInfoByLang("en-us", "big", static_cast<uint32_t>(code), &msg, nullptr));
            EXPECT_STREQ(("d" + std::to_string(code)).c_str(), msg);
        }
    }
    catalogue.Uninitialize();
}

}  // namespace
