// The language table, the default language and its choice from the system language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qelerror.h"
#include "support/target.h"

namespace {

TEST(Languages, ChineseDescriptionsOfTheTable) {
    // The descriptions as a reader sees them; the library hands them out in GBK.
    struct Row {
        const char* code;
        const char* utf8;
    };
    const Row rows[] = {
        {"zh-cn", "中文（简体，中国）"},
        {"zh-tw", "中文（繁体，台湾）"},
        {"zh-hk", "中文（繁体，香港）"},
        {"zh-sg", "中文（新加坡）"},
        {"zh-mo", "中文（澳门）"},
        {"en-us", "英语（美国）"},
        {"en-gb", "英语（英国）"},
        {"en-ca", "英语（加拿大）"},
        {"en-au", "英语（澳大利亚）"},
        {"en-ie", "英语（爱尔兰）"},
    };
    for (const Row& row : rows) EXPECT_EQ(target::Utf8ToGbk(row.utf8), QelErr_GetChineseDescOfLang(row.code)) << row.code;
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
    if (!expect_unknown) return;

    // Those texts are the ones of the locale the start found: a host that changes its
    // locale later (here LANG) changes none of them, even where no lookup asked before.
    const std::string start_locale = locale != nullptr ? locale : "";
    const std::string start_text = target::SystemMessage(2, 0x0400);
    ASSERT_FALSE(start_text.empty());
    QelErr_Init();
    target::SetEnvironment("LANG", start_locale.compare(0, 2, "ja") == 0 ? "de_DE.UTF-8" : "ja_JP.UTF-8");
    EXPECT_EQ(start_text, QelErr_GetErrorMessageEx("unknown", "system", 2));
    EXPECT_EQ(start_text, QelErr_GetErrorMessage("system", 2));
    target::SetEnvironment("LANG", start_locale.c_str());
    QelErr_Uninit();
}

}  // namespace
