/*
 * Tests FloatRing and IntRing, fixed-capacity circular buffers governed by read_pos, write_pos and
 * count. write, push and write_zeros add at write_pos and wrap at the end of the storage. drop and
 * pop advance read_pos, trim shortens from the write end, and at(i) reads the i-th element counted
 * from read_pos. The tests check both the logical contents and the raw storage order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/ring.h"

namespace {

std::vector<float> contents(const FloatRing& r) {
    std::vector<float> v;
    // Reads in logical order from the oldest element, wherever the storage wraps.
    for (int i = 0; i < r.count; ++i) v.push_back(r.at(i));
    return v;
}

void write(FloatRing& r, std::vector<float> v) { r.write(v.data(), static_cast<int32_t>(v.size())); }

// The ring 3, 4, 5, 6 with read_pos 2, write_pos 2 (stored 5, 6, 3, 4).
void make_wrapped(FloatRing& r) {
    r.reset(4);
    write(r, {1, 2, 3});
    r.drop(2);
    // After drop 2 only 3 is left, at slot 2; 4 lands in slot 3, then 5 and 6 wrap to slots 0 and
    // 1.
    write(r, {4, 5, 6});
}

}  // namespace

TEST(Ring, WriteDropWriteWraps) {
    FloatRing r;
    make_wrapped(r);
    EXPECT_EQ(contents(r), (std::vector<float>{3, 4, 5, 6}));
    EXPECT_EQ(r.read_pos, 2);
    EXPECT_EQ(r.write_pos, 2);
    EXPECT_EQ(r.at(1), 4.0f);
    EXPECT_EQ(std::vector<float>(r.data, r.data + 4), (std::vector<float>{5, 6, 3, 4}));
}

TEST(Ring, WriteEndingAtStorageEndWrapsWritePos) {
    FloatRing r;
    r.reset(4);
    write(r, {1, 2});
    r.drop(1);
    // 3 and 4 fill slots 2 and 3, ending exactly at the storage end, so write_pos becomes 0 rather
    // than 4.
    write(r, {3, 4});
    EXPECT_EQ(r.write_pos, 0);
    r.push(9);
    EXPECT_EQ(r.data[0], 9.0f);
    EXPECT_EQ(contents(r), (std::vector<float>{2, 3, 4, 9}));
}

TEST(Ring, ResetSameCapacityKeepsStorage) {
    FloatRing r;
    make_wrapped(r);
    float* storage = r.data;
    // With the same capacity the storage is kept, but the ring is emptied and both positions
    // return to 0.
    r.reset(4);
    EXPECT_EQ(r.data, storage);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.read_pos, 0);
    EXPECT_EQ(r.write_pos, 0);
    FloatRing empty;
    empty.reset(0);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(Ring, Drop) {
    struct Case { int n; std::vector<float> expected; int read_pos, write_pos; };
    // drop(1) moves read_pos from 2 to 3. Dropping everything, or more than count, empties the
    // ring and resets both positions to 0.
    for (const Case& c : {Case{0, {3, 4, 5, 6}, 2, 2}, Case{1, {4, 5, 6}, 3, 2}, Case{4, {}, 0, 0},
                          Case{9, {}, 0, 0}}) {
        FloatRing r;
        make_wrapped(r);
        r.drop(c.n);
        EXPECT_EQ(contents(r), c.expected) << "drop " << c.n;
        EXPECT_EQ(r.read_pos, c.read_pos) << "drop " << c.n;
        EXPECT_EQ(r.write_pos, c.write_pos) << "drop " << c.n;
    }
}

TEST(Ring, Trim) {
    struct Case { int m; std::vector<float> expected; int write_pos; };
    // trim(m) keeps the m oldest elements. For m = 2 the last kept element is in slot 3, so
    // write_pos wraps to 0; for m = 3 it is in slot 0, so write_pos is 1. An m of 0 or below
    // empties the ring, and an m at or above count changes nothing.
    for (const Case& c : {Case{0, {}, 0}, Case{-3, {}, 0}, Case{2, {3, 4}, 0}, Case{3, {3, 4, 5}, 1},
                          Case{4, {3, 4, 5, 6}, 2}, Case{10, {3, 4, 5, 6}, 2}}) {
        FloatRing r;
        make_wrapped(r);
        r.trim(c.m);
        EXPECT_EQ(contents(r), c.expected) << "trim " << c.m;
        EXPECT_EQ(r.write_pos, c.write_pos) << "trim " << c.m;
    }
}

TEST(Ring, RingToRingWriteAcrossBothWraps) {
    FloatRing src;
    make_wrapped(src);  // 3, 4, 5, 6 stored wrapped
    FloatRing dst;
    dst.reset(5);
    write(dst, {7, 8, 9});
    dst.drop(2);  // holds 9 at data[2]; write_pos 3
    // The source wraps after its first element, the destination after its second.
    dst.write(src, 1, 3);
    // Source element 1 (4, in slot 3) and the next two (5 and 6, from slots 0 and 1) go to
    // destination slots 3, 4 and 0; slot 1 keeps its old 8.
    EXPECT_EQ(contents(dst), (std::vector<float>{9, 4, 5, 6}));
    EXPECT_EQ(std::vector<float>(dst.data, dst.data + 2), (std::vector<float>{6, 8}));
    EXPECT_EQ(dst.write_pos, 1);
    // The source is only read, not consumed.
    EXPECT_EQ(contents(src), (std::vector<float>{3, 4, 5, 6}));
    // One zero fills slot 1, which makes the ring full with write_pos back at read_pos.
    dst.write_zeros(1);
    EXPECT_EQ(contents(dst), (std::vector<float>{9, 4, 5, 6, 0}));
    EXPECT_EQ(dst.write_pos, dst.read_pos);
    // Zeros that wrap: two at the end of the storage, one at its start.
    FloatRing z;
    z.reset(4);
    write(z, {1, 2, 3});
    z.drop(3);  // empty: positions back to 0
    write(z, {1, 2});
    z.drop(1);
    // After drop 1, read_pos is 1 and write_pos is 2, so the three zeros go to slots 2, 3 and 0.
    z.write_zeros(3);
    EXPECT_EQ(contents(z), (std::vector<float>{2, 0, 0, 0}));
    EXPECT_EQ(z.write_pos, 1);
}

TEST(Ring, CopyToAndPop) {
    FloatRing r;
    make_wrapped(r);
    FloatBuffer out;
    out.reset(4);
    // copy_to writes the contents into the buffer in logical order and sets its len.
    r.copy_to(out);
    EXPECT_EQ(std::vector<float>(out.data, out.data + out.len), (std::vector<float>{3, 4, 5, 6}));
    r.pop();
    r.pop();
    // Two pops from read_pos 2 pass slot 3 and wrap to 0.
    EXPECT_EQ(r.read_pos, 0);
    EXPECT_EQ(contents(r), (std::vector<float>{5, 6}));
}

TEST(Ring, IntRingPushPop) {
    IntRing r;
    r.reset(2);
    r.push(7);
    r.push(8);
    r.pop();
    // 9 wraps to slot 0, and at(0) still reads 8 because read_pos has moved to slot 1.
    r.push(9);
    EXPECT_EQ(r.at(0), 8);
    EXPECT_EQ(r.at(1), 9);
}
