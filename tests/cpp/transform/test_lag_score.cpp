/*
 * Checks that lag_score gives the share of frames not failed, and -1 when there are no frames.
 */
#include <gtest/gtest.h>

#include "speech/transform/lag_score.h"

TEST(LagScore, ShareOfSuccessfulFrames) {
    EXPECT_EQ(lag_score(10, 3), 0.7f);
    EXPECT_EQ(static_cast<double>(lag_score(10, 3)), 0.699999988079071);
    EXPECT_EQ(lag_score(4, 0), 1.0f);
    EXPECT_EQ(lag_score(4, 4), 0.0f);
    EXPECT_EQ(lag_score(0, 0), -1.0f);
}
