/*
 * Pins the exact shape and loudness of the generated cues, then checks against a fake output how
 * SoundCues plays, replaces and stops them.
 */
#include "Feedback/SoundCues.h"

#include "Core/WaveEncoder.h"
#include "Doubles/FakeDesktop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zindle {
namespace {

TEST(CueTone, SynthesisesTheThreeCues)
{
    const auto start = cueSamples(CueTone::start);
    const auto finish = cueSamples(CueTone::finish);
    const auto delivered = cueSamples(CueTone::delivered);
    // At 16 kHz these lengths are 115 ms, 145 ms and about 165 ms.
    ASSERT_EQ(start.size(), 1840u);
    ASSERT_EQ(finish.size(), 2320u);
    ASSERT_EQ(delivered.size(), 2639u);
    EXPECT_EQ(start[0], 0.0f);
    EXPECT_EQ(finish[0], 0.0f);
    EXPECT_EQ(delivered[0], 0.0f);

    EXPECT_NEAR(start[192], 0.052381, 1e-5);
    EXPECT_NEAR(start[100], -0.045889, 1e-5);
    EXPECT_NEAR(finish[1000], 0.024748, 1e-5);
    EXPECT_NEAR(delivered[600], -0.124919, 1e-5);
    // Sample 2040 lies 1440 after sample 600, so the equal values show the second note repeating
    // the first after the silence checked below.
    EXPECT_NEAR(delivered[2040], -0.124919, 1e-5);
    for (size_t i = 1200; i <= 1440; ++i)
        ASSERT_EQ(delivered[i], 0.0f) << i;
    EXPECT_EQ(cueSamples(CueTone::delivered), delivered);
}

TEST(CueTone, StaysFarBelowFullScale)
{
    for (CueTone tone : {CueTone::start, CueTone::finish, CueTone::delivered}) {
        float peak = 0;
        for (float sample : cueSamples(tone))
            peak = std::max(peak, std::abs(sample));
        EXPECT_LT(peak, 0.15f);
        // A 44-byte WAV header and two bytes a sample make the longest cue 44 + 2 * 2639 = 5322
        // bytes.
        EXPECT_LE(WaveEncoder::encode(cueSamples(tone), cueSampleRate).size(), 5322);
    }
}

TEST(SoundCues, PlaysOneCueAtATimeAtAVolumeUpToOne)
{
    testing::FakeSoundOutput output;
    SoundCues cues(output);
    // A volume above one is clamped: 1.5 reaches the output as 1.0.
    cues.play(CueTone::start, 1.5f);
    ASSERT_EQ(output.played.size(), 1);
    EXPECT_EQ(output.played[0].first, WaveEncoder::encode(cueSamples(CueTone::start), 16000));
    EXPECT_EQ(output.played[0].second, 1.0f);
    EXPECT_EQ(output.stops, 0);

    // Silent volumes leave the sounding cue alone.
    for (float silent : {0.0f, -0.5f, std::nanf("")})
        cues.play(CueTone::finish, silent);
    // Zero, negative and NaN volumes neither play nor stop anything.
    EXPECT_EQ(output.played.size(), 1);
    EXPECT_EQ(output.stops, 0);

    cues.play(CueTone::finish, 0.4f);
    EXPECT_EQ(output.stops, 1); // the start cue is cut off first
    ASSERT_EQ(output.played.size(), 2);
    EXPECT_EQ(output.played[1].second, 0.4f);

    cues.stop();
    EXPECT_EQ(output.stops, 2);
    // The cue has already been stopped, so a second stop does not reach the output.
    cues.stop();
    EXPECT_EQ(output.stops, 2);
}

} // namespace
} // namespace zindle
