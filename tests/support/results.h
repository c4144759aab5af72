// Tracking results compared by name: a failure reads
// "QELERR_UNKNOWN_BUSINESS_ID (7)" against "QELERR_OK (0)".
#ifndef QELERROR_TESTS_RESULTS_H
#define QELERROR_TESTS_RESULTS_H

#include <string>

#include "qelerror/results.h"

namespace test {

inline std::string ResultName(int code) {
    const qel::ResultInfo* result = qel::FindResult(code);
    return (result != nullptr ? std::string(result->name) : std::string("no result")) + " (" +
           std::to_string(code) + ")";
}

}  // namespace test

#define EXPECT_RESULT(expected, actual) EXPECT_EQ(::test::ResultName(expected), ::test::ResultName(actual))
#define ASSERT_RESULT(expected, actual) ASSERT_EQ(::test::ResultName(expected), ::test::ResultName(actual))

#endif
