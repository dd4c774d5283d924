#include "Input/SpeechInputLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zindle;

namespace {

// A square wave of the given rms whose peak is `peak`: a few samples at the peak, the rest at a level that makes the
// rms come out right.
std::vector<float> chunkWith(float peak, float rms, std::size_t count = 1000)
{
    std::vector<float> chunk(count, 0);
    chunk[0] = peak;
    const double rest = std::sqrt((double(rms) * rms * double(count) - double(peak) * peak) / double(count - 1));
    for (std::size_t i = 1; i < count; ++i)
        chunk[i] = float(i % 2 ? rest : -rest);
    return chunk;
}

TEST(SpeechInputLevel, GainTable)
{
    struct Case
    {
        float previous, peak, rms, endGain;
        std::size_t count = 1000;
    } cases[] = {
        {1.0f, 0.1f, 0.0045f, 4.0f}, // wanted 4, headroom 9.8
        {1.0f, 0.1f, 0.009f, 2.0f}, // towards an rms of 0.018
        {1.0f, 0.5f, 0.05f, 1.0f}, // loud enough: never below 1
        {3.0f, 0.99f, 0.0045f, 1.0f, 50000}, // headroom 1 caps the end, and the start too
        {1.0f, 0.3f, 0.005f, 0.98f / 0.3f, 5000}, // headroom below the wanted gain
    };
    for (const Case& c : cases) {
        SpeechInputLevel level{c.previous};
        const std::vector<float> input = chunkWith(c.peak, c.rms, c.count);
        const std::vector<float> output = level.process(input);
        EXPECT_NEAR(level.gain, c.endGain, 1e-3) << c.peak << " " << c.rms;
        // The ramp ends on the last sample at the end gain.
        EXPECT_NEAR(output.back(), std::clamp(input.back() * c.endGain, -1.0f, 1.0f), 1e-5);
        if (c.peak >= 0.99f) {
            for (std::size_t i = 0; i < input.size(); ++i)
                EXPECT_FLOAT_EQ(output[i], input[i]);
        }
    }
}

TEST(SpeechInputLevel, RampsFromThePreviousGainWithoutAJump)
{
    SpeechInputLevel level{1.0f};
    const std::vector<float> input(4, 0.005f);
    const std::vector<float> output = level.process(input);
    EXPECT_FLOAT_EQ(level.gain, 3.6f);
    EXPECT_FLOAT_EQ(output[0], 0.005f * 1.65f);
    EXPECT_FLOAT_EQ(output[3], 0.005f * 3.6f);
}

TEST(SpeechInputLevel, SilenceAndBadSamples)
{
    SpeechInputLevel level{2.5f};
    EXPECT_TRUE(level.process({}).empty());
    EXPECT_EQ(level.gain, 2.5f);
    const std::vector<float> silent(64, 0.0f);
    EXPECT_EQ(level.process(silent), silent);
    EXPECT_EQ(level.gain, 1.0f);

    const std::vector<float> broken{
        std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::infinity(), -0.5f};
    const std::vector<float> output = level.process(broken);
    EXPECT_EQ(output[0], 0.0f);
    EXPECT_EQ(output[2], 0.0f);
    EXPECT_EQ(level.gain, 1.0f);
}

TEST(SpeechInputLevel, HasCapturedAudio)
{
    EXPECT_FALSE(SpeechInputLevel::hasCapturedAudio(std::vector<float>(1600, 0.3f)));
    std::vector<float> almostSilent(1601, 0.0f);
    EXPECT_FALSE(SpeechInputLevel::hasCapturedAudio(almostSilent));
    almostSilent[800] = 0.001f;
    EXPECT_TRUE(SpeechInputLevel::hasCapturedAudio(almostSilent));
    almostSilent[800] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(SpeechInputLevel::hasCapturedAudio(almostSilent));
}

} // namespace
