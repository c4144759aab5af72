// The callers' encoding a host gets from the locale it set (Linux): the codeset of its
// LC_CTYPE at the first tracking call that converts, GBK when it set none; the
// environment setting wins. Windows callers speak GBK whatever the locale. One case per
// process (tests/CMakeLists.txt): QELERR_TEST_LOCALE is the locale the host sets
// ("none": it calls no setlocale), QELERR_TEST_EXPECT the encoding it then speaks.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qelerror.h"
#include "qelerror.hpp"
#include "support/results.h"

namespace {

// "中" (or, for Latin codesets, "é") in each encoding, and in UTF-8.
struct Sample {
    const char* encoding;
    const char* caller;
    const char* utf8;
};
const Sample kSamples[] = {{"GBK", "\xd6\xd0", "\xe4\xb8\xad"},
                           {"UTF-8", "\xe4\xb8\xad", "\xe4\xb8\xad"},
                           {"ISO-8859-1", "caf\xe9", "caf\xc3\xa9"},
                           {"EUC-JP", "\xc3\xe6", "\xe4\xb8\xad"}};

const Sample& SampleOf(const std::string& encoding) {
    for (const Sample& sample : kSamples) {
        if (encoding == sample.encoding) return sample;
    }
    ADD_FAILURE() << "no sample for " << encoding;
    return kSamples[0];
}

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Records the sample of `encoding` and tells whether the document holds it as that
// encoding's text, and the stack gives it back as it came.
void ExpectReadAs(const std::string& encoding) {
    const Sample& sample = SampleOf(encoding);
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("LOCALE"));
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(sample.caller, 1, "%s", sample.caller));
    std::string report = GetComponentErrorXml();
    EXPECT_NE(std::string::npos, report.find(std::string("ComName=\"") + sample.utf8 + "\"")) << report;
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_STREQ(sample.caller, stack.entries[0].error_msg);
    QelErr_ClearComponentError();
}

TEST(CallerLocale, TextsAreInTheCodesetOfTheLocaleTheHostSet) {
    std::string locale = Setting("QELERR_TEST_LOCALE");
    std::string expected = Setting("QELERR_TEST_EXPECT");
    ASSERT_FALSE(expected.empty()) << "run by ctest, one case per process";
    bool set = locale == "none" || std::setlocale(LC_ALL, locale.c_str()) != nullptr;
#if defined(_WIN32)
    // No locale rule: GBK, whatever the locale (the C run time knows few of these names).
    expected = "GBK";
    static_cast<void>(set);
#else
    if (!set) GTEST_SKIP() << "kLocaleMissing: the locale " << locale << " is not installed here";
#endif
    ExpectReadAs(expected);
}

// A locale set after the first conversion changes nothing; the host's call does.
TEST(CallerLocale, TheLocaleIsReadAtTheFirstConversionAndTheCallWins) {
    ExpectReadAs("GBK");
#if !defined(_WIN32)
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "kLocaleMissing: no C.UTF-8";
#endif
    ExpectReadAs("GBK");
    ASSERT_RESULT(QELERR_OK, QelErr_SetCallerEncoding("UTF-8"));
    ExpectReadAs("UTF-8");
    ASSERT_RESULT(QELERR_OK, QelErr_SetCallerEncoding(nullptr));
    ExpectReadAs("GBK");
    std::setlocale(LC_ALL, "C");
}

}  // namespace
