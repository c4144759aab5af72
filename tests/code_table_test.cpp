// The code tables of the catalogue's image: codes chosen to pile up under a hash must
// still leave every table with a short longest probe, and every code found.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "qelerror/catalogue_image.h"
#include "qelerror/code_hash.h"
#include "qelerror/image_writer.h"

namespace {

uint32_t Inverse(uint32_t odd) {
    uint32_t x = odd;  // Newton's iteration doubles the right bits each step
    for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
    return x;
}


constexpr uint32_t kCodes = 65536;

// Codes whose old hash, (code * 0x9E3779B1) >> 7, lands in the same few slots.
std::vector<uint32_t> AimedAtTheOldHash() {
    std::vector<uint32_t> codes;
    uint32_t inverse = Inverse(0x9E3779B1u);
    for (uint32_t high = 0; codes.size() < kCodes; ++high) {
        for (uint32_t low = 0; low < 128 && codes.size() < kCodes; ++low) {
            codes.push_back(inverse * ((high << 24) | low));
        }
    }
    return codes;
}

// Codes whose product with the first seed has its top 16 bits clear: at the table's
// first capacity (2^17 slots) they all have home slot 0 or 1.
std::vector<uint32_t> AimedAtTheFirstSeed() {
    std::vector<uint32_t> codes;
    uint32_t inverse = Inverse(qel::SeedOfTry(0));
    for (uint32_t i = 0; i < kCodes; ++i) codes.push_back(inverse * i);
    return codes;
}

struct Built {
    std::vector<uint64_t> memory;  // 8-aligned
    qel::CatalogueImage image;
};

void Build(const std::vector<uint32_t>& codes, Built& built) {
    qel::Catalogue catalogue;
    qel::ModErrInfo& module = catalogue["en-us"]["net"];
    module.codes = std::make_unique<qel::CodeTable>();
    static const char kText[] = "text";
    for (uint32_t code : codes) module.codes->emplace(code, qel::ErrItem{code, kText, nullptr, 4, 0});
    qel::ImageSources sources;
    sources.default_language = "en-us";
    size_t size = 0;
    char* bytes = qel::ImageWriter::Write(
        catalogue, sources,
        [&](size_t n) {
            built.memory.assign(n / 8, 0);
            return reinterpret_cast<char*>(built.memory.data());
        },
        size);
    std::string why;
    ASSERT_TRUE(built.image.Open(bytes, size, why)) << why;
}

struct Aim {
    const char* name;
    std::vector<uint32_t> (*codes)();
    bool first_seed_fails;
};
void PrintTo(const Aim& aim, std::ostream* out) { *out << aim.name; }

class CodeTables : public ::testing::TestWithParam<Aim> {};

TEST_P(CodeTables, CodesAimedAtAHashKeepTheLongestProbeBounded) {
    std::vector<uint32_t> codes = GetParam().codes();
    Built built;
    ASSERT_NO_FATAL_FAILURE(Build(codes, built));
    const qel::image::Header& header = built.image.header();
    const auto* tables = reinterpret_cast<const qel::image::Table*>(built.image.data() + header.tables.offset);
    ASSERT_EQ(2u, header.tables.count);  // the language's and the one without a language
    for (uint32_t t = 0; t < header.tables.count; ++t) {
        ASSERT_EQ(qel::image::kHashed, tables[t].kind);
        EXPECT_LE(tables[t].max_probe, qel::kMaxProbe);
        EXPECT_EQ(GetParam().first_seed_fails, tables[t].param != qel::SeedOfTry(0)) << "seed " << tables[t].param;
    }
    for (uint32_t code : codes) {
        const char* msg = nullptr;
        ASSERT_TRUE(built.image.Find("en-us", "net", code, &msg, nullptr)) << code;
        ASSERT_TRUE(built.image.FindAny("net", code, &msg, nullptr)) << code;
        EXPECT_STREQ("text", msg);
    }
    // Misses among them end within the bound too.
    std::set<uint32_t> held(codes.begin(), codes.end());
    int misses = 0;
    for (uint32_t code : codes) {
        if (held.count(code + 1) != 0) continue;
        EXPECT_FALSE(built.image.Find("en-us", "net", code + 1, nullptr, nullptr)) << code + 1;
        EXPECT_FALSE(built.image.FindAny("net", code + 1, nullptr, nullptr)) << code + 1;
        ++misses;
    }
    EXPECT_GT(misses, 1000);
}

INSTANTIATE_TEST_SUITE_P(Aimed, CodeTables,
                         ::testing::Values(Aim{"AtTheOldHash", &AimedAtTheOldHash, false},
                                           Aim{"AtTheFirstSeed", &AimedAtTheFirstSeed, true}),
                         [](const ::testing::TestParamInfo<Aim>& info) { return std::string(info.param.name); });

TEST(CodeTables, PlacementFallsBackToSortedWhenNoSeedHolds) {
    // Equal keys pile up under every seed: no hashed table can hold them.
    std::vector<uint32_t> keys(qel::kMaxProbe + 2, 42u);
    qel::HashPlacement placement = qel::PlaceKeys(keys);
    EXPECT_FALSE(placement.hashed);
}

}  // namespace
