/*
 * Checks that NewArray answers impossible counts with null, gives a non-null result for zero
 * elements and clears memory on request.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "NewArray.h"

using namespace stitch;

namespace {

TEST(NewArray, RefusesCountsNoArrayCanHave) {
    EXPECT_EQ(NewArray<uint8_t>(-1), nullptr);
    EXPECT_EQ(NewArray<double>(INT64_MAX), nullptr);
    // Even with one-byte elements, a count just above 2^40 is refused.
    EXPECT_EQ(NewArray<uint8_t>((int64_t{1} << 40) + 1), nullptr);
}

TEST(NewArray, AnEmptyArrayIsStillSomethingToFree) {
    EXPECT_NE(NewArray<int64_t>(0), nullptr);
}

TEST(NewArray, ZeroedArraysHoldZeros) {
    const auto values = NewArray<int32_t>(1000, kZeroed);
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(values[static_cast<size_t>(i)], 0) << i;
}

}  // namespace
