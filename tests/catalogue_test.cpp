// The catalogue through its exports: start and stop, description files, lookups with
// and without fallback, the built-in "system" module and the two lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qelerror.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/target.h"

namespace {

// Held as byte escapes, so the expected text does not depend on the encoding of this source. It is
// the part after "system|" in the zh-cn module list.
const char kGbkSystemDescription[] = "\xcf\xb5\xcd\xb3\xb4\xed\xce\xf3\xc2\xeb";

// Gives each test a folder of its own, an emptied log and a stopped library. A test writes its
// files into `dir` first and then calls QelErr_Init, because only a start that finds the count at
// zero reads them.
class Catalogue : public ::testing::Test {
protected:
    // Records left from before the test would spoil the exact record counts that many tests
    // assert.
    void SetUp() override { TakeLogRecords(); }
    void TearDown() override {
        // More releases than a test here leaves starts open. The surplus ones are absorbed, so
        // even a test that stopped early at an ASSERT leaves the count at zero for the next one.
        for (int i = 0; i < 8; ++i) QelErr_Uninit();
        // The releases above write records of their own, which must not reach the next test.
        TakeLogRecords();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the folder outlives
    // the final releases.
    CatalogueDir dir;
};

// Builds one Item element. A null `suggestion` leaves the attribute out altogether, which is not
// the same input as an empty one. The texts go in unescaped, so a caller must pass them ready for
// an XML attribute.
std::string Item(const std::string& code, const std::string& description,
                 const char* suggestion = nullptr) {
    std::string item = "  <Item Code=\"" + code + "\" Description=\"" + description + "\"";
    if (suggestion != nullptr) item += std::string(" Suggestion=\"") + suggestion + "\"";
    return item + "/>\n";
}

// Splits a list packed as NUL-terminated strings. `size` counts the NULs, so each step moves on by
// the length plus one: "de-de\0en-us\0" with size 12 is read at 0 and 6 and ends at 12. An empty
// entry takes one byte and is kept, which is how the language "" shows up. Size 0 gives no
// entries.
std::vector<std::string> Entries(const char* buffer, int size) {
    std::vector<std::string> entries;
    for (int at = 0; at < size;) {
        entries.emplace_back(buffer + at);
        at += static_cast<int>(entries.back().size()) + 1;
    }
    return entries;
}

// Asks for the size first and then fills a buffer of that size, checking on the way that the
// returned count matches the entries found.
std::vector<std::string> Languages() {
    int size = 0;
    QelErr_GetLanguageList(nullptr, &size);
    // The extra zeroed byte keeps the buffer non-empty when the size is 0 and ends the last string
    // whatever the fill wrote.
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    // With size 0 there is nothing to fill, and a fill with a length of 0 would be recorded as a
    // bad argument.
    int count = size > 0 ? QelErr_GetLanguageList(buffer.data(), &size) : 0;
    std::vector<std::string> entries = Entries(buffer.data(), size);
    EXPECT_EQ(static_cast<size_t>(count), entries.size());
    return entries;
}

// Gives the "module|description" entries of one language by the same size query and fill. A
// language the catalogue does not hold has size 0 and gives an empty list.
std::vector<std::string> Modules(const char* lang) {
    int size = 0;
    QelErr_GetModuleList(lang, nullptr, &size);
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    if (size > 0) QelErr_GetModuleList(lang, buffer.data(), &size);
    return Entries(buffer.data(), size);
}

// ---- Start and stop ---------------------------------------------------------------

TEST_F(Catalogue, FirstInitLoadsFilesLaterInitsOnlyCount) {
    dir.WriteModule("a.en-us.xml", "A", Item("1", "a one"));
    dir.WriteModule("b.en-us.xml", "B", Item("1", "b one"));
    dir.WriteModule("c.zh-cn.xml", "C", Item("1", "c one"));
    // The result counts the description files loaded. The built-in "system" module is not part of
    // it.
    EXPECT_EQ(3, QelErr_Init());
    // Written between two starts, so that a second start that read the folder again would give
    // itself away by returning 1 and finding "d".
    dir.WriteModule("d.en-us.xml", "D", Item("1", "d one"));
    EXPECT_EQ(0, QelErr_Init());
    EXPECT_STREQ("", QelErr_GetErrorMessage("d", 1));  // the second start read nothing

    QelErr_Uninit();
    EXPECT_STREQ("a one", QelErr_GetErrorMessage("a", 1));  // still one start open
    QelErr_Uninit();
    EXPECT_STREQ("", QelErr_GetErrorMessage("a", 1));
    // The count has to stay at zero here. If it went below, the next start would not be a first
    // one and would load nothing.
    QelErr_Uninit();  // absorbed
    EXPECT_EQ(4, QelErr_Init());  // a new start reads the directory anew
    EXPECT_STREQ("d one", QelErr_GetErrorMessage("d", 1));

    // Three starts, three records: a start that merely raises the count is recorded too.
    std::vector<LogRecord> starts = TakeLogRecordsOf("QelErr_Init");
    ASSERT_EQ(3u, starts.size());
    EXPECT_EQ(3, starts[0].level);
    EXPECT_EQ("qelerror", starts[0].module);
    EXPECT_EQ("The qelerror module initialization.", starts[0].message);
}

TEST_F(Catalogue, StartAndReleaseRecords) {
    QelErr_Uninit();  // before any start: only its record
    QelErr_Init();
    QelErr_Uninit();
    std::vector<LogRecord> records = TakeLogRecords();
    // One record per call, in call order. An empty folder adds none, and neither does a release
    // that has no start to match.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("QelErr_Uninit", records[0].function);
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ("The qelerror module release.", records[0].message);
    EXPECT_EQ("QelErr_Init", records[1].function);
    EXPECT_NE(std::string::npos, records[1].file.find("qelerror.cpp"));
    EXPECT_GT(records[1].line, 0);
    EXPECT_EQ("QelErr_Uninit", records[2].function);
}

TEST_F(Catalogue, WithoutDescriptionFilesTheSystemModuleStillAnswers) {
    EXPECT_EQ(0, QelErr_Init());
    std::string expected = target::SystemMessage(2, 0x0409);
    // Without this check an empty platform text would match an empty lookup result, and the
    // comparison below would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, QelErr_GetErrorMessageEx("en-us", "system", 2));
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("EN-US", "system", 2));  // case matters
    EXPECT_TRUE(TakeLogRecordsOf("CQelError::LoadModErrInfo").empty());
}

// QELERROR_CATALOGUE_DIR names the folder in place of the one beside the executable
// when it is absolute; a relative one is read as no folder; an empty one is not set.
TEST_F(Catalogue, TheEnvironmentCanNameTheFolder) {
    dir.WriteModule("beside.en-us.xml", "B", Item("1", "beside"));
    dir.MakeSubdir("elsewhere");
    dir.Write(std::string("elsewhere") + target::kPathSeparator + "moved.en-us.xml",
              "<QelError><Item Code=\"1\" Description=\"moved\"/></QelError>");
    // Built on the test folder's own path, since a relative value would be read as no folder.
    const std::string elsewhere = dir.path() + target::kPathSeparator + "elsewhere";
    struct Case {
        const char* value;
        int loaded;
        const char* beside;
        const char* moved;
    };
    const Case cases[] = {
        {elsewhere.c_str(), 1, "", "moved"},
        {"qelerror", 0, "", ""},
        {"", 1, "beside", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Set before the start of each round, because the start is what reads the folder. The
        // release at the end of the round makes the next QelErr_Init a first start again.
        target::SetEnvironment("QELERROR_CATALOGUE_DIR", c.value);
        EXPECT_EQ(c.loaded, QelErr_Init());
        EXPECT_STREQ(c.beside, QelErr_GetErrorMessage("beside", 1));
        EXPECT_STREQ(c.moved, QelErr_GetErrorMessage("moved", 1));
        // The built-in module does not depend on the folder, so it answers in all three cases,
        // even when no file was loaded.
        EXPECT_FALSE(std::string(QelErr_GetErrorMessageEx("en-us", "system", 2)).empty());
        QelErr_Uninit();
    }
    // The environment belongs to the whole process, so the setting is taken back for the tests
    // that follow.
    target::SetEnvironment("QELERROR_CATALOGUE_DIR", nullptr);
}

TEST_F(Catalogue, BeforeTheStartLookupsFindNothingSilently) {
    // The file is in place before the lookups, which shows that a lookup does not start the
    // library by itself.
    dir.WriteModule("a.en-us.xml", "A", Item("1", "a one"));
    const char* msg = "untouched";
    const char* sug = "untouched";
    EXPECT_STREQ("", QelErr_GetErrorMessage("system", 2));
    EXPECT_STREQ("", QelErr_GetErrorSuggestionEx("en-us", "a", 1));
    // A miss returns 0 and leaves both output pointers as the caller set them.
    EXPECT_EQ(0, QelErr_GetErrorInfo("en-us", "a", 1, &msg, &sug));
    EXPECT_STREQ("untouched", msg);
    EXPECT_TRUE(TakeLogRecords().empty());
}

// ---- Null arguments -------------------------------------------------------------------

TEST_F(Catalogue, NullArgumentsGiveEmptyResultsAndOneRecordForTheFirst) {
    QelErr_Init();
    // Drops the record of the start, so that what is left comes from the calls in the table.
    TakeLogRecords();
    const char* text = nullptr;
    struct Case {
        const char* function;
        const char* message;
        const char* result;
    };
    // The calls run while this table is being initialised, and a braced list is evaluated from
    // first to last, so record i belongs to row i. In the rows that pass null for both names, the
    // record speaks of @lang alone: the first null argument ends the check.
    const Case cases[] = {
        {"QelErr_GetErrorMessage", "The input parameter @mod_name is null.", QelErr_GetErrorMessage(nullptr, 2)},
        {"QelErr_GetErrorSuggestion", "The input parameter @mod_name is null.",
         QelErr_GetErrorSuggestion(nullptr, 2)},
        {"QelErr_GetErrorMessageEx", "The input parameter @lang is null.",
         QelErr_GetErrorMessageEx(nullptr, nullptr, 2)},
        {"QelErr_GetErrorMessageEx", "The input parameter @mod_name is null.",
         QelErr_GetErrorMessageEx("en-us", nullptr, 2)},
        {"QelErr_GetErrorSuggestionEx", "The input parameter @lang is null.",
         QelErr_GetErrorSuggestionEx(nullptr, "system", 2)},
        {"QelErr_GetErrorSuggestionEx", "The input parameter @mod_name is null.",
         QelErr_GetErrorSuggestionEx("en-us", nullptr, 2)},
    };
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(sizeof cases / sizeof cases[0], records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].function);
        ASSERT_NE(nullptr, cases[i].result);
        EXPECT_STREQ("", cases[i].result);
        EXPECT_EQ(4, records[i].level);
        EXPECT_EQ(cases[i].function, records[i].function);
        EXPECT_EQ(cases[i].message, records[i].message);
    }

    const char* found = nullptr;
    struct InfoCase {
        const char* lang;
        const char* mod_name;
        const char** msg;
        const char** sug;
        const char* message;
    };
    // Each row makes one more argument valid than the row before, so each message has to name the
    // next one in the order lang, mod_name, msg, sug.
    const InfoCase info_cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "The input parameter @lang is null."},
        {"en-us", nullptr, nullptr, nullptr, "The input parameter @mod_name is null."},
        {"en-us", "system", nullptr, nullptr, "The input parameter @msg is null."},
        {"en-us", "system", &found, nullptr, "The input parameter @sug is null."},
    };
    for (const InfoCase& c : info_cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(0, QelErr_GetErrorInfo(c.lang, c.mod_name, 2, c.msg, c.sug));
        std::vector<LogRecord> one = TakeLogRecords();
        ASSERT_EQ(1u, one.size());
        EXPECT_EQ(4, one[0].level);
        EXPECT_EQ("QelErr_GetErrorInfo", one[0].function);
        EXPECT_EQ(c.message, one[0].message);
    }
    // The last row passed a valid `msg` and a code that exists, yet nothing was stored: the
    // arguments are all checked before an output is written.
    EXPECT_EQ(nullptr, found);
    (void)text;
}

// ---- Lookups -----------------------------------------------------------------------------

TEST_F(Catalogue, DefaultLanguageFirstThenTheOthersInAscendingOrder) {
    // The expectations below rest on en-us being the default language, so the test stops here if
    // it is not.
    ASSERT_STREQ("en-us", QelErr_GetDefaultLanguage());
    dir.WriteModule("m.en-us.xml", "", Item("1", "english one", "english hint"));
    dir.WriteModule("m.zh-cn.xml", "", Item("1", "chinese one") + Item("2", "chinese two", "chinese hint"));
    dir.WriteModule("m.de-de.xml", "", Item("2", "german two") + Item("3", "german three"));
    ASSERT_EQ(3, QelErr_Init());

    EXPECT_STREQ("english one", QelErr_GetErrorMessage("m", 1));
    EXPECT_STREQ("english hint", QelErr_GetErrorSuggestion("m", 1));
    // Code 2 is missing in en-us: de-de sorts before zh-cn and decides both texts.
    EXPECT_STREQ("german two", QelErr_GetErrorMessage("m", 2));
    // zh-cn does have a hint for code 2, but the search ends at the first language that holds the
    // code. Message and suggestion therefore come from the same item, even if that item has no
    // suggestion.
    EXPECT_STREQ("", QelErr_GetErrorSuggestion("m", 2));
    // Code 4 is in none of the three files, and in the next line the module name differs by case
    // alone. Both are misses after all languages have been tried.
    EXPECT_STREQ("", QelErr_GetErrorMessage("m", 4));
    EXPECT_STREQ("", QelErr_GetErrorMessage("M", 1));

    EXPECT_STREQ("chinese two", QelErr_GetErrorMessageEx("zh-cn", "m", 2));
    EXPECT_STREQ("chinese hint", QelErr_GetErrorSuggestionEx("zh-cn", "m", 2));
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("zh-cn", "m", 3));  // no fallback with a language

    const char* msg = "untouched";
    const char* sug = "untouched";
    // The zh-cn file has no code 3. Because a language was named, the German text is not used, and
    // the output pointers stay untouched.
    EXPECT_EQ(0, QelErr_GetErrorInfo("zh-cn", "m", 3, &msg, &sug));
    EXPECT_STREQ("untouched", msg);
    EXPECT_STREQ("untouched", sug);
    EXPECT_EQ(1, QelErr_GetErrorInfo("zh-cn", "m", 1, &msg, &sug));
    EXPECT_STREQ("chinese one", msg);
    // A hit on an item without a suggestion stores an empty string, not null, and replaces the
    // caller's earlier value.
    ASSERT_NE(nullptr, sug);
    EXPECT_STREQ("", sug);
    // Neither the miss nor the hit is recorded; records of this function are for bad arguments.
    EXPECT_TRUE(TakeLogRecordsOf("QelErr_GetErrorInfo").empty());
}

TEST_F(Catalogue, CodesAreUnsignedAndAllBitsSetIsReachableWithMinusOne) {
    // Two of the codes have the top bit set, which a signed 32-bit number could not hold. They
    // must come through as 4294967295 and 2147483648.
    dir.WriteModule("u.en-us.xml", "", Item("0xffffffff", "top") + Item("0x80000000", "high") + Item("7", "low"));
    ASSERT_EQ(1, QelErr_Init());
    EXPECT_STREQ("top", QelErr_GetErrorMessage("u", static_cast<uint32_t>(-1)));
    EXPECT_STREQ("high", QelErr_GetErrorMessage("u", 0x80000000u));
}

// Dense and sparse code sets, many modules and names that differ only at their end are
// all found, with every code between and around them a miss, and every text keeps its
// address for the start.
TEST_F(Catalogue, EveryCodeOfDenseAndSparseModulesIsFoundAndNothingElse) {
    const int kModules = 40;
    // Remembers the codes written for each module, so that the lookups below can tell a held code
    // from a miss.
    std::vector<std::vector<uint32_t>> codes(kModules);
    for (int m = 0; m < kModules; ++m) {
        std::string items;
        for (int i = 0; i < 30; ++i) {
            // Even modules: codes 100..129; odd ones spread far apart.
            uint32_t code = m % 2 == 0 ? 100u + static_cast<uint32_t>(i) : static_cast<uint32_t>(i) * 0x08000001u;
            codes[m].push_back(code);
            // The text names its module and its code, as in "m1c134217729", so an answer from the
            // wrong module or the wrong code cannot pass for the right one.
            items += Item(std::to_string(code), "m" + std::to_string(m) + "c" + std::to_string(code));
        }
        dir.WriteModule("module_name_" + std::to_string(m) + ".en-us.xml", "", items);
    }
    ASSERT_EQ(kModules, QelErr_Init());
    // Kept as a pointer through the thousands of comparisons and misses that follow, to be
    // compared by address at the end.
    const char* first = QelErr_GetErrorMessage("module_name_1", codes[1][5]);
    for (int m = 0; m < kModules; ++m) {
        std::string module = "module_name_" + std::to_string(m);
        for (uint32_t code : codes[m]) {
            ASSERT_EQ("m" + std::to_string(m) + "c" + std::to_string(code), QelErr_GetErrorMessage(module.c_str(), code));
        }
        // 99 and 130 lie just outside the dense range, and 0x08000000 and 0x08000002 sit on either
        // side of a sparse code. Code 0 is held by the odd modules, which is why each candidate is
        // checked against the module's codes first.
        for (uint32_t miss : {0u, 99u, 130u, 0x08000000u, 0x08000002u, 0xFFFFFFFFu}) {
            bool held = false;
            for (uint32_t code : codes[m]) held = held || code == miss;
            if (!held) {
                EXPECT_STREQ("", QelErr_GetErrorMessage(module.c_str(), miss)) << module << " " << miss;
            }
        }
    }
    // One name is the common beginning of all the module names, the other is one past the last
    // index, 39. Neither may match a module that shares its beginning.
    EXPECT_STREQ("", QelErr_GetErrorMessage("module_name_", 100));
    EXPECT_STREQ("", QelErr_GetErrorMessage("module_name_40", 100));
    // Both sides are `const char*`, so this compares addresses, not texts.
    EXPECT_EQ(first, QelErr_GetErrorMessage("module_name_1", codes[1][5]));
}

// Names as hosts hold them: in heap buffers of their own length and in std::string (short
// ones inside the object, long ones on the heap), whose bytes past the NUL were never
// written. Memcheck runs this test (valgrind_lookups): a lookup may not let any of those
// bytes decide a branch or an address, hit or miss, with or without a language.
TEST_F(Catalogue, LookupsReadNothingPastTheNameNul) {
    // The lengths run from 1 to 30, with 7, 8 and 9 among them, so names end before, at and after
    // an 8-byte boundary.
    const std::vector<std::string> names = {"m", "net", "seven_7", "eight_88", "nine_9999", "module_name_sixteen",
                                            "a_module_name_of_twenty_five_b"};
    for (const std::string& name : names) dir.WriteModule(name + ".en-us.xml", "", Item("7", name + " seven"));
    ASSERT_EQ(static_cast<int>(names.size()), QelErr_Init());
    std::vector<std::string> asked = names;
    for (const std::string& name : names) {
        // Near misses share all but one byte with a real name. The shortened form of "m" is the
        // empty name, which is asked for as well.
        asked.push_back(name + "x");                       // one byte longer: a miss
        asked.push_back(name.substr(0, name.size() - 1));  // one byte shorter
    }
    asked.push_back("system");
    for (const std::string& name : asked) {
        SCOPED_TRACE(name);
        // Worked out from the list rather than assumed, so that an altered name that happened to
        // equal another module would still be expected correctly.
        const bool held = std::find(names.begin(), names.end(), name) != names.end();
        const std::string expected = held ? name + " seven" : "";
        // Each buffer holds the name and its NUL and nothing written after them.
        std::unique_ptr<char[]> heap(new char[name.size() + 1]);
        std::memcpy(heap.get(), name.c_str(), name.size() + 1);
        // Reserving first lets the append write the name in place, so that the bytes after the NUL
        // are not filled in along the way.
        std::string text;
        text.reserve(name.size());
        text.append(name);
        for (const char* mod : std::vector<const char*>{heap.get(), text.c_str()}) {
            // No file defines this module here, so it has no code 7. Its texts are the platform's,
            // and the test asks only that code 2 gives a non-empty one.
            if (name == "system") {
                EXPECT_STRNE("", QelErr_GetErrorMessage(mod, 2));
                continue;
            }
            EXPECT_EQ(expected, QelErr_GetErrorMessage(mod, 7));
            // The items were written without a suggestion, so the result is empty for a hit and
            // for a miss alike.
            EXPECT_STREQ("", QelErr_GetErrorSuggestion(mod, 7));
            EXPECT_EQ(expected, QelErr_GetErrorMessageEx("en-us", mod, 7));
            const char* msg = nullptr;
            const char* sug = nullptr;
            EXPECT_EQ(held ? 1 : 0, QelErr_GetErrorInfo("en-us", mod, 7, &msg, &sug));
            EXPECT_STREQ("", QelErr_GetErrorMessage(mod, 8));
        }
    }
}

// ---- Description files ---------------------------------------------------------------------

TEST_F(Catalogue, DescriptionFileFirstItemOfACodeWins) {
    // 0x10 and 16 are the same code in two spellings, so duplicates are told by value. The later
    // item is dropped whole: neither its message nor its hint shows.
    dir.WriteModule("net.en-us.xml", "Network",
                    Item("0x10", "first", "first hint") + Item("16", "second", "second hint"));
    ASSERT_EQ(1, QelErr_Init());
    EXPECT_STREQ("first", QelErr_GetErrorMessageEx("en-us", "net", 16));
    EXPECT_STREQ("first hint", QelErr_GetErrorSuggestionEx("en-us", "net", 16));
    std::vector<std::string> modules = Modules("en-us");
    EXPECT_NE(modules.end(), std::find(modules.begin(), modules.end(), "net|Network"));
}

TEST_F(Catalogue, CodeValuesAreReadAsStrtoulReadsThem) {
    struct Case {
        const char* text;
        uint32_t code;
    };
    // Base 16 applies after a lower-case "0x"; all else is read as decimal. "0X1F" thus stops at
    // the X and gives 0, and "010" is 10, not octal 8. Reading stops at the first character that
    // does not fit ("12abc" is 12), and no digits at all gives 0. A minus sign wraps within 32
    // bits, so "-4294967295" becomes 1, while a value too large, such as "4294967296", is held at
    // 4294967295.
    const Case cases[] = {
        {"0X1F", 0},          {"010", 10},         {"-1", 4294967295u}, {"12abc", 12},
        {" 7", 7},            {"+5", 5},           {"0x1f", 31},        {"0xFFFFFFFF", 4294967295u},
        {"4294967296", 4294967295u}, {"-4294967295", 1}, {"abc", 0}, {"0x", 0},
        {"99999999999999999999", 4294967295u},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // Each row gets a module of its own, c0 to c12. Several rows give the same code, and
        // within one module the first item would hide the others.
        dir.WriteModule("c" + std::to_string(i) + ".en-us.xml", "", Item(cases[i].text, "row"));
    }
    ASSERT_EQ(static_cast<int>(sizeof cases / sizeof cases[0]), QelErr_Init());
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_STREQ("row", QelErr_GetErrorMessageEx("en-us", ("c" + std::to_string(i)).c_str(), cases[i].code));
    }
}

TEST_F(Catalogue, ItemsWithoutCodeOrDescriptionArePassedOver) {
    // Two items each lack one required attribute and are recorded. The item inside Other is not a
    // direct child of the root: it is neither loaded nor recorded.
    dir.WriteModule("p.en-us.xml", "",
                    "  <Item Code=\"1\"/>\n  <Item Description=\"no code\"/>\n" + Item("2", "kept") +
                        "  <Other><Item Code=\"3\" Description=\"nested\"/></Other>\n");
    // Faulty items do not reject the file. It still counts as loaded, and the sound item after
    // them is read.
    ASSERT_EQ(1, QelErr_Init());
    EXPECT_STREQ("kept", QelErr_GetErrorMessage("p", 2));
    EXPECT_STREQ("", QelErr_GetErrorMessage("p", 1));
    EXPECT_STREQ("", QelErr_GetErrorMessage("p", 3));
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    ASSERT_EQ(2u, records.size());
    for (const LogRecord& record : records) {
        EXPECT_EQ(5, record.level);
        EXPECT_EQ("Could not find the Code (or Description) of Item.", record.message);
    }
}

TEST_F(Catalogue, RejectedFilesAreRecordedAndTheScanGoesOn) {
    dir.WriteModule("good1.en-us.xml", "G1", Item("1", "one"));
    dir.WriteModule("good2.en-us.xml", "G2", Item("1", "one"));
    dir.WriteModule("good3.zh-cn.xml", "G3", Item("1", "one"));
    dir.Write("root.en-us.xml", "<Other Description=\"x\"><Item Code=\"1\" Description=\"x\"/></Other>");
    dir.Write("broken.en-us.xml", "<QelError><Item Code=\"1\"</QelError>");
    // A folder whose name ends in .xml and a file with another extension must both be passed over
    // without a record.
    dir.MakeSubdir("x.xml");
    dir.Write("readme.txt", "not a description file");
    // The three good files are what counts. The two rejected ones add nothing to the result.
    ASSERT_EQ(3, QelErr_Init());

    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    std::vector<std::pair<int, std::string>> seen;
    for (const LogRecord& record : records) seen.emplace_back(record.level, record.message);
    std::string base = dir.path() + target::kPathSeparator;
    std::sort(seen.begin(), seen.end());  // the listing order is the platform's
    std::vector<std::pair<int, std::string>> expected = {
        {3, "Could not find \"QelError\"."},
        {3, "Loading the XML file \"" + base + "broken.en-us.xml\" is failed."},
    };
    EXPECT_EQ(expected, seen);
    // The faulty files' modules stand, empty.
    std::vector<std::string> modules = Modules("en-us");
    // root.en-us.xml has a Description, but its root element has the wrong name, so the module is
    // listed with an empty one.
    for (const char* entry : {"broken|", "root|", "good1|G1", "good2|G2", "system|System Error Code"}) {
        EXPECT_NE(modules.end(), std::find(modules.begin(), modules.end(), entry)) << entry;
    }
    EXPECT_STREQ("", QelErr_GetErrorMessage("root", 1));
}

// The counterpart to a wrong root name: here the root is a QelError, so its description is taken
// before the lack of items rejects the file. The result is 0 files, one record at level 5 and a
// module that is listed without texts.
TEST_F(Catalogue, ARootWithoutItemsIsRejectedButKeepsItsDescription) {
    dir.Write("empty.en-us.xml", "<QelError Description=\"Empty\"><Thing/></QelError>");
    ASSERT_EQ(0, QelErr_Init());
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(5, records[0].level);
    EXPECT_EQ("Could not find the \"Item\" of module.", records[0].message);
    std::vector<std::string> modules = Modules("en-us");
    EXPECT_NE(modules.end(), std::find(modules.begin(), modules.end(), "empty|Empty"));
}

// The part between the last two dots is the language and everything before it the module, so
// "a.b.zh-cn.xml" is module "a.b" in zh-cn, and "mod..xml" is module "mod" in the language "".
// Both parts keep their case.
TEST_F(Catalogue, FileNamesGiveModuleAndLanguage) {
    dir.WriteModule("a.b.zh-cn.xml", "AB", Item("1", "dotted"));
    dir.WriteModule("mod..xml", "NoLang", Item("1", "no language"));
    dir.WriteModule("Case.EN-US.xml", "", Item("1", "upper"));
    ASSERT_EQ(3, QelErr_Init());
    EXPECT_STREQ("dotted", QelErr_GetErrorMessageEx("zh-cn", "a.b", 1));
    EXPECT_STREQ("no language", QelErr_GetErrorMessageEx("", "mod", 1));
    EXPECT_STREQ("upper", QelErr_GetErrorMessageEx("EN-US", "Case", 1));
    std::vector<std::string> languages = Languages();
    // The order is by byte, with the empty name first and upper case before lower case. en-us and
    // zh-cn are there through the built-in module; "EN-US" is a language of its own beside en-us.
    EXPECT_EQ((std::vector<std::string>{"", "EN-US", "en-us", "zh-cn"}), languages);
}

TEST_F(Catalogue, SystemFilesReplaceTheBuiltInModuleOfTheirLanguage) {
    dir.WriteModule("system.win.zh-cn.xml", "Win", Item("2", "from the first file"));
    dir.WriteModule("system.win7.zh-cn.xml", "Win7", Item("2", "from the second file"));
    dir.WriteModule("system.xml", "", Item("2", "never read"));
    dir.WriteModule("system.en-us.xml", "", Item("2", "never read"));
    // Both system.win files name module "system" in zh-cn, and one of them is refused as a
    // duplicate. system.xml and system.en-us.xml are passed over without being counted or
    // recorded, so the result is 1.
    ASSERT_EQ(1, QelErr_Init());
    // Which of the two is read first is the platform's listing order: byte order on
    // Linux, the file system's order on Windows.
    std::string winner = QelErr_GetErrorMessageEx("zh-cn", "system", 2);
    // In an unsorted listing either file may come first, so the other winner is accepted as well.
    // In byte order "system.win." precedes "system.win7." because the dot sorts before the digit.
    if (!target::kSortedListing && winner == "from the second file") winner = "from the first file";
    EXPECT_EQ("from the first file", winner);
    // The file takes the place of the whole built-in module for zh-cn; the two are not merged.
    // en-us, which has no such file, keeps the platform's texts.
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("zh-cn", "system", 1));  // no built-in texts added
    EXPECT_EQ(target::SystemMessage(2, 0x0409), QelErr_GetErrorMessageEx("en-us", "system", 2));
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelError::LoadModErrInfo");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(1, records[0].level);
    EXPECT_EQ("This module(name:system, language:zh-cn) has been there.", records[0].message);
    std::vector<std::string> modules = Modules("zh-cn");
    // The listed description has to come from a file that may win, by the same platform rule as
    // the text above.
    bool first_won = std::find(modules.begin(), modules.end(), "system|Win") != modules.end();
    EXPECT_TRUE(first_won || (!target::kSortedListing &&
                              std::find(modules.begin(), modules.end(), "system|Win7") != modules.end()));
}

TEST_F(Catalogue, EntitiesAreDecodedAndBytesKept) {
    dir.WriteModule("e.zh-cn.xml", "",
                    "  <Item Code=\"1\" Description=\"a &amp; b &lt;c&gt; &quot;d&quot;\" "
                    "Suggestion=\"\xe4\xb8\xad\"/>\n");
    ASSERT_EQ(1, QelErr_Init());
    // Module "e" exists in zh-cn alone, so this lookup without a language also goes past the
    // default language to reach it.
    EXPECT_STREQ("a & b <c> \"d\"", QelErr_GetErrorMessage("e", 1));
    EXPECT_STREQ("\xe4\xb8\xad", QelErr_GetErrorSuggestion("e", 1));
}

// ---- The built-in module ---------------------------------------------------------------------

TEST_F(Catalogue, BuiltInModuleHoldsThePlatformTextsInEnglishAndChinese) {
    // No file is loaded, and yet both languages exist afterwards, since the start itself sets up
    // the built-in module.
    ASSERT_EQ(0, QelErr_Init());
    EXPECT_EQ((std::vector<std::string>{"en-us", "zh-cn"}), Languages());
    // The expected texts are asked from the platform at run time. 0x0409 and 0x0804 are the
    // language identifiers of US English and simplified Chinese.
    for (uint32_t id : {0u, 2u, 5u, 13u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(target::SystemMessage(id, 0x0409), QelErr_GetErrorMessageEx("en-us", "system", id));
        EXPECT_EQ(target::SystemMessage(id, 0x0804), QelErr_GetErrorMessageEx("zh-cn", "system", id));
        EXPECT_STREQ("", QelErr_GetErrorSuggestionEx("en-us", "system", id));
    }
    // An id for which the module holds no text gives the empty string, as a miss in a file's
    // module does.
    EXPECT_STREQ("", QelErr_GetErrorMessageEx("en-us", "system", 16000));
    EXPECT_EQ((std::vector<std::string>{"system|System Error Code"}), Modules("en-us"));
    EXPECT_EQ((std::vector<std::string>{std::string("system|") + kGbkSystemDescription}), Modules("zh-cn"));
}

// The built-in texts are formatted at the start: threads that ask at once, in one
// language or without one, get one text at one address, which stays for the start.
TEST_F(Catalogue, BuiltInTextsFirstAskedByManyThreadsAreOneTextAtOneAddress) {
    ASSERT_EQ(0, QelErr_Init());
    const std::string preferred = QelErr_GetDefaultLanguage();
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread appends to its own element and no lock is
    // needed.
    std::vector<std::vector<const char*>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            // Each thread collects six pointers: for id 2 the en-us, the zh-cn and the
            // language-less answer at indexes 0 to 2, then the same for id 13.
            for (uint32_t id : {2u, 13u}) {
                seen[i].push_back(QelErr_GetErrorMessageEx("en-us", "system", id));
                seen[i].push_back(QelErr_GetErrorMessageEx("zh-cn", "system", id));
                seen[i].push_back(QelErr_GetErrorMessage("system", id));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The elements are pointers, so the vectors are equal only if every thread got the same
    // addresses.
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[0], seen[i]) << "thread " << i;
    EXPECT_EQ(target::SystemMessage(2, 0x0409), seen[0][0]);
    EXPECT_EQ(target::SystemMessage(2, 0x0804), seen[0][1]);
    EXPECT_EQ(seen[0][0], QelErr_GetErrorMessageEx("en-us", "system", 2));
    // The answer without a language is the default language's own text, at the same address, not a
    // copy of it.
    EXPECT_EQ(seen[0][2], QelErr_GetErrorMessageEx(preferred.c_str(), "system", 2));
}

// Without a language, module "system" is asked in the default language first, then in
// the others in ascending order, whether a description file or the built-in texts hold it.
TEST_F(Catalogue, BuiltInTextsAnswerAfterAFileOfTheDefaultLanguageWithoutTheCode) {
    ASSERT_EQ(0, QelErr_Init());
    // Copied into a string because it is used again after the release below.
    const std::string preferred = QelErr_GetDefaultLanguage();
    // Without this release the next QelErr_Init would just raise the count and not read the new
    // file.
    QelErr_Uninit();
    // This file replaces the built-in module in the default language and holds a single code, so
    // code 2 is now missing there and has to come from another language.
    dir.WriteModule("system.win." + preferred + ".xml", "Own", Item("99999", "own"));
    ASSERT_EQ(1, QelErr_Init());
    EXPECT_STREQ("own", QelErr_GetErrorMessage("system", 99999));
    std::string expected;
    // Languages() lists in ascending order, so the first other language with a text for code 2 is
    // the one the fallback should choose.
    for (const std::string& lang : Languages()) {
        if (lang == preferred || !expected.empty()) continue;
        expected = QelErr_GetErrorMessageEx(lang.c_str(), "system", 2);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, QelErr_GetErrorMessage("system", 2));
    // With the default language named there is no fallback, which confirms that the text above
    // came from another language.
    EXPECT_STREQ("", QelErr_GetErrorMessageEx(preferred.c_str(), "system", 2));
}

TEST_F(Catalogue, RestartGivesTheSameCatalogue) {
    dir.WriteModule("a.en-us.xml", "A", Item("1", "one"));
    ASSERT_EQ(1, QelErr_Init());
    std::vector<std::string> first = Languages();
    std::vector<std::string> modules = Modules("en-us");
    QelErr_Uninit();
    // Nothing is left between the two starts, so the equal lists afterwards were built anew.
    EXPECT_TRUE(Languages().empty());
    ASSERT_EQ(1, QelErr_Init());
    EXPECT_EQ(first, Languages());
    EXPECT_EQ(modules, Modules("en-us"));
}

// ---- Lists ------------------------------------------------------------------------------------

// Both lists keep one protocol: a size query (its in-value not read) gives the count
// and the whole size; a fill copies whole entries while they fit and leaves the size
// as it was.
TEST_F(Catalogue, ListBufferProtocol) {
    char buffer[64];
    int size = 99;
    // Not started: the size is 0 even with a buffer.
    EXPECT_EQ(0, QelErr_GetLanguageList(buffer, &size));
    EXPECT_EQ(0, size);

    dir.WriteModule("a.de-de.xml", "", Item("1", "x"));
    dir.WriteModule("net.en-us.xml", "Network", Item("1", "x"));
    QelErr_Init();
    // One row per list function, so that both run through the same fills. `last_entry_size`
    // includes the NUL and is what a buffer one byte too short loses.
    struct List {
        const char* name;
        int (*call)(char* buff, int* buff_len);
        std::string entries;  // every entry with its NUL
        int count;
        int last_entry_size;
    };
    // The lengths 18 and 37 are passed explicitly because the texts contain NULs, at the first of
    // which a plain string constructor would stop. The last entry of the module list takes 24
    // characters and its NUL, hence 25.
    const List lists[] = {
        {"languages", [](char* buff, int* len) { return QelErr_GetLanguageList(buff, len); },
         std::string("de-de\0en-us\0zh-cn\0", 18), 3, 6},
        {"modules of en-us", [](char* buff, int* len) { return QelErr_GetModuleList("en-us", buff, len); },
         std::string("net|Network\0system|System Error Code\0", 37), 2, 25},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.name);
        const int whole = static_cast<int>(list.entries.size());
        struct Fill {
            const char* name;
            bool with_buffer;
            int buff_len;
            int count;
            int copied;  // bytes written
        };
        // One byte short drops the whole last entry: of 18 language bytes, 17 hold two entries in
        // 12 bytes; of 37 module bytes, 36 hold one entry, also 12 bytes. With room for 3 bytes,
        // no entry fits and nothing is written, not even a NUL.
        const Fill fills[] = {
            {"size query", false, -5, list.count, 0},
            {"exact", true, whole, list.count, whole},
            {"one short", true, whole - 1, list.count - 1, whole - list.last_entry_size},
            {"smaller than the first entry", true, 3, 0, 0},
        };
        for (const Fill& fill : fills) {
            SCOPED_TRACE(fill.name);
            // The filler makes a write past the copied entries visible in the last check of the
            // loop.
            std::memset(buffer, 'x', sizeof buffer);
            int len = fill.buff_len;
            EXPECT_EQ(fill.count, list.call(fill.with_buffer ? buffer : nullptr, &len));
            // A fill does not report how much it used; the caller has the returned count for that.
            // A size query replaces its in-value with the whole size.
            EXPECT_EQ(fill.with_buffer ? fill.buff_len : whole, len);
            EXPECT_EQ(list.entries.substr(0, static_cast<size_t>(fill.copied)),
                      std::string(buffer, static_cast<size_t>(fill.copied)));
            EXPECT_EQ('x', buffer[fill.copied]);
        }
    }

    // An unknown language (case matters) clears the buffer or zeroes a size query.
    int unchanged = 10;
    EXPECT_EQ(0, QelErr_GetModuleList("EN-US", buffer, &unchanged));
    // The last fill above wrote nothing and left the buffer full of 'x', so this NUL comes from
    // the call with the unknown language.
    EXPECT_EQ('\0', buffer[0]);
    EXPECT_EQ(10, unchanged);
    int query = 10;
    EXPECT_EQ(0, QelErr_GetModuleList("EN-US", nullptr, &query));
    EXPECT_EQ(0, query);
    EXPECT_TRUE(TakeLogRecordsOf("QelErr_GetModuleList").empty());
}

// Each call breaks one rule or more and must return 0 with exactly one record at level 5, one
// below the level 4 of the lookups' null arguments is not used here.
TEST_F(Catalogue, ListArgumentRecords) {
    QelErr_Init();
    TakeLogRecords();
    char buffer[8];
    int zero = 0;
    int negative = -3;
    EXPECT_EQ(0, QelErr_GetLanguageList(buffer, nullptr));
    EXPECT_EQ(0, QelErr_GetLanguageList(buffer, &zero));
    // The size is zero as well, but the null language is found first and is the one recorded.
    EXPECT_EQ(0, QelErr_GetModuleList(nullptr, buffer, &zero));
    EXPECT_EQ(0, QelErr_GetModuleList("en-us", nullptr, nullptr));
    EXPECT_EQ(0, QelErr_GetModuleList("en-us", buffer, &negative));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(5u, records.size());
    const char* messages[] = {
        "The output parameter @buff_len is null.",
        "The input parameter @buff_len=0 is less than zero.",
        "The input parameter @lang or @buff_len is null.",
        "The input parameter @lang or @buff_len is null.",
        "The input parameter @buff_len=-3 is less than zero.",
    };
    // The first two records belong to the language list, the other three to the module list, in
    // call order.
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(5, records[i].level);
        EXPECT_EQ(i < 2 ? "QelErr_GetLanguageList" : "QelErr_GetModuleList", records[i].function);
        EXPECT_EQ(messages[i], records[i].message);
    }
    // A refused length is left as the caller set it.
    EXPECT_EQ(0, zero);
    EXPECT_EQ(-3, negative);
}

}  // namespace
