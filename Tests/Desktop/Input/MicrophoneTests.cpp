#include "Core/WaveEncoder.h"
#include "Input/AudioCapture.h"
#include "Linux/Pulse/PulseConnection.h"
#include "Linux/Pulse/PulseMicrophone.h"
#include "Linux/Pulse/PulseSoundOutput.h"

#include "Doubles/RunLoop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace std::chrono_literals;
using namespace zindle;
using zindle::testing::runUntil;

namespace {

QByteArray toneWave(double frequency, float amplitude, double seconds, quint32 rate)
{
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return WaveEncoder::encode(samples, rate);
}

// What a stretch of 16 kHz samples holds, measured over its loud part: the tone's pitch by its rising zero
// crossings, its level, and how long it sounds.
struct Tone
{
    double frequency = 0;
    double rms = 0;
    double peak = 0;
    std::size_t length = 0;
    std::size_t end = 0; // where the loud part ends
};

Tone measure(std::span<const float> samples, float loud)
{
    const auto isLoud = [loud](float sample) { return std::abs(sample) >= loud; };
    const auto first = std::ranges::find_if(samples, isLoud);
    const auto last = std::ranges::find_if(samples.rbegin(), samples.rend(), isLoud).base();
    if (first >= last)
        return {};
    const std::span<const float> sounding(first, last);
    Tone tone{.length = sounding.size(), .end = std::size_t(last - samples.begin())};
    double squares = 0;
    std::optional<std::size_t> firstRise;
    std::size_t lastRise = 0;
    int rises = 0;
    for (std::size_t i = 0; i < sounding.size(); ++i) {
        squares += double(sounding[i]) * sounding[i];
        tone.peak = std::max(tone.peak, double(std::abs(sounding[i])));
        if (i > 0 && sounding[i - 1] < 0 && sounding[i] >= 0) {
            firstRise = firstRise.value_or(i);
            lastRise = i;
            ++rises;
        }
    }
    tone.rms = std::sqrt(squares / double(sounding.size()));
    if (rises > 1)
        tone.frequency = (rises - 1) * AudioCapture::sampleRate / double(lastRise - *firstRise);
    return tone;
}

// Runs a sound tool of the desktop on a WAV image, or with the given arguments.
class SoundTool
{
public:
    SoundTool(const QString& program, QStringList arguments, const QByteArray& wav = {})
    {
        if (!wav.isEmpty()) {
            QFile file(folder_.filePath(QStringLiteral("sound.wav")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
            arguments.append(file.fileName());
        }
        process_.start(program, arguments);
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~SoundTool()
    {
        process_.kill();
        process_.waitForFinished();
    }

    bool isDone() const { return process_.state() == QProcess::NotRunning; }
    QProcess& process() { return process_; }

private:
    QTemporaryDir folder_;
    QProcess process_;
};

// Plays into the desktop's virtual microphone.
SoundTool speak(const QByteArray& wav)
{
    return SoundTool(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("mic")}, wav);
}

void pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    ASSERT_TRUE(process.waitForFinished());
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString();
}

class MicrophoneTest : public ::testing::Test
{
protected:
    MicrophoneTest() { EXPECT_TRUE(connection && connection->isConnected()) << "no sound server"; }

    // A capture that counts its level reports, which come every 0.03 s while audio arrives.
    struct Counted
    {
        explicit Counted(Microphone& microphone) : capture(microphone)
        {
            capture.onLevel = [this](float level) {
                float none = -1;
                firstLevel.compare_exchange_strong(none, level);
                float highest = loudest.load();
                while (level > highest && !loudest.compare_exchange_weak(highest, level)) {}
                ++levels;
            };
        }
        // Waits until `count` more reports came, so that what was heard meanwhile has arrived.
        bool hear(int count)
        {
            const int until = levels + count;
            return runUntil([&] { return levels >= until; });
        }

        AudioCapture capture;
        std::atomic<int> levels = 0;
        std::atomic<float> firstLevel = -1;
        std::atomic<float> loudest = 0;
    };

    std::shared_ptr<PulseConnection> connection = PulseConnection::open();
};

TEST_F(MicrophoneTest, AToneArrivesAsSixteenKilohertzMonoWithItsPitchAndLevel)
{
    PulseMicrophone microphone(connection);
    const MicrophoneFormat format = microphone.currentFormat();
    EXPECT_EQ(format.sampleRate, 16000);
    EXPECT_EQ(format.channels, 1u);
    EXPECT_NE(format.device, 0u);

    Counted counted(microphone);
    counted.capture.start(0);
    ASSERT_TRUE(counted.hear(3));
    {
        // One second at 48 kHz, at -23 dBFS.
        SoundTool voice = speak(toneWave(440, 0.1f, 1, 48000));
        ASSERT_TRUE(runUntil([&] { return voice.isDone(); }));
        ASSERT_EQ(voice.process().exitCode(), 0);
    }
    ASSERT_TRUE(counted.hear(8));
    const std::vector<float> samples = counted.capture.stop();

    const Tone tone = measure(samples, 0.02f);
    EXPECT_NEAR(tone.length, 16000, 400);
    EXPECT_NEAR(tone.frequency, 440, 2);
    EXPECT_NEAR(tone.peak, 0.1, 0.005);
    EXPECT_NEAR(tone.rms, 0.1 / std::numbers::sqrt2, 0.004);
    // 20 log10(0.0707) = -23 dBFS, which the level scale from -72 to -12 dBFS puts at 0.82.
    EXPECT_NEAR(counted.loudest, 0.82, 0.02);
}

TEST_F(MicrophoneTest, TheWarmUpIsDropped)
{
    SoundTool voice = speak(toneWave(440, 0.1f, 4, 48000));
    PulseMicrophone listenerMicrophone(connection);
    PulseMicrophone plainMicrophone(connection);
    PulseMicrophone warmMicrophone(connection);
    Counted listener(listenerMicrophone);
    Counted plain(plainMicrophone);
    Counted warm(warmMicrophone);
    listener.capture.start(0);
    ASSERT_TRUE(runUntil([&] { return listener.loudest > 0.5f; })) << "the tone sounds";
    // Both hear the same stretch of the tone, give or take a fragment of 20 ms at either end.
    plain.capture.start(0);
    warm.capture.start(0.18);
    ASSERT_TRUE(plain.hear(20));
    const std::vector<float> plainSamples = plain.capture.stop();
    const std::vector<float> warmSamples = warm.capture.stop();
    ASSERT_FALSE(voice.isDone()) << "the tone ended too soon";

    EXPECT_NEAR(double(plainSamples.size()) - double(warmSamples.size()), 2880, 640);
    EXPECT_GT(plain.firstLevel, 0.5f);
    // The first fragments fall wholly inside the warm-up: nothing of them was heard.
    EXPECT_EQ(warm.firstLevel, 0.0f);
}

TEST_F(MicrophoneTest, RemovingTheSourceMidRecordingIsNoticed)
{
    PulseMicrophone microphone(connection);
    bool changed = false;
    QObject::connect(&microphone, &Microphone::configurationChanged, [&] { changed = true; });
    Counted counted(microphone);
    counted.capture.start(0);
    ASSERT_TRUE(counted.hear(3));
    EXPECT_TRUE(microphone.isRecording());
    EXPECT_TRUE(counted.capture.recoverConfigurationChange()) << "nothing changed yet";

    pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")});
    EXPECT_TRUE(runUntil([&] { return changed && !microphone.isRecording(); }));
    EXPECT_FALSE(counted.capture.recoverConfigurationChange());
    counted.capture.stop();

    // The desktop's microphone as it was, for the tests that follow.
    pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=vmic"),
        QStringLiteral("master=mic.monitor")});
    pactl({QStringLiteral("set-default-source"), QStringLiteral("vmic")});
}

TEST_F(MicrophoneTest, ACuePlaysAtItsVolumeWithoutBlocking)
{
    PulseSoundOutput output(connection);
    for (float volume : {1.0f, 0.25f}) {
        SCOPED_TRACE(volume);
        SoundTool recorder(QStringLiteral("parec"),
            {QStringLiteral("-d"), QStringLiteral("speakers.monitor"), QStringLiteral("--raw"),
                QStringLiteral("--format=float32le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1")});
        QByteArray recorded;
        const auto record = [&] {
            recorded += recorder.process().readAllStandardOutput();
            return recorded.size() / qsizetype(sizeof(float));
        };
        ASSERT_TRUE(runUntil([&] { return record() > 0; })) << "the recorder hears the speakers";

        // Half a second at 44.1 kHz; play() hands it over and returns long before it has sounded.
        QElapsedTimer playing;
        playing.start();
        output.play(toneWave(1000, 0.8f, 0.5, 44100), volume);
        EXPECT_LT(playing.elapsed(), 250);

        // Until the cue has sounded and 0.2 s of silence followed it.
        const auto heard = [&] {
            std::vector<float> samples(std::size_t(recorded.size()) / sizeof(float));
            std::memcpy(samples.data(), recorded.constData(), samples.size() * sizeof(float));
            return samples;
        };
        ASSERT_TRUE(runUntil([&] {
            record();
            const std::vector<float> samples = heard();
            const Tone tone = measure(samples, 0.05f * volume);
            return tone.length > 0 && samples.size() - tone.end > 3200;
        })) << recorded.size()
            << " peak " << measure(heard(), 0.0001f).peak;
        const Tone tone = measure(heard(), 0.05f * volume);
        EXPECT_NEAR(tone.length, 8000, 400);
        EXPECT_NEAR(tone.frequency, 1000, 5);
        // By its rms: the recorder's resampler rings at the cue's abrupt ends, which lifts its peak.
        EXPECT_NEAR(tone.rms, 0.8 / std::numbers::sqrt2 * volume, 0.02 * volume);
    }
}

} // namespace
