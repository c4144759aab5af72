// Utilities and loader internals, linked from the library's objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "qelerror/qelerrmgr.h"
#include "support/fixtures.h"
#include "support/log_capture.h"
#include "support/target.h"
#include "support/util.h"

namespace {

using qel::MakeTime;
using qel::StrToTime;
using qel::TimeToStr;

TEST(Time, TextAndBackToTheSecond) {
    // The last hours of the range are shown but not read back on Windows, whose
    // _mktime64 ends at 3000-12-31 23:59:59 UTC.
    for (int64_t t : {int64_t(0), int64_t(86399), int64_t(1700000000), qel::kMaxCalendarTime - 86400}) {
        std::string text = TimeToStr(t);
        ASSERT_EQ(19u, text.size()) << t;
        // The Windows calendar works in local time; UTC here keeps the test exact.
        EXPECT_EQ(t, StrToTime(text.c_str())) << text;
    }
    EXPECT_EQ("1970-01-01 00:00:00", TimeToStr(0));
    EXPECT_EQ("3001-01-01 07:59:59", TimeToStr(qel::kMaxCalendarTime));
    EXPECT_EQ("1970", TimeToStr(0, "%Y"));
}

TEST(Time, RefusedTimesAndTexts) {
    EXPECT_EQ("", TimeToStr(-1));
    EXPECT_EQ("", TimeToStr(qel::kMaxCalendarTime + 1));
    EXPECT_EQ("", TimeToStr(0, nullptr));
    EXPECT_EQ(0, StrToTime(""));
    EXPECT_EQ(0, StrToTime(nullptr));
    EXPECT_EQ(0, StrToTime("no fields"));
    EXPECT_EQ(0, StrToTime("1969-12-31 23:59:59"));
    EXPECT_EQ(0, StrToTime("2001-01-01", nullptr));
    EXPECT_EQ(MakeTime(2021, 3, 4, 0, 0, 0), StrToTime("2021-03-04"));
    EXPECT_EQ(MakeTime(2021, 3, 4, 5, 6, 7), StrToTime(("2021-03-04 05:06:07" + std::string(300, ' ')).c_str()));
}

// Numbers from a caller's document: the same as atoi and sscanf wherever those are
// defined, clamped where they are not.
TEST(Time, NumbersOutOfRangeAreClampedAndTheRestReadsAsBefore) {
    const char* texts[] = {"2021-03-04 05:06:07", "2021-03-04", " 2021-3-4  5:6:7", "2021 -03-04", "+2021-03-04",
                           "2021-03-04T05:06:07", "2021-03", "x2021", "2021--03", "2021-03-04 05:06:07 tail"};
    for (const char* text : texts) {
        int f[6] = {0, 0, 0, 0, 0, 0};
        std::sscanf(text, "%d-%d-%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
        EXPECT_EQ(MakeTime(f[0], f[1], f[2], f[3], f[4], f[5]), StrToTime(text)) << text;
    }
    EXPECT_EQ(0, StrToTime("99999999999-01-01 00:00:00"));
    EXPECT_EQ(MakeTime(2021, 3, 4, 0, 0, 0), StrToTime("2021-03-04 99999999999:00:00"));  // hour clamped, then 0

    const char* numbers[] = {"123", " -45x", "+7", "0", "", "abc", "2147483647", "-2147483648"};
    for (const char* number : numbers) EXPECT_EQ(std::atoi(number), qel::ParseClampedInt(number)) << number;
    EXPECT_EQ(2147483647, qel::ParseClampedInt("99999999999"));
    EXPECT_EQ(-2147483647 - 1, qel::ParseClampedInt("-99999999999999999999999"));
}

TEST(Time, MakeTimeFieldRules) {
    int64_t midnight = MakeTime(2020, 2, 28, 0, 0, 0);
    EXPECT_EQ(1582848000, midnight);
    EXPECT_EQ(midnight, MakeTime(2020, 2, 28, 24, 60, -1));  // out-of-range fields become 0
    EXPECT_EQ(MakeTime(2020, 3, 3, 0, 0, 0), MakeTime(2020, 2, 32, 0, 0, 0));  // 2020 is a leap year
    EXPECT_EQ(MakeTime(2021, 1, 1, 0, 0, 0), MakeTime(2020, 13, 1, 0, 0, 0));
    EXPECT_EQ(0, MakeTime(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(0, MakeTime(3001, 1, 1, 8, 0, 0));
    EXPECT_EQ(32535129600, MakeTime(3000, 12, 31, 0, 0, 0));
}

TEST(Conversion, GbkAndUtf8RoundTrip) {
    const char gbk[] = "ab\xd6\xd0" "cd";
    const char utf8[] = "ab\xe4\xb8\xad" "cd";
    qel::ConvBuffer to_utf8 = qel::GbkToUtf8(gbk);
    EXPECT_EQ(0, to_utf8.status());
    EXPECT_STREQ(utf8, to_utf8.c_str());
    EXPECT_EQ(7, to_utf8.length());
    EXPECT_STREQ(gbk, qel::Utf8ToGbk(utf8).c_str());
    EXPECT_STREQ("", qel::GbkToUtf8("").c_str());
    EXPECT_STREQ("", qel::GbkToUtf8(nullptr).c_str());
    EXPECT_STREQ("x", qel::GbkToUtf8("x\0y").c_str());
}

TEST(Conversion, WhatCannotBeConvertedBecomesTheDefaultCharacter) {
    // One default character per UTF-16 unit: a character beyond the BMP gives two.
    EXPECT_STREQ("a??b", qel::Utf8ToGbk("a\xf0\x9f\x98\x80" "b").c_str());
    EXPECT_STREQ("a?", qel::GbkToUtf8("a\xd6").c_str());  // a lone lead byte
    std::string bad_utf8 = qel::Utf8ToGbk("a\xff" "b").c_str();
    EXPECT_EQ("a?b", bad_utf8);
}

TEST(Conversion, LongTextsUseTheHeap) {
    std::string gbk;
    for (int i = 0; i < 3000; ++i) gbk += "\xd6\xd0";
    qel::ConvBuffer utf8 = qel::GbkToUtf8(gbk.c_str());
    ASSERT_EQ(9000, utf8.length());
    EXPECT_EQ(gbk, qel::Utf8ToGbk(utf8.c_str()).c_str());
}

TEST(ModuleDir, IsTheExecutablesDirectory) { EXPECT_EQ(target::ExecutableDir(), qel::GetModuleDir()); }

TEST(Loader, FileNameSplitting) {
    qel::CQelError& catalogue = qel::CQelError::Instance();
    TakeLogRecords();
    const std::string sep(1, target::kPathSeparator);
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"", "Input the file name is empty."},
        {"noextension", "The file name \"noextension\" is not correct."},
        {sep + "dir" + sep + "single.xml", nullptr},
        {".en-us.xml", "The file name \".en-us.xml\" is not correct."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(catalogue.LoadModErrInfo(c.path));
        std::vector<LogRecord> records = TakeLogRecords();
        ASSERT_EQ(1u, records.size());
        if (c.message != nullptr) {
            EXPECT_EQ(1, records[0].level);
            EXPECT_EQ(c.message, records[0].message);
        }
    }
    // A file without items leaves its module, which refuses a later file of it.
    CatalogueDir dir;
    dir.Write("blocked.en-us.xml", "<QelError Description=\"First\"><Thing/></QelError>");
    dir.MakeSubdir("other");
    dir.WriteModule("other" + sep + "blocked.en-us.xml", "Second", "<Item Code=\"1\" Description=\"x\"/>");
    EXPECT_FALSE(catalogue.LoadModErrInfo(dir.path() + sep + "blocked.en-us.xml"));
    EXPECT_FALSE(catalogue.LoadModErrInfo(dir.path() + sep + "other" + sep + "blocked.en-us.xml"));
    std::vector<LogRecord> records = TakeLogRecords();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("Could not find the \"Item\" of module.", records[0].message);
    EXPECT_EQ("This module(name:blocked, language:en-us) has been there.", records[1].message);
    EXPECT_EQ("First", catalogue.Loaded().at("en-us").at("blocked").description);

    // A single dot in the file name splits at a dot of the directory part.
    std::string dotted = sep + "a.b" + sep + "file.xml";
    EXPECT_FALSE(catalogue.LoadModErrInfo(dotted));  // the file does not exist
    auto language = catalogue.Loaded().find("b" + sep + "file");
    ASSERT_NE(catalogue.Loaded().end(), language);
    EXPECT_EQ(1u, language->second.count("a"));
}

// The Windows search for "*.xml" also matches a name by its short 8.3 form, which Wine
// does not make: the scan's own name check is what keeps such files out.
TEST(Loader, OnlyNamesEndingInXmlAreRead) {
    struct Case {
        const char* name;
        bool read;
    };
    const Case cases[] = {
        {"net.en-us.xml", true},     {"NET.EN-US.XML", true},     {"net.en-us.XmL", true},
        {"net.en-us.xmlbak", false}, {"net.en-us.xml~", false},   {"net.en-us.xm", false},
        {"net.en-us.xml.", false},   {"net.en-us.xml ", false},   {"net.en-us.txml", false},
        {"xml", false},              {".xml", true},              {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read, qel::HasDescriptionFileExtension(c.name));
    }
}

// A file is read up to its first NUL and no further, and refused past the limit,
// whatever size it claims.
TEST(Loader, DescriptionTextsEndAtTheFirstNulAndAtTheLimit) {
    CatalogueDir dir;
    const size_t limit = qel::kMaxDescriptionFileBytes;
    struct Case {
        const char* name;
        std::string content;
        bool read;
        std::string text;  // when read
    };
    const Case cases[] = {
        {"at the limit", std::string(limit, 'a'), true, std::string(limit, 'a')},
        {"one byte past it", std::string(limit + 1, 'a'), false, ""},
        {"a NUL before the limit", std::string("ab\0", 3) + std::string(limit, 'a'), true, "ab"},
        {"a NUL right at it", std::string(limit, 'a') + std::string(1, '\0') + "tail", true, std::string(limit, 'a')},
        {"line ends", "a\r\nb\rc\n\r", true, "a\nb\nc\n\n"},
        {"empty", "", true, ""},
    };
    const std::string path = dir.path() + target::kPathSeparator + "case.en-us.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("case.en-us.xml", c.content);
        std::string text = "left over";
        qel::TextProblem problem = qel::TextProblem::kCannotOpen;
        EXPECT_EQ(c.read, qel::ReadDescriptionText(path, text, &problem));
        EXPECT_EQ(c.read ? qel::TextProblem::kNone : qel::TextProblem::kTooLarge, problem);
        EXPECT_TRUE(text == c.text) << text.size() << " bytes";
    }
    qel::TextProblem problem = qel::TextProblem::kNone;
    std::string text;
    EXPECT_FALSE(qel::ReadDescriptionText(dir.path() + target::kPathSeparator + "absent.en-us.xml", text, &problem));
    EXPECT_EQ(qel::TextProblem::kCannotOpen, problem);
}

// What the loader opens is the file the listing named, or nothing: a FIFO put in a
// file's place after the listing is not waited on (a blocking open would wait for a
// writer for ever), and on Windows a name the path rules read as a device (CON, NUL,
// COM9 with any extension) opens no device when no such file is there.
TEST(Loader, WhatIsNoRegularFileUnderItsNameIsNotRead) {
    CatalogueDir dir;
    struct Case {
        const char* name;
        const char* kind;  // for MakeNoRegularFile; null: nothing made
    };
    const Case cases[] = {{"fifo.en-us.xml", "fifo"},  {"link.en-us.xml", "device link"},
                          {"CON.en-us.xml", nullptr},  {"NUL.en-us.xml", nullptr},
                          {"COM9.en-us.xml", nullptr}, {"absent.en-us.xml", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path() + target::kPathSeparator + c.name;
        if (c.kind != nullptr && !target::MakeNoRegularFile(c.kind, path)) continue;
        std::string text = "left over";
        qel::TextProblem problem = qel::TextProblem::kNone;
        EXPECT_FALSE(qel::ReadDescriptionText(path, text, &problem));
        EXPECT_EQ(qel::TextProblem::kCannotOpen, problem);
        EXPECT_EQ("", text);
    }
}

// A sparse file of 512 MiB whose text ends at once costs its text, not its size.
TEST(Loader, ASparseFileCostsNoMoreThanItsText) {
    CatalogueDir dir;
    const std::string path = dir.path() + target::kPathSeparator + "sparse.en-us.xml";
    const char head[] = "<QelError><Item Code=\"1\" Description=\"one\"/></QelError>";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(head, 1, sizeof head, file);  // with its NUL
    const long size = 512L << 20;
    ASSERT_EQ(0, std::fseek(file, size - 1, SEEK_SET));
    std::fputc('x', file);
    std::fclose(file);

    size_t before = target::PeakMemoryBytes();
    std::string text;
    EXPECT_TRUE(qel::ReadDescriptionText(path, text));
    EXPECT_EQ(std::string(head), text);
    size_t after = target::PeakMemoryBytes();
    if (before == 0) GTEST_SKIP() << "kNoPeakMemory: the platform does not tell the process's peak memory";
    EXPECT_LT(after - before, size_t{64} << 20) << "the peak grew by " << (after - before) << " bytes";
}

}  // namespace

int main(int argc, char** argv) {
    // The calendar tests are exact in UTC.
#if defined(_WIN32)
    _putenv("TZ=UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
