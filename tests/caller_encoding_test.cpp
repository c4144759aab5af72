// QELERROR_CALLER_ENCODING=UTF-8: on Linux the texts of tracking calls are UTF-8 as
// they stand (cut at character boundaries); on Windows the setting is not read and
// callers speak GBK. The setting is made before the library's first tracking call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qelerror.h"
#include "support/results.h"
#include "support/target.h"

namespace {

const bool kSettingMade = [] {
    target::SetEnvironment("QELERROR_CALLER_ENCODING", "UTF-8");
    return true;
}();

#if defined(_WIN32)
constexpr bool kUtf8Callers = false;
#else
constexpr bool kUtf8Callers = true;
#endif

std::string Report() { return GetComponentErrorXml(); }

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class CallerEncoding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSettingMade);
        ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID("ENCODING"));
    }
    void TearDown() override { QelErr_ClearComponentError(); }
};

TEST_F(CallerEncoding, RecordedTextsAreTheCallersEncoding) {
    // "组件" / "磁盘已满" in the caller's encoding; the document holds UTF-8 either way.
    const std::string name = kUtf8Callers ? "\xe7\xbb\x84\xe4\xbb\xb6" : "\xd7\xe9\xbc\xfe";
    const std::string text = kUtf8Callers ? "\xe7\xa3\x81\xe7\x9b\x98\xe5\xb7\xb2\xe6\xbb\xa1" : "\xb4\xc5\xc5\xcc\xd2\xd1\xc2\xfa";
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(name.c_str(), 1, "%s", text.c_str()));
    std::string report = Report();
    EXPECT_NE(std::string::npos, report.find("ComName=\"\xe7\xbb\x84\xe4\xbb\xb6\"")) << report;
    EXPECT_NE(std::string::npos, report.find(">\xe7\xa3\x81\xe7\x9b\x98\xe5\xb7\xb2\xe6\xbb\xa1</ErrInfo>")) << report;

    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(name, stack.entries[0].com_name);
    EXPECT_EQ(text, stack.entries[0].error_msg);
}

TEST_F(CallerEncoding, Utf8TextsAreCutAtCharacterBoundariesAndKeptValid) {
    if (!kUtf8Callers) GTEST_SKIP() << "callers speak GBK on Windows";
    const std::string zhong = "\xe4\xb8\xad";  // 中, three bytes
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError(Repeat(zhong, 11).c_str(), 1, "a%s", Repeat(zhong, 100).c_str()));
    _COMERRSTACK_ stack;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(Repeat(zhong, 10), stack.entries[0].com_name);            // 30 of 31 bytes
    EXPECT_EQ("a" + Repeat(zhong, 84), stack.entries[0].error_msg);     // 253 of 255 bytes

    // A byte that is not UTF-8 is stored as U+FFFD, so that the report stays readable.
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("bad", 2, "x\xffy"));
    EXPECT_NE(std::string::npos, Report().find(">x\xef\xbf\xbdy</ErrInfo>")) << Report();

    // A stack's fields go in as they are.
    std::memset(&stack, 0, sizeof stack);
    stack.count = 1;
    std::strcpy(stack.entries[0].business_id, "ENCODING");
    std::strcpy(stack.entries[0].com_name, "\xe7\xbb\x84\xe4\xbb\xb6");
    std::strcpy(stack.entries[0].error_msg, zhong.c_str());
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&stack));
    EXPECT_NE(std::string::npos, Report().find("ComName=\"\xe7\xbb\x84\xe4\xbb\xb6\" ErrCode=\"0\"")) << Report();
}

}  // namespace
