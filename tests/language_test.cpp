// The language table, the default language and its choice from the system language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qelerror.h"
#include "support/target.h"

namespace {

TEST(Languages, ChineseDescriptionsOfTheTable) {
    struct Row {
        const char* code;
        const char* gbk;
    };
    const Row rows[] = {
        {"zh-cn", "\xd6\xd0\xce\xc4\xa3\xa8\xbc\xf2\xcc\xe5\xa3\xac\xd6\xd0\xb9\xfa\xa3\xa9"},
        {"zh-tw", "\xd6\xd0\xce\xc4\xa3\xa8\xb7\xb1\xcc\xe5\xa3\xac\xcc\xa8\xcd\xe5\xa3\xa9"},
        {"zh-hk", "\xd6\xd0\xce\xc4\xa3\xa8\xb7\xb1\xcc\xe5\xa3\xac\xcf\xe3\xb8\xdb\xa3\xa9"},
        {"zh-sg", "\xd6\xd0\xce\xc4\xa3\xa8\xd0\xc2\xbc\xd3\xc6\xc2\xa3\xa9"},
        {"zh-mo", "\xd6\xd0\xce\xc4\xa3\xa8\xb0\xc4\xc3\xc5\xa3\xa9"},
        {"en-us", "\xd3\xa2\xd3\xef\xa3\xa8\xc3\xc0\xb9\xfa\xa3\xa9"},
        {"en-gb", "\xd3\xa2\xd3\xef\xa3\xa8\xd3\xa2\xb9\xfa\xa3\xa9"},
        {"en-ca", "\xd3\xa2\xd3\xef\xa3\xa8\xbc\xd3\xc4\xc3\xb4\xf3\xa3\xa9"},
        {"en-au", "\xd3\xa2\xd3\xef\xa3\xa8\xb0\xc4\xb4\xf3\xc0\xfb\xd1\xc7\xa3\xa9"},
        {"en-ie", "\xd3\xa2\xd3\xef\xa3\xa8\xb0\xae\xb6\xfb\xc0\xbc\xa3\xa9"},
    };
    for (const Row& row : rows) EXPECT_STREQ(row.gbk, QelErr_GetChineseDescOfLang(row.code)) << row.code;
}

TEST(Languages, CodesOutsideTheTableComeBackAsTheCallersPointer) {
    for (const char* code : {"ZH-CN", "zh_cn", "", "unknown", "en-us "}) {
        EXPECT_EQ(code, QelErr_GetChineseDescOfLang(code)) << code;
    }
    const char* empty = QelErr_GetChineseDescOfLang(nullptr);
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("", empty);
}

TEST(Languages, TableAndDefaultLanguageHoldInEveryState) {
    const char* before = QelErr_GetDefaultLanguage();
    ASSERT_NE(nullptr, before);
    std::string code = before;
    EXPECT_FALSE(code.empty());
    QelErr_Init();
    QelErr_Uninit();
    EXPECT_EQ(code, QelErr_GetDefaultLanguage());
    EXPECT_EQ(before, QelErr_GetDefaultLanguage());
    // The table is fixed data and survives the release.
    EXPECT_STRNE("zh-cn", QelErr_GetChineseDescOfLang("zh-cn"));
}

// Run with a system language set by the test's environment: the default language
// and whether the built-in module has a row for the user's own language.
TEST(SystemLanguage, DefaultLanguageFollowsTheSystem) {
    const char* expected = std::getenv("QELERR_TEST_EXPECT_DEFAULT");
    if (expected == nullptr) GTEST_SKIP() << "runs only from the system-language table of the build";
    const char* locale = std::getenv("LANG");
    if (target::RunningUnderWine() && locale != nullptr && std::string(locale).compare(0, 5, "zh_MO") == 0) {
        GTEST_SKIP() << "Wine has no language identifier for zh_MO and reports 0x0409";
    }
    EXPECT_STREQ(expected, QelErr_GetDefaultLanguage());

    bool expect_unknown = std::string(std::getenv("QELERR_TEST_EXPECT_UNKNOWN")) == "1";
    QelErr_Init();
    int size = 0;
    int count = QelErr_GetModuleList("unknown", nullptr, &size);
    EXPECT_EQ(expect_unknown ? 1 : 0, count);
    if (expect_unknown) {
        // The user's own texts answer first there.
        EXPECT_STRNE("", QelErr_GetErrorMessage("system", 2));
        EXPECT_STREQ(QelErr_GetErrorMessageEx("unknown", "system", 2), QelErr_GetErrorMessage("system", 2));
    }
    QelErr_Uninit();
}

}  // namespace
