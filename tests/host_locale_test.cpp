// A host that sets a global C++ locale with digit grouping and a C locale with a
// comma for the decimal point: the library's records and documents keep plain decimal.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>

#include "qelerror.h"
#include "support/log_capture.h"
#include "support/results.h"

namespace {

struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_decimal_point() const override { return ','; }
};

class HostLocale : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
        // Where the platform has it; the C++ locale above is the part every platform has.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        TakeLogRecords();
    }
    void TearDown() override {
        std::locale::global(previous);
        std::setlocale(LC_ALL, "C");
        QelErr_ClearComponentError();
    }
    std::locale previous;
};

TEST_F(HostLocale, RecordsAndDocumentsKeepPlainDecimal) {
    std::string id = CreateBusinessID();
    ASSERT_RESULT(QELERR_OK, QelErr_SetBusinessID(id.c_str()));
    _COMERRSTACK_ stack;
    std::memset(&stack, 0, sizeof stack);
    stack.count = 1;
    std::strcpy(stack.entries[0].business_id, id.c_str());
    std::strcpy(stack.entries[0].com_name, "A");
    stack.entries[0].timestamp = 1700000000;
    stack.entries[0].error_code = 1234567;
    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentErrorStack(&stack));
    std::vector<LogRecord> records = TakeLogRecordsOf("CQelComErr::SetComponentErrorStack");
    ASSERT_EQ(1u, records.size());
    EXPECT_NE(std::string::npos, records[0].message.find("timestamp:1700000000, error_code:1234567,"))
        << records[0].message;

    ASSERT_RESULT(QELERR_OK, QelErr_SetComponentError("B", -1234567, "text"));
    std::string text = GetComponentErrorXml();
    EXPECT_NE(std::string::npos, text.find("ErrCode=\"-1234567\"")) << text;
    ASSERT_RESULT(QELERR_OK, QelErr_GetComponentErrorStack(&stack));
    EXPECT_EQ(1700000000, stack.entries[1].timestamp);
    EXPECT_EQ(-1234567, stack.entries[0].error_code);
}

}  // namespace
