// The recording's expansion against the platform's formatter (glibc's vsnprintf,
// msvcrt's _vsnprintf_s with _TRUNCATE): the same C string in the 1024-byte buffer for
// every case, written without the platform's formatter exactly for the forms it knows.
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <random>
#include <string>

#include "support/format_cases.h"
#include "support/platform.h"

namespace {

using format_cases::ExpandBothList;
using format_cases::Expansions;

constexpr size_t kRecording = 1024;

enum class Way { kPlain, kPlatform };

bool HasHighByte(const char* format) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
}

// One row: both expansions the same, and the way it took. A format byte of 0x80 or more
// goes the platform's way where its formatter pairs lead bytes.
void Row(int line, Way way, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Expansions both = ExpandBothList(kRecording, format, args);
    va_end(args);
    if (way == Way::kPlain && HasHighByte(format) && qel::platform::FormatPairsLeadBytes()) way = Way::kPlatform;
    EXPECT_EQ(both.platform, both.ours) << "row at line " << line;
    EXPECT_EQ(way == Way::kPlain, both.plain) << "row at line " << line;
    EXPECT_TRUE(both.guarded) << "row at line " << line;
}

#define PLAIN(...) Row(__LINE__, Way::kPlain, __VA_ARGS__)
#define PLATFORM(...) Row(__LINE__, Way::kPlatform, __VA_ARGS__)

// `n` bytes of literal text, then `tail`: a format whose text meets the cut at 1023.
std::string Padded(size_t n, const char* tail) { return std::string(n, 'a') + tail; }

void TheTable() {
    const char* kNull = nullptr;
    PLAIN("");
    PLAIN("disk full");
    PLAIN("\x01\x7F\x80\xC3\xA9\xD6\xD0\xFF");
    PLAIN("%%");
    PLAIN("100%% of %d%%", 7);
    PLAIN("error %d", 42);
    PLAIN("%d|%d|%d|%d|%i|%i", INT_MIN, INT_MAX, 0, -1, INT_MIN, 10);
    PLAIN("%u|%u|%u|%u", 0u, UINT_MAX, 0xDEADBEEFu, 10u);
    PLAIN("%x|%x|%X|%X|%x", 0u, UINT_MAX, 0xDEADBEEFu, 0xABCDEFu, 16u);
    PLAIN("%ld|%ld|%ld|%li|%lu|%lu|%lx|%lX", LONG_MIN, LONG_MAX, 0L, -1L, 0UL, ULONG_MAX, ULONG_MAX, 0xDEADBEEFUL);
    PLAIN("[%s][%s][%s]", "", "h\xC3\xA9llo", "\xD6\xD0\xCE\xC4\x80\xFF");
    PLAIN("%s", "100%d");  // a "%" in a value is text
    PLAIN("%c%c%c|%c", 'a', 0xE9, 'a' + 256, -1);
    PLAIN("a%cb", 0);  // the text ends at the 0, as the platform's does
    PLAIN("open %s failed: %s (%d)", "/var/lib/x", "No such file", 2);
    PLAIN("%d%s%u%x%c%%%X%s", -5, "mid", 5u, 255u, 'z', 0xBEEFu, "");

    // Every other form goes to the platform's formatter with the values unread, after
    // values the expansion has read itself.
    PLATFORM("%d %5d", 1, 2);
    PLATFORM("%d %-5d|%+d|% d|%05d|%.3d|%#x|%#o", 1, 2, 3, 4, 5, 6, 7u, 8u);
    PLATFORM("%s %.2s|%8s|%-8s", "a", "abc", "b", "c");
    PLATFORM("%d %*d|%.*s", 1, 4, 2, 2, "abc");
    PLATFORM("%d %lld|%llu|%llx", 1, LLONG_MIN, ULLONG_MAX, 0x123456789ABCDEFull);
    PLATFORM("%d %hd|%hhd|%hu", 1, 70000, 300, 70000);
    PLATFORM("%d %zu", 1, static_cast<size_t>(12345));
    PLATFORM("%d %o", 1, 8u);
    PLATFORM("%d %p", 1, static_cast<const void*>(&kNull));
    PLATFORM("%d %f|%g|%e|%.2f", 1, 1.5, 0.0001, -2.5e10, 3.14159);
    PLATFORM("%d %lc", 1, static_cast<int>('w'));
    PLATFORM("x%sy", kNull);
    PLATFORM("%d %s %d", 1, kNull, 3);
    PLATFORM("%d %l", 1);
    PLATFORM("%d %lf", 1, 2.5);

    // The cut: a text of 1023 bytes is written whole, one byte more goes to the
    // platform's formatter, which cuts it; the byte straddling the cut is literal text,
    // a %s, a number, "%%" or a %c.
    PLAIN(Padded(1023, "").c_str());
    PLATFORM(Padded(1024, "").c_str());
    PLATFORM(Padded(5000, "").c_str());
    PLAIN(Padded(1021, "%d").c_str(), 42);
    PLATFORM(Padded(1022, "%d").c_str(), 42);
    PLATFORM(Padded(1018, "%d").c_str(), INT_MIN);
    PLAIN(Padded(1020, "%s").c_str(), "abc");
    PLATFORM(Padded(1020, "%s").c_str(), "abcd");
    PLATFORM(Padded(10, "%s").c_str(), std::string(2000, 's').c_str());
    PLAIN("%s", std::string(1023, 's').c_str());
    PLATFORM("%s", std::string(1024, 's').c_str());
    PLAIN(Padded(1022, "%%").c_str());
    PLATFORM(Padded(1023, "%%").c_str());
    PLAIN(Padded(1022, "%c").c_str(), 'c');
    PLATFORM(Padded(1023, "%c").c_str(), 'c');
    PLATFORM(Padded(1022, "%cx").c_str(), 'c');
    PLATFORM(Padded(1100, "%d").c_str(), 1);
    PLATFORM(Padded(1100, "%5d").c_str(), 1);
}

TEST(RecordFormat, SameTextAsThePlatformsFormatter) { TheTable(); }

// The platform's formatter reads no locale for these forms; the expansion reads none.
// A double-byte code page is among them: its lead bytes in the format then go the
// platform's way where its formatter pairs them.
TEST(RecordFormat, SameTextUnderHostLocales) {
    static const char* const kLocales[] = {"de_DE.UTF-8", "zh_CN.GBK", "ja_JP.EUC-JP", "tr_TR.UTF-8", "ar_SA.UTF-8",
                                           "German_Germany.1252", "Chinese_China.936", "Japanese_Japan.932"};
    int set = 0;
    for (const char* name : kLocales) {
        if (std::setlocale(LC_ALL, name) == nullptr) continue;
        ++set;
        SCOPED_TRACE(name);
        TheTable();
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_GE(set, 2) << "too few of the locales are installed";
}

// Formats mixing both ways, from a fixed seed: the same text each time, and enough of
// each way and of cut texts that both are tried.
TEST(RecordFormat, GeneratedFormatsGiveTheSameText) {
    std::mt19937 random(20270104);
    auto next = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
    static const size_t kSizes[] = {kRecording, kRecording, kRecording, kRecording, kRecording, 1, 17, 300};
    std::string format;
    format_cases::Values values;
    int plain = 0, cut = 0;
    constexpr int kCases = 4000;
    for (int i = 0; i < kCases; ++i) {
        format_cases::Generate(next, format, values);
        size_t size = kSizes[next(sizeof kSizes / sizeof kSizes[0])];
        Expansions both = format_cases::ExpandBoth(size, format, values);
        ASSERT_EQ(both.platform, both.ours) << "case " << i << ", size " << size << ", format \"" << format << "\"";
        ASSERT_TRUE(both.guarded) << "case " << i;
        plain += both.plain ? 1 : 0;
        cut += both.platform.size() == size - 1 ? 1 : 0;
    }
    EXPECT_GT(plain, kCases / 5);
    EXPECT_LT(plain, kCases * 4 / 5);
    EXPECT_GT(cut, kCases / 10);
}

}  // namespace
