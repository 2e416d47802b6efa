// Comparing codes in tests so that a failure says which codes in words:
//   EXPECT_CODE(rc, kNetTimeout) fails with "rc is kNetBadArgument (0x90080004), expected
//   kNetTimeout (0x90080127)". Elsewhere in failure output, code_text(rc).text gives the words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "codes/code_names.h"

// EXPECT_CODE's predicate: success when the codes are equal, else a failure naming both.
inline ::testing::AssertionResult codes_equal(const char* actual_expression,
                                              const char* /*expected_expression*/, uint32_t actual,
                                              uint32_t expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual_expression << " is " << code_text(actual).text
                                         << ", expected " << code_text(expected).text;
}

#define EXPECT_CODE(actual, expected) EXPECT_PRED_FORMAT2(codes_equal, actual, expected)
#define ASSERT_CODE(actual, expected) ASSERT_PRED_FORMAT2(codes_equal, actual, expected)
