// Files made and read by sox and ffmpeg, against the module's readers and writers.

#include "AudioIO/AudioIO.h"
#include "AudioIO/AudioIOError.h"
#include "AudioIO/StreamingReader.h"
#include "AudioIO/WAV.h"

#include "Support/Files/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace kvt;

namespace {

// Runs a tool and returns its standard output; fails the test when it does not exit with 0.
QByteArray tool(const QString& program, const QStringList& arguments)
{
    // Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value; the caller therefore goes on with whatever output there was.
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A 440 Hz tone on the left and 660 Hz on the right, made by sox.
QString soxTone(const zindle::TemporaryFolder& folder, const QString& name, int rate, int channels, double seconds)
{
    // The options after -n, sox's empty input, describe the output file, and the extension of the
    // name picks its container. The synth effect then makes the sound, with one sine for each
    // channel.
    const QString path = folder.filePath(name);
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
        QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
        QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")};
    if (channels == 2)
        arguments << QStringLiteral("sine") << QStringLiteral("660");
    // Half of full scale, on which the callers' expected level rests: a sine of amplitude 0.5 has
    // an RMS of 0.5 / sqrt(2), about 0.354.
    arguments << QStringLiteral("vol") << QStringLiteral("0.5");
    tool(QStringLiteral("sox"), arguments);
    return path;
}

// The sum is kept in double, so that adding many small squares does not lose precision. No samples
// give 0 instead of a division by zero.
double rms(const Samples& samples)
{
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The zero crossings a second, which tells the tone's frequency: twice the frequency. Only loud samples count, so
// that an encoder's quiet lead-in and noise do not.
double crossingsPerSecond(const Samples& samples, double rate)
{
    int crossings = 0;
    int sign = 0;
    for (float sample : samples) {
        // A sample within 0.1 of zero counts as 0 and leaves the last loud sign standing. So 0.3,
        // 0.05, -0.2 is one crossing, and 0.3, 0.05, 0.2 is none.
        const int now = sample > 0.1f ? 1 : sample < -0.1f ? -1 : 0;
        if (now != 0 && sign != 0 && now != sign)
            ++crossings;
        if (now != 0)
            sign = now;
    }
    // The time is that of all samples, quiet ones included, so silence around a tone lowers the
    // result.
    return crossings / (double(samples.size()) / rate);
}

// Interleaved samples of amplitude 0.5, each channel at its own multiple of the frequency: with
// 440 Hz and two channels, the left has 440 Hz and the right 880 Hz. Swapped or mixed channels
// therefore show in the crossings.
Samples tone(double frequency, double rate, double seconds, int channels)
{
    Samples samples;
    for (int i = 0; i < int(rate * seconds); ++i)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(0.5f * float(std::sin(2 * std::numbers::pi * frequency * (channel + 1) * i / rate)));
    return samples;
}

} // namespace

TEST(AudioFiles, decodeWhatSoxMadeAtAnyRateAndChannelCount)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    for (const QString& name : {QStringLiteral("tone.wav"), QStringLiteral("tone.aiff"), QStringLiteral("tone.caf")}) {
        const QString path = soxTone(folder, name, 44100, 2, 1.5);
        const ChannelSamples channels = AudioIO::decodeChannels(path, 16000);
        ASSERT_EQ(channels.size(), 2u) << name.toStdString();
        // 1.5 seconds at 16000 Hz are 24000 samples; the margin leaves room for the resampler at
        // the ends. The crossings below are twice 440 and twice 660.
        EXPECT_NEAR(double(channels[0].size()), 24000, 40) << name.toStdString();
        EXPECT_NEAR(crossingsPerSecond(channels[0], 16000), 880, 10) << name.toStdString();
        EXPECT_NEAR(crossingsPerSecond(channels[1], 16000), 1320, 10) << name.toStdString();
        EXPECT_NEAR(rms(channels[0]), 0.5 / std::sqrt(2), 0.01) << name.toStdString();

        const Samples mono = AudioIO::decode(path, 16000);
        EXPECT_EQ(mono.size(), channels[0].size());
        // Mono is the mean of the channels, not their sum; one sample well inside the tone is
        // compared.
        EXPECT_NEAR(mono[1000], 0.5f * (channels[0][1000] + channels[1][1000]), 1e-4);
    }
}

TEST(AudioFiles, bytesDecodeAsTheirFileAndLeaveNoTemporaryFile)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    const QString path = soxTone(folder, QStringLiteral("tone.wav"), 16000, 1, 0.5);
    const auto leftovers = [] {
        return QDir(zindle::privateTemporaryFolder()).entryList({QStringLiteral("kvt-audio-*")}).size();
    };
    // Compared with the count from before, not with zero, because files may already lie in that
    // folder. The count is taken again after a decode that works and one that throws, so both ways
    // out must clean up.
    const qsizetype before = leftovers();
    EXPECT_EQ(AudioIO::decode(zindle::readWholeFile(path), 16000), AudioIO::decode(path, 16000));
    EXPECT_THROW(AudioIO::decode(QByteArray("RIFF but nothing after it"), 16000), AudioIOError);
    EXPECT_EQ(leftovers(), before);

    const QString empty = folder.filePath(QStringLiteral("empty.wav"));
    // Opening for writing creates the file with no bytes, and the temporary QFile closes it at the
    // end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    try {
        AudioIO::decode(empty, 16000);
        ADD_FAILURE() << "an empty file decoded";
    } catch (const AudioIOError& error) {
        EXPECT_EQ(error.detail(), QStringLiteral("cannot build converter"));
    }
}

TEST(AudioFiles, writtenFilesAreWhatFfmpegReads)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    const Samples stereo = tone(440, 22050, 1.0, 2);
    struct Case
    {
        const char* name;
        const char* codec;
    };
    // The extension decides, in capitals too: the WAV, AIFF and CAF files hold PCM although AAC is
    // asked for, with AIFF in big-endian order. The extension that names no format gives AAC here.
    for (const Case& c : {Case{"out.WAV", "pcm_s16le"}, Case{"out.aiff", "pcm_s16be"}, Case{"out.caf", "pcm_s16le"},
             Case{"out.m4a", "aac"}, Case{"out.aac", "aac"}, Case{"out.unknown", "aac"}}) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        AudioIO::write(stereo, 22050, 2, path, AudioFileFormat::aac(96000));
        const QString probe = QString::fromUtf8(tool(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
                QStringLiteral("csv=p=0"), path}));
        // ffprobe prints one line such as "pcm_s16le,22050,2".
        EXPECT_EQ(probe.trimmed(), QStringLiteral("%1,22050,2").arg(QLatin1StringView(c.codec))) << c.name;
        const ChannelSamples back = AudioIO::decodeChannels(path, 22050);
        ASSERT_EQ(back.size(), 2u) << c.name;
        // AAC adds the encoder's lead-in, which ADTS files keep; so its rate over the whole file is a little lower.
        const double tolerance = QLatin1StringView(c.codec) == u"aac" ? 0.08 * 1760 : 20;
        // The right channel is at 880 Hz, so 1760 crossings are due. AAC may miss by 0.08 * 1760,
        // about 141, and PCM by 20.
        EXPECT_NEAR(crossingsPerSecond(back[1], 22050), 1760, tolerance) << c.name;
        EXPECT_NEAR(rms(back[0]), 0.5 / std::sqrt(2), 0.02) << c.name;
    }
}

TEST(AudioFiles, refusedWritesKeepTheOldFileAndNeverRemoveAFolder)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    const QString path = folder.filePath(QStringLiteral("keep.m4a"));
    zindle::writeFileAtomically(path, "old");
    // AAC has no encoding at 1 Hz; the refusal comes before the old file is touched.
    EXPECT_THROW(AudioIO::write(tone(440, 16000, 0.1, 1), 1, 1, path, AudioFileFormat::wav()), AudioIOError);
    // No channels and no samples: this must be refused before the old file is touched, too.
    EXPECT_THROW(AudioIO::write({}, 16000, 0, path, AudioFileFormat::wav()), AudioIOError);
    EXPECT_EQ(zindle::readWholeFile(path), QByteArray("old"));

    // The name has an extension that can be written, so what stands in the way is the folder
    // itself. It must outlast any clearing up after the failed write.
    const QString folderPath = folder.filePath(QStringLiteral("folder.caf"));
    QDir().mkpath(folderPath);
    EXPECT_THROW(AudioIO::write(tone(440, 16000, 0.1, 1), 16000, 1, folderPath, AudioFileFormat::wav()), AudioIOError);
    EXPECT_TRUE(QFileInfo(folderPath).isDir());
    // The writer does not make missing parent folders.
    try {
        AudioIO::writeWAV({0.5f}, 16000, 1, folder.filePath(QStringLiteral("missing/x.wav")));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const AudioIOError& error) {
        EXPECT_TRUE(error.detail().startsWith(QStringLiteral("cannot create ")));
    }
}

TEST(AudioFiles, wavWriterKeepsEverySampleAndSoxReadsIt)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    const QString path = folder.filePath(QStringLiteral("three.wav"));
    // Three samples in two channels are a frame and a half. The unpaired last sample is written as
    // well: 44 bytes of header and 3 * 2 of data.
    AudioIO::writeWAV({0.5f, -0.5f, 1.0f}, 8000, 2, path);
    const QByteArray bytes = zindle::readWholeFile(path);
    EXPECT_EQ(bytes.size(), 44 + 6);
    EXPECT_EQ(bytes, WAV::encode({0.5f, -0.5f, 1.0f}, 8000, 2));
    EXPECT_EQ(QString::fromUtf8(tool(QStringLiteral("soxi"), {QStringLiteral("-r"), path})).trimmed(), u"8000");
}

TEST(AudioFiles, aRateNoRecordingHasIsRefusedBeforeAnythingIsConverted)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    // Ten seconds at 1 Hz: converted to 16 kHz, the file's header alone would ask for 160000 samples; a 2 MB file
    // would ask for 62.5 GiB.
    for (const int rate : {1, 4000, 400000}) {
        const QString path = folder.filePath(QStringLiteral("rate-%1.wav").arg(rate));
        // Encoded directly to bytes, since WAV::encode writes the rate it is given; the refusal is
        // thus the readers' own.
        zindle::writeFileAtomically(path, WAV::encode(Samples(10, 0.25f), rate, 1));
        const QString expected = QStringLiteral("sample rate %1 Hz").arg(rate);
        // The three ways in: a path, bytes in memory and a stream. The stream is only constructed,
        // so its constructor must throw before a piece is asked for.
        for (const auto& read : std::initializer_list<std::function<void()>>{
                 [&] { AudioIO::decode(path, 16000); },
                 [&] { AudioIO::decodeChannels(zindle::readWholeFile(path), 16000); },
                 [&] { StreamingReader(path, 16000, 1); },
             }) {
            try {
                read();
                ADD_FAILURE() << "read a file at " << rate << " Hz";
            } catch (const AudioIOError& error) {
                EXPECT_TRUE(error.detail().endsWith(expected)) << error.detail().toStdString();
            }
        }
    }
    // The lowest rate still accepted, 8000 Hz: one second of it becomes about 16000 samples.
    const QString lowest = folder.filePath(QStringLiteral("lowest.wav"));
    zindle::writeFileAtomically(lowest, WAV::encode(Samples(8000, 0.25f), 8000, 1));
    EXPECT_NEAR(double(AudioIO::decode(lowest, 16000).size()), 16000, 40);
}

TEST(StreamingAudio, readsPiecesUntilTheEndAndWritesBlocks)
{
    zindle::TemporaryFolder folder(QStringLiteral("audio-io-"));
    const QString source = soxTone(folder, QStringLiteral("tone.wav"), 44100, 2, 2.0);
    {
        // Without a channel count the reader keeps the source's two channels, and at the source's
        // own rate the frames come out exactly: 2 * 44100 = 88200.
        StreamingReader direct(source, 44100);
        EXPECT_EQ(direct.totalSourceFrames(), 88200);
        std::int64_t frames = 0;
        while (std::optional<ChannelSamples> piece = direct.nextChannels(10000)) {
            ASSERT_EQ(piece->size(), 2u);
            // A piece may be shorter than asked for, so the frames are added up and not the
            // pieces.
            EXPECT_LE(piece->front().size(), 10000u);
            frames += std::int64_t(piece->front().size());
        }
        EXPECT_EQ(frames, 88200);
        // Past the end the reader keeps returning nothing, through the other reading method too.
        EXPECT_FALSE(direct.next(10000));
    }
    StreamingReader converted(source, 16000, 1);
    const QString copy = folder.filePath(QStringLiteral("copy.m4a"));
    StreamingWriter writer(copy, 16000, 1);
    std::int64_t frames = 0;
    while (std::optional<Samples> piece = converted.next(4000)) {
        frames += std::int64_t(piece->size());
        writer.write(*piece);
    }
    // The file is complete only after finish, so it is read back below this line; a later write is
    // an error.
    writer.finish();
    EXPECT_THROW(writer.write(Samples{0.0f}), AudioIOError);
    EXPECT_NEAR(double(frames), 32000, 40);
    const Samples back = AudioIO::decode(copy, 16000);
    // The margin is two AAC frames of 1024 samples.
    EXPECT_NEAR(double(back.size()), 32000, 2048);
    // The mix of 440 and 660 Hz repeats 220 times a second. In each period it crosses zero six
    // times, but two of its lobes stay below the 0.1 threshold, so four crossings count: 4 * 220 =
    // 880.
    EXPECT_NEAR(crossingsPerSecond(back, 16000), 880, 0.08 * 880);

    try {
        StreamingReader missing(folder.filePath(QStringLiteral("missing.wav")), 16000);
        ADD_FAILURE() << "opened a missing file";
    } catch (const AudioIOError& error) {
        EXPECT_TRUE(error.detail().startsWith(QStringLiteral("open ")));
    }
}
