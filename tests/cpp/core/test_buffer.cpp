/*
 * Unit tests for FloatBuffer and ComplexBuffer. They cover how reset reuses, grows or frees
 * storage, how release and a failing reset leave the buffer empty, and how append, assign, fill,
 * multiply, interpolate and copy_of treat len against capacity. Each test builds its own buffers,
 * so none depends on another.
 */
#include <gtest/gtest.h>

#include <new>

#include "core/buffer.h"

TEST(Buffer, ResetToSameCapacityKeepsStorageAndValues) {
    FloatBuffer b;
    b.reset(4);
    float* storage = b.data;
    const float v[3] = {1, 2, 3};
    b.append(v, 3);
    // With the same capacity, reset keeps the block and only clears len, so the 2 written earlier
    // is still readable at data[1].
    b.reset(4);
    EXPECT_EQ(b.data, storage);
    EXPECT_EQ(b.len, 0);
    EXPECT_EQ(b.data[1], 2.0f);
}

TEST(Buffer, ResetToZeroOnEmptyAllocatesNothing) {
    FloatBuffer b;
    b.reset(0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
}

TEST(Buffer, ComplexResetZeroFills) {
    ComplexBuffer c;
    c.reset(3);
    c.data[1] = {5.0f, 6.0f};
    // Growing from 3 to 7 must zero every element, including the 5+6i written at index 1 before
    // the reset.
    c.reset(7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c.data[i], std::complex<float>(0.0f, 0.0f));
}

TEST(Buffer, ReleaseTwiceIsHarmless) {
    FloatBuffer b;
    b.release();
    b.reset(5);
    b.release();
    b.release();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.len, 0);
}

TEST(Buffer, NegativeResetThrowsAndLeavesEmpty) {
    FloatBuffer b;
    b.reset(4);
    // A negative capacity throws from the allocation, and the buffer must come out with no storage
    // rather than keeping its old four floats.
    EXPECT_THROW(b.reset(-1), std::bad_array_new_length);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.len, 0);
}

TEST(Buffer, AppendAssignFillMultiply) {
    FloatBuffer a, b;
    a.reset(4);
    b.reset(6);
    const float va[3] = {1, 2, 3};
    const float vb[5] = {2, 3, 4, 5, 6};
    a.append(va, 3);
    b.append(vb, 5);
    // Trace: a holds 1, 2, 3 and b holds 2 to 6, so a becomes 2, 6, 12 and b's last two values are
    // ignored.
    a.multiply(b);  // only a's three elements
    EXPECT_EQ(a.len, 3);
    EXPECT_EQ(a.data[0], 2.0f);
    EXPECT_EQ(a.data[2], 12.0f);
    // Appending zero values leaves len unchanged.
    a.append(va, 0);
    EXPECT_EQ(a.len, 3);
    FloatBuffer c;
    c.reset(6);
    c.assign(a);
    EXPECT_EQ(c.len, 3);
    EXPECT_EQ(c.data[1], 6.0f);
    // append returns the buffer, so fill runs on the grown c: 3 + 3 = 6 elements, all set to 7.
    c.append(a).fill(7.0f);
    EXPECT_EQ(c.len, 6);
    for (int i = 0; i < c.len; ++i) EXPECT_EQ(c.data[i], 7.0f);
}

TEST(Buffer, Interpolate) {
    FloatBuffer b;
    b.reset(4);
    const float v[4] = {0, 10, 20, 30};
    b.append(v, 4);
    struct Case { float pos, expected; };
    // Trace for 1.25: a quarter of the way from 10 to 20 gives 12.5. Positions below 0 or past the
    // last index 3 hold the end values, 0 and 30.
    for (const Case c : {Case{1.25f, 12.5f}, Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{3.0f, 30.0f},
                         Case{7.0f, 30.0f}, Case{2.5f, 25.0f}}) {
        EXPECT_FLOAT_EQ(b.interpolate(c.pos), c.expected) << "pos " << c.pos;
    }
}

TEST(Buffer, CopyOfSizesToTheSource) {
    FloatBuffer source, target;
    source.reset(3);
    const float v[3] = {4, 5, 6};
    source.append(v, 3);
    target.reset(8);
    // copy_of sizes the target to the source, here shrinking its capacity from 8 to 3.
    target.copy_of(source);
    EXPECT_EQ(target.capacity, 3);
    EXPECT_EQ(target.len, 3);
    EXPECT_EQ(target.data[2], 6.0f);
}
