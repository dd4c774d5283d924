/*
 * Checks how captured audio becomes the recording, the live stream and the level display. A fake
 * microphone pushes buffers into the capture, which drops a warm-up, converts to 16 kHz mono,
 * stores what it accepts and passes it on to a streaming sink or a follower. The test then
 * compares what stop returns with what the channels received. Levels and the limit come back
 * through callbacks that the fixture records, and the clock is moved by hand because levels are
 * spaced in time. Failures and input changes are tested last.
 */
#include "Input/AudioCapture.h"

#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace std::chrono_literals;
using namespace zindle;
using zindle::testing::FakeMicrophone;
using zindle::testing::runTask;
using zindle::testing::TestClock;

namespace {

// The phase is worked out from the index, not added up, so long tones do not drift. The same
// frequency at 48000 and at 16000 samples a second describes the same wave, which lets a converted
// recording be compared with a tone made directly.
std::vector<float> tone(std::size_t count, float amplitude, double frequency = 440, double rate = 16000)
{
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// Every chunk sent to `chunks`, in order, once it is closed.
std::vector<float> drained(std::shared_ptr<AudioCapture::Chunks> chunks)
{
    std::vector<float> all;
    // An empty optional ends the loop, and comes only when the channel is closed and used up. Call
    // this after stop, or it waits for more.
    while (
        auto chunk = runTask([](std::shared_ptr<AudioCapture::Chunks> from) -> Task<std::optional<std::vector<float>>> {
            // The channel is a parameter and not a capture: a coroutine keeps its parameters in
            // its own frame, while captures live only as long as the lambda object.
            co_return co_await from->receive();
        }(chunks)))
        all.insert(all.end(), chunk->begin(), chunk->end());
    return all;
}

class AudioCaptureTest : public ::testing::Test
{
protected:
    AudioCaptureTest()
    {
        capture.onLevel = [this](float level) { levels.push_back(level); };
        capture.onLimit = [this] { ++limits; };
    }

    // The capture holds on to the microphone, so the microphone is declared before it, to be built
    // first and destroyed last.
    TestClock clock;
    FakeMicrophone microphone;
    AudioCapture capture{microphone};
    std::vector<float> levels;
    int limits = 0;
};

TEST_F(AudioCaptureTest, DropsTheWarmUpFromStoredAndStreamedAudio)
{
    auto sink = std::make_shared<AudioCapture::Chunks>();
    // 0.18 s is 2880 samples. The first buffer of 2048 is dropped whole, and so are the first 832
    // of the second, which leaves 1216.
    capture.start(0.18);
    capture.setStreamingSink(sink);
    const std::vector<float> first(2048, 0.5f);
    microphone.speak(first);
    EXPECT_EQ(levels, std::vector<float>{0.0f}) << "a buffer dropped whole reports silence";
    const std::vector<float> second(2048, 0.5f);
    // Levels come more than 30 ms apart, so without this step the second buffer would report none.
    clock.advance(40ms);
    microphone.speak(second);
    const std::vector<float> samples = capture.stop();
    ASSERT_EQ(samples.size(), 2 * 2048u - 2880u);
    EXPECT_EQ(samples.front(), 0.5f);

    EXPECT_EQ(drained(sink).size(), samples.size()) << "the stream ends at stop, after every accepted sample";
    // 0.5 is -6 dBFS, above the top of the scale. The level uses the chunk before the limit and before gain.
    ASSERT_EQ(levels.size(), 2u);
    // (-6.02 + 72) / 60 is about 1.1, which is cut to 1.
    EXPECT_NEAR(levels[1], 1.0f, 1e-5);
}

// A listener that comes in during the recording hears what came before, then each accepted chunk as it comes: the
// recording as stop() returns it, every sample once and in order.
TEST_F(AudioCaptureTest, AFollowerHearsTheRecordingAsItIsAccepted)
{
    auto early = std::make_shared<AudioCapture::Chunks>();
    // With no recording there is no past audio to return, and the channel is closed at once so
    // that a reader does not wait forever.
    EXPECT_TRUE(capture.follow(early).empty());
    EXPECT_TRUE(early->isClosed()) << "nothing records, so nothing will come";

    // 0.1 s is 1600 samples, so 400 of the 2000 below are kept.
    capture.start(0.1);
    microphone.speak(tone(2000, 0.2f));
    auto chunks = std::make_shared<AudioCapture::Chunks>();
    // The past comes back as the return value and the rest through the channel; the two have to
    // join without a gap or an overlap.
    std::vector<float> followed = capture.follow(chunks);
    EXPECT_EQ(followed.size(), 400u) << "what is left after the warm-up";
    // Tones of different pitch and loudness make a swapped, lost or repeated chunk show up in the
    // comparison.
    microphone.speak(tone(320, 0.3f, 200));
    microphone.speak(tone(320, 0.1f, 300));
    const std::vector<float> samples = capture.stop();
    const std::vector<float> rest = drained(chunks);
    followed.insert(followed.end(), rest.begin(), rest.end());
    EXPECT_EQ(followed, samples);
}

TEST_F(AudioCaptureTest, LevelsComeAtMostEveryThirtyMilliseconds)
{
    capture.start(0);
    const std::vector<float> quiet = tone(320, 0.01f);
    microphone.speak(quiet);
    // Exactly 30 ms after the first level is still too early; the next millisecond lets one
    // through, so three buffers give two levels.
    clock.advance(30ms);
    microphone.speak(quiet);
    clock.advance(1ms);
    microphone.speak(quiet);
    ASSERT_EQ(levels.size(), 2u);
    // An rms of 0.00707 is about -43 dBFS.
    EXPECT_NEAR(levels[0], (20 * std::log10(0.01 / std::sqrt(2.0)) + 72) / 60, 1e-3);
}

TEST_F(AudioCaptureTest, StopsTakingAudioAtTheLimitAndSaysSoOnce)
{
    capture.start(0);
    const std::vector<float> buffer(400'000, 0.1f);
    // placeholder
    for (int i = 0; i < 11; ++i)
        microphone.speak(buffer);
    // 11 buffers make 4,400,000 samples, still one buffer short of the limit.
    EXPECT_EQ(limits, 0);
    const std::vector<float> last(400'000, 0.1f);
    microphone.speak(last); // exactly 4,800,000
    EXPECT_EQ(limits, 1);
    // The recording is full, so this buffer adds nothing and must not report the limit again.
    microphone.speak(last);
    EXPECT_EQ(limits, 1);
    EXPECT_EQ(capture.stop().size(), AudioCapture::sampleLimit);
    EXPECT_TRUE(capture.stop().empty()) << "stopping twice is harmless";
}

TEST_F(AudioCaptureTest, ConvertsOtherRatesAndChannelsToSixteenKilohertzMono)
{
    microphone.format = {48000, 2, 3};
    capture.start(0);
    const std::vector<float> mono = tone(48000, 0.5f, 1000, 48000);
    std::vector<float> stereo;
    for (float sample : mono) {
        // Both channels get the same sample, so mixing them down should give back the same wave.
        stereo.push_back(sample);
        stereo.push_back(sample);
    }
    // 4096 values are 2048 stereo frames. The even size keeps each frame whole, and the many cuts
    // show that the conversion carries on smoothly from one buffer to the next.
    for (std::size_t at = 0; at < stereo.size(); at += 4096)
        microphone.speak(std::span<const float>(stereo).subspan(at, std::min<std::size_t>(4096, stereo.size() - at)));
    const std::vector<float> samples = capture.stop();
    EXPECT_NEAR(double(samples.size()), 16000, 2);
    const std::vector<float> expected = tone(samples.size(), 0.5f, 1000);
    double worst = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        worst = std::max(worst, double(std::abs(samples[i] - expected[i])));
    // This also rules out a delay: a shift by a single sample would differ by up to 2 × 0.5 ×
    // sin(π / 16), about 0.2.
    EXPECT_LT(worst, 0.02);
}

TEST_F(AudioCaptureTest, ReportsAMissingOrRefusingMicrophone)
{
    microphone.present = false;
    // The exception is caught by hand because its sentence is checked as well as its type.
    try {
        capture.start(0);
        FAIL() << "expected a failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(
            failure.sentence(), QStringLiteral("No working microphone was found. Check Sound settings and try again."));
    }
    // The microphone is back, so the refusal is the only thing left that can fail.
    microphone.present = true;
    microphone.refusesStart = true;
    EXPECT_THROW(capture.start(0), MicrophoneFailure);
    EXPECT_FALSE(capture.isRunning());
    EXPECT_TRUE(capture.recoverConfigurationChange()) << "nothing runs";
}

TEST_F(AudioCaptureTest, ConfigurationChangesKeepTheSameInputAndRestartItOnce)
{
    capture.start(0);
    // The input is still recording, so this needs no restart: the count of starts below is 2, from
    // the first start and the one after the loss.
    EXPECT_TRUE(capture.recoverConfigurationChange());

    microphone.loseInput();
    EXPECT_TRUE(capture.recoverConfigurationChange());
    EXPECT_EQ(microphone.starts, 2);
    EXPECT_TRUE(microphone.isRecording());
    microphone.loseInput();
    EXPECT_FALSE(capture.recoverConfigurationChange()) << "one restart per recording";

    capture.stop();
    capture.start(0);
    // Here a different input has taken over. The recording is not carried on with it, although
    // this recording has used no restart yet.
    microphone.switchInput(9);
    EXPECT_FALSE(capture.recoverConfigurationChange());
}

} // namespace
