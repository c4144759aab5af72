// The tracker's table of businesses against a std::map, in long runs of entries and
// removals whose hashes crowd a few slots (and wrap around the table's end), so that
// every removal shifts back runs of probes that began before, at and after its slot;
// with identifiers short enough to be held whole in a slot and long ones that agree in
// their first 8 bytes and hashes that agree too.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "qelerror/business_table.h"
#include "qelerror/thread_block.h"

namespace {

using Table = qel::BusinessTable<int>;

qel::BusinessKey Key(uint64_t hash, const std::string& id) {
    return qel::BusinessKey{hash, qel::BusinessKey::HeadOf(id), id};
}

// Hashes whose slot bits (the high half) take only a few values, the low half telling
// the identifiers apart or not: equal hashes of different identifiers are there too.
uint64_t CrowdedHash(unsigned key, unsigned slots) {
    const uint64_t low = key % 5 == 0 ? 0 : (uint64_t{key} * 2654435761u) & 0xFFFFFFFFu;
    return uint64_t{key % slots} << 32 | low;
}

// Short identifiers, held whole in a slot, and long ones that share their first 8 bytes.
std::string IdOf(unsigned key) { return (key % 2 == 0 ? "B" : "BUSINESS-4F2A-") + std::to_string(key); }

void ExpectSameAs(const std::map<std::string, int>& model, Table& table, unsigned keys, unsigned slots) {
    ASSERT_EQ(model.size(), table.size());
    for (unsigned key = 0; key < keys; ++key) {
        const std::string id = IdOf(key);
        const int* found = table.Find(Key(CrowdedHash(key, slots), id));
        auto expected = model.find(id);
        if (expected == model.end()) {
            EXPECT_EQ(nullptr, found) << id;
        } else {
            ASSERT_NE(nullptr, found) << id;
            EXPECT_EQ(expected->second, *found) << id;
        }
    }
}

TEST(BusinessTable, EntriesAndRemovalsAgreeWithAMap) {
    for (unsigned slots : {1u, 3u, 64u}) {
        SCOPED_TRACE("slot values " + std::to_string(slots));
        constexpr unsigned kKeys = 300;
        std::mt19937 random(20270104 + slots);
        std::map<std::string, int> model;
        Table table;
        for (int step = 0; step < 6000; ++step) {
            const unsigned key = random() % kKeys;
            const std::string id = IdOf(key);
            const uint64_t hash = CrowdedHash(key, slots);
            // More entries than removals at first, so that the table grows through
            // several sizes, and then the other way round.
            const bool enter = (random() % 100) < (step < 3000 ? 70u : 30u);
            if (enter) {
                if (model.count(id) != 0) continue;
                table.Insert(Key(hash, id), Table::Make(id)) = step;
                model[id] = step;
            } else {
                Table::Taken taken = table.Remove(Key(hash, id));
                EXPECT_EQ(model.count(id) != 0, taken != nullptr) << id;
                if (taken != nullptr) {
                    EXPECT_EQ(id, taken->id);
                    EXPECT_EQ(model[id], taken->value);
                }
                model.erase(id);
            }
            if (step % 97 == 0) ExpectSameAs(model, table, kKeys, slots);
        }
        ExpectSameAs(model, table, kKeys, slots);
    }
}

TEST(BusinessTable, ASwappedTableTakesItsBusinessesAlong) {
    Table table;
    const std::string a = "A", b = "B", c = "C";
    table.Insert(Key(7, a), Table::Make(a)) = 1;
    table.Insert(Key(7, b), Table::Make(b)) = 2;  // the same hash
    Table emptied;
    emptied.swap(table);
    EXPECT_EQ(0u, table.size());
    EXPECT_EQ(nullptr, table.Find(Key(7, a)));
    ASSERT_NE(nullptr, emptied.Find(Key(7, b)));
    EXPECT_EQ(2, *emptied.Find(Key(7, b)));
    EXPECT_EQ(nullptr, emptied.Find(Key(7, c)));
    EXPECT_EQ(nullptr, emptied.Remove(Key(8, a)));  // the identifier under another hash is another business
}

// An identifier read from a thread's block in whole words is the one read as a text:
// for every length the block can hold, with other bytes after its NUL, and for a block
// without a NUL (cut at 63 bytes).
TEST(BusinessTable, AThreadBlocksIdentifierIsReadAsItsText) {
    for (size_t length = 0; length <= qel::kThreadBlockSize; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        alignas(8) char block[qel::kThreadBlockSize];
        for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<char>('a' + i % 26);
        if (length < sizeof block) block[length] = '\0';
        const qel::BizId read(block);
        const qel::BizId words = qel::BizId::OfThreadBlock(block);
        EXPECT_EQ(read.view(), words.view());
        EXPECT_STREQ(read.c_str(), words.c_str());
        EXPECT_EQ(read.hash(), words.hash());
        EXPECT_EQ(read.key().head, words.key().head);
        EXPECT_EQ(qel::BusinessKey::HeadOf(read.view()), words.key().head);
        EXPECT_EQ(qel::BusinessIdHash(read.view()), words.hash());
    }
}

}  // namespace
