/*
 * Checks the array helpers, which hand out arrays in an owning holder that frees them. The filled
 * variants must set every element, a zero count must still give a non-null holder, and a count
 * that cannot be allocated must throw std::bad_alloc instead of returning null. Deleting goes
 * through the caller's own holder and leaves it null.
 */
#include "foundation/ArrayHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

TEST(ArrayHelpers, FilledArraysHoldTheirValue) {
    auto ints = NewIntArrayFilled(5, -7);
    auto bytes = NewFilledByteArray(32768, 0xFF);
    auto doubles = NewDoubleArrayFilled(3, 0.25);
    auto floats = NewFloatArrayFilled(4, -1.5f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ints[i], -7);
    for (int i = 0; i < 32768; ++i)
        ASSERT_EQ(bytes[i], 0xFF);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doubles[i], 0.25);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(floats[i], -1.5f);
}

TEST(ArrayHelpers, UninitialisedArraysAreUsableAndZeroCountIsAllowed) {
    auto ints = NewIntArray(10);
    ints[9] = 3;
    EXPECT_EQ(ints[9], 3);
    EXPECT_NE(NewDoubleArray(0), nullptr);
    EXPECT_NE(NewFloatArray(1), nullptr);
    EXPECT_NE(NewShortArray(2), nullptr);
}

TEST(ArrayHelpers, ImpossibleSizesThrowBadAlloc) {
    // A count times its element size can pass 64 bits: INT64_MAX four-byte ints wrap to 2^64 - 4
    // bytes.
    EXPECT_THROW(NewIntArray(-1), std::bad_alloc);
    EXPECT_THROW(NewIntArrayFilled(INT64_MAX, 0), std::bad_alloc);
    EXPECT_THROW(NewDoubleArray(INT64_MAX / 4), std::bad_alloc);
    EXPECT_THROW(NewDoubleArrayFilled(-5, 1.0), std::bad_alloc);
    EXPECT_THROW(NewFloatArray(INT64_MIN), std::bad_alloc);
    EXPECT_THROW(NewFloatArrayFilled(INT64_MAX / 2, 0.0f), std::bad_alloc);
    EXPECT_THROW(NewFilledByteArray(-1, 0), std::bad_alloc);
    // INT64_MAX / 2 + 1 is 2^62, so two-byte shorts need 2^63 bytes, one more than INT64_MAX.
    EXPECT_THROW(NewShortArray(INT64_MAX / 2 + 1), std::bad_alloc);
}

TEST(ArrayHelpers, DeleteLeavesTheHolderEmpty) {
    auto d = NewDoubleArray(8);
    DeleteDoubleArray(d);
    EXPECT_EQ(d, nullptr);
    DeleteDoubleArray(d); // an empty holder is allowed
    auto i = NewIntArray(8);
    DeleteIntArray(i);
    EXPECT_EQ(i, nullptr);
    std::unique_ptr<int[]> none;
    DeleteIntArray(none);
    EXPECT_EQ(none, nullptr);
    auto f = NewFloatArray(2);
    DeleteFloatArray(f);
    EXPECT_EQ(f, nullptr);
}
