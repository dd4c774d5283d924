/*
 * Checks how voice levels are stored and smoothed, with times passed in as plain seconds so that
 * no clock is involved. Points go in through append, and levels reads them back at evenly spaced
 * moments, newest first. VoiceEnvelope is tested apart from the signal: advance moves its level
 * towards a target over a given time.
 */
#include "Feedback/WaveformSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zindle {
namespace {

TEST(WaveformSignal, StoresLevelsLimitedAndDropsPointsOlderThanTwoSeconds)
{
    WaveformSignal signal;
    signal.append(1.7f, 0);
    signal.append(-0.2f, 1);
    signal.append(std::numeric_limits<float>::quiet_NaN(), 2.5);
    signal.append(0.25f, 3);
    const auto points = signal.points();
    ASSERT_EQ(points.size(), 3u); // 3 - 2 = 1 is not older than the limit
    EXPECT_EQ(points[0].time, 1);
    EXPECT_EQ(points[0].level, 0);
    EXPECT_EQ(points[1].level, 0);
    EXPECT_EQ(points[2].level, 0.25);

    WaveformSignal clamped;
    clamped.append(1.7f, 0);
    EXPECT_EQ(clamped.points()[0].level, 1);
}

TEST(WaveformSignal, ResamplesBackwardsFromFortyFiveMillisecondsAgo)
{
    WaveformSignal signal;
    EXPECT_EQ(signal.levels(1, 3, 0.01), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(signal.levels(1, 0, 0.01).empty());
    EXPECT_TRUE(signal.levels(1, -4, 0.01).empty());

    signal.append(0, 0);
    signal.append(1, 1);
    EXPECT_NEAR(signal.levels(0.545, 1, 0.008)[0], 0.5, 1e-9);
    // Reads at 1.145 - 0.045 = 1.1, a tenth of a second past the last point, where its level has
    // decayed to 1/e.
    EXPECT_NEAR(signal.levels(1.145, 1, 0.008)[0], std::exp(-1.0), 1e-9);
    EXPECT_EQ(signal.levels(0.02, 1, 0.008)[0], 0); // before the first point
    const auto series = signal.levels(0.845, 3, 0.1);
    EXPECT_NEAR(series[0], 0.8, 1e-9);
    EXPECT_NEAR(series[1], 0.7, 1e-9);
    EXPECT_NEAR(series[2], 0.6, 1e-9);
}

TEST(WaveformSignal, EdgeCasesOfTheLastPoint)
{
    WaveformSignal single;
    single.append(0.6f, 5);
    EXPECT_NEAR(single.levels(5.045, 1, 0.008)[0], 0.6, 1e-6); // no successor: decay branch without decay

    WaveformSignal same;
    same.append(0.2f, 0);
    same.append(0.8f, 0);
    EXPECT_NEAR(same.levels(0.045, 1, 0.008)[0], 0.2, 1e-6); // the divisor floor, never a division by zero
}

TEST(VoiceEnvelope, AttacksFastReleasesSlowAndLimitsItsInputs)
{
    VoiceEnvelope rising;
    rising.advance(1, 0.045);
    // One attack time constant, 45 ms, leaves 1/e of the way to go.
    EXPECT_NEAR(rising.level, 1 - std::exp(-1.0), 1e-9);

    VoiceEnvelope capped;
    capped.advance(1, 5);
    VoiceEnvelope tenth;
    tenth.advance(1, 0.1);
    EXPECT_EQ(capped.level, tenth.level);

    VoiceEnvelope falling{1};
    falling.advance(0, 0.09);
    // The release constant is 180 ms, so 90 ms is half of it.
    EXPECT_NEAR(falling.level, std::exp(-0.5), 1e-9);

    VoiceEnvelope odd{0.5};
    odd.advance(std::nan(""), 0.05);
    // A level that is not a number pulls the envelope down instead of spreading into it.
    EXPECT_LT(odd.level, 0.5);
    odd.advance(1, std::nan(""));
    EXPECT_TRUE(std::isfinite(odd.level));
}

} // namespace
} // namespace zindle
