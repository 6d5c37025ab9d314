// What the segments read of a frame, worked out in one place: the frame is
// sized for it, and the edge taper's margin stays off every sample that the
// resampler reads for the lag reference or an aligned segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "speech/transform/segment_reach.h"
#include "speech/transform/transform.h"

TEST(SegmentReach, ExtentAndTaps) {
    const SegmentReach r = SegmentReach::of(320, 160, 80, 5);
    EXPECT_EQ(r.extent, 320);  // half the inner segment and the lag range
    EXPECT_EQ(r.taps, 2);
    EXPECT_EQ(SegmentReach::of(64, 10, 48, 5).extent, 80);  // the hop, when longer than the lag range
    EXPECT_EQ(SegmentReach::of(320, 160, 80, 3).taps, 1);
    // Margins: beyond cc -+ q extent, the taps and two more; none when they reach the end.
    EXPECT_EQ(r.unread_margin(644, 1.0f), 644 - 320 - 4);
    EXPECT_EQ(r.unread_margin(644, 0.5f), 644 - 160 - 4);
    EXPECT_EQ(r.unread_margin(300, 1.0f), 0);
}

TEST(SegmentReach, TheTaperedMarginIsNeverRead) {
    // Read positions accumulated sample by sample as the frame processing
    // does, over every output sample that the lag reference or an aligned
    // segment can take, with the resampler's taps on each side.
    struct Case { float fs; int32_t timestep, winlen_inner; float psf_max; };
    const Case cases[] = {{16000.0f, -1, 0, 1.0f},  {16000.0f, -1, 0, 2.0f},   {44100.0f, -1, 0, 1.0f},
                          {8000.0f, 37, 37, 1.0f},  {48000.0f, 333, 700, 1.5f}, {16000.0f, 7, 7, 0.5f}};
    for (const Case& c : cases) {
        TransformParams p(c.fs);
        p.timestep = c.timestep;
        p.winlen_inner = c.winlen_inner;
        p.psf_max = c.psf_max;
        p.lowering_ratio = INFINITY;  // every ratio may lower the envelope
        Transform t;
        t.setup(p);
        const int32_t wl = t.window.len;
        const int32_t cc = t.inner_len / 2 + t.inner_offset;
        const int32_t first = t.inner_offset - std::max(t.max_lag, t.hop);
        const int32_t last = std::min(t.inner_offset + t.inner_len + t.max_lag, wl) - 1;
        for (const float q : {0.5f, 0.7f, 0.9f, 0.999f, 1.0f, 1.3f}) {
            if (q > std::max(c.psf_max, 1.0f)) continue;
            const int32_t margin = t.segment_reach.unread_margin(cc, q);
            float x = static_cast<float>(cc) - q * static_cast<float>(cc);
            float lowest = INFINITY, highest = -INFINITY;
            for (int32_t i = 0; i <= last; ++i) {
                if (i >= first) {
                    lowest = std::min(lowest, x);
                    highest = std::max(highest, x);
                }
                x += q;
            }
            const float taps = static_cast<float>(t.segment_reach.taps);
            EXPECT_GE(std::floor(lowest - taps), static_cast<float>(margin))
                << c.fs << " Hz, hop " << t.hop << ", inner " << t.inner_len << ", ratio " << q;
            EXPECT_LE(std::ceil(highest + taps), static_cast<float>(wl - 1 - margin))
                << c.fs << " Hz, hop " << t.hop << ", inner " << t.inner_len << ", ratio " << q;
        }
    }
}
