// Many threads at once: random mixes of every tracking operation over a few
// businesses, short-lived threads by the thousand, and lookups between a start and a
// stop. Bounded in time; every read is checked for the document's required shape.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/results.h"

namespace {

constexpr int kThreads = 16;
// Length of the random run: the main thread sleeps this long while the workers loop, then tells
// them to stop.
const std::chrono::milliseconds kDuration(1500);

// The identifiers of the two pools: "R" businesses only see recordings, reads and
// reset/remove, so each keeps one entry per component; "M" businesses see everything.
std::string PoolId(char pool, int i) { return std::string(1, pool) + std::to_string(i) + std::string(29, 'x'); }

// Checks a report text; returns a description of what is wrong, or "".
std::string CheckShape(const std::string& text, const std::string& id, bool one_per_component) {
    // An empty text passes: a business with no error recorded has no document to check.
    if (text.empty()) return "";
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return "not XML";
    if (document.FirstChild() == nullptr || document.FirstChild()->ToDeclaration() == nullptr) return "no declaration";
    const TiXmlElement* message = document.FirstChildElement("Message");
    const TiXmlElement* business = message != nullptr ? message->FirstChildElement("Business") : nullptr;
    // The ID must match in full, so a report of another business returned to this thread counts as
    // a fault.
    if (business == nullptr || business->Attribute("ID") == nullptr || id != business->Attribute("ID")) return "no ID";
    if (business->Attribute("Result") == nullptr || std::string("FAILURE") != business->Attribute("Result")) {
        return "not FAILURE";
    }
    const TiXmlElement* list = message->FirstChildElement("ErrorList");
    if (list == nullptr) return "no ErrorList";
    // Names seen so far. insert().second is false for a name already there, which is a fault just
    // where one_per_component is set: two "x" entries fail in an "R" report and pass in an "M"
    // one.
    std::set<std::string> components;
    for (const TiXmlElement* info = list->FirstChildElement("ErrInfo"); info != nullptr;
         info = info->NextSiblingElement("ErrInfo")) {
        if (info->Attribute("ComName") == nullptr || info->Attribute("ErrCode") == nullptr ||
            info->Attribute("Time") == nullptr) {
            return "ErrInfo lacks an attribute";
        }
        if (!components.insert(info->Attribute("ComName")).second && one_per_component) return "two entries of one component";
    }
    return "";
}

// One instance is shared by reference between the workers, which take no lock, hence the atomics.
// The test reads it after joining them.
struct Counters {
    std::atomic<long> operations{0};
    std::atomic<long> reads{0};
    std::atomic<int> faults{0};
};

// Loops until `stop` is set, each turn picking a pool, one of its four businesses and one
// operation. Bad report shapes, oversized stacks and unexpected results are counted rather than
// asserted, so a thread runs on after a fault.
void Worker(int seed, Counters& counters, std::atomic<bool>& stop) {
    // Each thread draws from its own engine with a fixed seed, so the numbers it draws repeat from
    // run to run while the interleaving of threads does not.
    std::mt19937 random(static_cast<unsigned>(seed));
    std::vector<char> buffer(1 << 16);
    // Five names for sixteen threads, so that several record the same component: seeds 1, 6, 11
    // and 16 all use "c1".
    std::string component = "c" + std::to_string(seed % 5);
    // Relaxed is enough because the flag publishes no other data; the join orders the counters.
    while (!stop.load(std::memory_order_relaxed)) {
        char pool = random() % 2 == 0 ? 'R' : 'M';
        std::string id = PoolId(pool, static_cast<int>(random() % 4));
        // "R" draws 0 to 6 and "M" 0 to 9, which keeps the document and stack imports (7 and 8)
        // away from the businesses that must hold one entry per component.
        int choice = static_cast<int>(random() % (pool == 'R' ? 7 : 10));
        // Every operation but binding acts on the business chosen, joined first.
        if (choice >= 2) QelErr_SetAsynBusinessID(id.c_str());
        int result = 0;
        switch (choice) {
            case 0: result = QelErr_SetBusinessID(id.c_str()); break;
            case 1: result = QelErr_SetAsynBusinessID(id.c_str()); break;
            // The code is any 32-bit draw, negative ones included once cast to int.
            case 2: result = QelErr_SetComponentError(component.c_str(), static_cast<int>(random()), "n %d", seed); break;
            case 3: {
                int len = 0;
                result = QelErr_GetComponentErrorXml(buffer.data(), static_cast<int>(buffer.size()), &len);
                if (result == QELERR_OK) {
                    counters.reads++;
                    // The expected ID is the one the library reports for this thread, not `id`.
                    std::string fault = CheckShape(buffer.data(), QelErr_GetBusinessID(), pool == 'R');
                    if (!fault.empty()) {
                        counters.faults++;
                        std::fprintf(stderr, "%s: %s\n", fault.c_str(), buffer.data());
                    }
                }
                break;
            }
            case 4: {
                _COMERRSTACK_ stack;
                result = QelErr_GetComponentErrorStack(&stack);
                if (result == QELERR_OK) {
                    counters.reads++;
                    // The structure has ten entries, so a larger count would send a reader past
                    // them.
                    if (stack.count > 10) counters.faults++;
                }
                break;
            }
            case 5: result = QelErr_ResetComponentError(); break;
            // Removal really happens about once in eight draws, so that businesses live long
            // enough to gather entries; the other draws count as a success without a call.
            case 6: result = (random() % 8 == 0) ? QelErr_RemoveComponentError() : QELERR_OK; break;
            case 7: {
                // Two entries of the one component "x", the second without text: this is why "M"
                // reports are checked without the one-per-component rule. The ID is the thread's
                // current one.
                std::string xml = "<Message><Business ID=\"" + std::string(QelErr_GetBusinessID()) +
                                  "\" Result=\"FAILURE\"/><ErrorList><ErrInfo ComName=\"x\" ErrCode=\"1\" Time=\"\">t</ErrInfo>"
                                  "<ErrInfo ComName=\"x\" ErrCode=\"2\" Time=\"\"/></ErrorList></Message>";
                result = QelErr_SetComponentErrorXml(xml.c_str());
                break;
            }
            case 8: {
                _COMERRSTACK_ stack;
                std::memset(&stack, 0, sizeof stack);
                // From 0 to 11, so the count can also exceed the ten entries filled below.
                stack.count = static_cast<uint8_t>(random() % 12);
                for (int i = 0; i < 10; ++i) {
                    // An ID from PoolId has 1 + 1 + 29 = 31 characters and so just fills the
                    // 32-byte field with its terminator.
                    std::snprintf(stack.entries[i].business_id, 32, "%s", QelErr_GetBusinessID());
                    std::snprintf(stack.entries[i].com_name, 32, "s%d", i);
                }
                result = QelErr_SetComponentErrorStack(&stack);
                break;
            }
            // Clearing is rarer still, about once in 64 draws, since frequent clearing would leave
            // the other operations little to work on.
            case 9: result = (random() % 64 == 0) ? QelErr_ClearComponentError() : QELERR_OK; break;
        }
        // Only the results the operations have for a bound or unbound thread.
        if (result != QELERR_OK && result != QELERR_NO_BUSINESS_ID && result != QELERR_UNKNOWN_BUSINESS_ID &&
            result != QELERR_BUSINESS_ID_MISMATCH) {
            counters.faults++;
            std::fprintf(stderr, "operation %d gave %s\n", choice, test::ResultName(result).c_str());
        }
        counters.operations++;
    }
    QelErr_SetBusinessID(nullptr);
}

TEST(Stress, RandomOperationsFromManyThreads) {
    // Drops records left by earlier tests; the second call below drops those of this run, so that
    // later tests do not find them.
    TakeLogRecords();
    Counters counters;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Seeds run from 1 to 16. std::thread copies its arguments and atomics cannot be copied, so
    // both shared objects go through std::ref.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(Worker, t + 1, std::ref(counters), std::ref(stop));
    std::this_thread::sleep_for(kDuration);
    stop = true;
    // The workers hold references to locals of this test, so they must end before the counters are
    // judged and before it returns.
    for (std::thread& thread : threads) thread.join();
    std::printf("%ld operations (%ld checked reads) on %d threads\n", counters.operations.load(),
                counters.reads.load(), kThreads);
    TakeLogRecords();
    EXPECT_EQ(0, counters.faults.load());
    // Without a single successful read, the zero faults above would prove nothing about the
    // reports.
    EXPECT_GT(counters.reads.load(), 0);
    QelErr_ClearComponentError();
}

// Starts 250 rounds of 8 threads, each with a business of its own, to exercise what the library
// does as threads begin and end.
TEST(Stress, ThousandsOfShortLivedThreads) {
    const int kRounds = 250;
    const int kAtOnce = 8;
    std::atomic<int> recorded{0};
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kAtOnce; ++t) {
            // `round` and `t` are captured by value because the loops change them while the
            // threads run.
            threads.emplace_back([&recorded, round, t] {
                // Unique over the whole test: round 249 with t 7 gives "churn1999".
                std::string id = "churn" + std::to_string(round * kAtOnce + t);
                if (QelErr_SetBusinessID(id.c_str()) == QELERR_OK && QelErr_SetComponentError("c", t, "x") == QELERR_OK) recorded++;
                // Half of them leave their business behind for the clear below.
                if (t % 2 == 0) QelErr_RemoveComponentError();
            });
        }
        // Joining within the round keeps at most eight of these threads alive at once.
        for (std::thread& thread : threads) thread.join();
    }
    std::printf("%d threads bound, recorded and ended\n", kRounds * kAtOnce);
    EXPECT_EQ(kRounds * kAtOnce, recorded.load());
    // Four threads of each round skip the removal, so up to 1000 businesses are left here.
    QelErr_ClearComponentError();
}

TEST(Stress, LookupsFromManyThreadsBetweenStartAndStop) {
    CatalogueDir dir;
    std::string items;
    for (int code = 0; code < 200; ++code) {
        items += "<Item Code=\"" + std::to_string(code) + "\" Description=\"m" + std::to_string(code) + "\"/>";
    }
    // The file must be in place before QelErr_Init loads the directory; the 1 expected there is
    // this one file.
    dir.WriteModule("s.en-us.xml", "S", items);
    ASSERT_EQ(1, QelErr_Init());
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                // Steps of 7 visit 29 codes, 0 to 196; with two lookups each, 200 rounds and 16
                // threads that makes 185600 lookups.
                for (uint32_t code = 0; code < 200; code += 7) {
                    if (("m" + std::to_string(code)) != QelErr_GetErrorMessage("s", code)) wrong++;
                    const char* msg = nullptr;
                    const char* sug = nullptr;
                    // Mixes in the built-in module, so both it and the loaded file are read
                    // concurrently.
                    if (QelErr_GetErrorInfo("en-us", "system", 2, &msg, &sug) != 1) wrong++;
                    lookups += 2;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Stops only after the join, as lookups must not overlap the stop.
    QelErr_Uninit();
    std::printf("%ld lookups on %d threads\n", lookups.load(), kThreads);
    EXPECT_EQ(0, wrong.load());
}

}  // namespace
