// QuomiCompare on the engine prepared from the publisher's weights: the librivox recordings as published, resampled
// to 44.1 kHz stereo and encoded as AAC by ffmpeg, each give their transcripts; digital silence gives no text; and
// the engine as QuomiCompare runs it keeps the words of ten minutes read from a file, timed in order. Needs
// `scripts/test-models speech`.

#include "AudioIO/AudioIO.h"
#include "Quomi/Quomi.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zindle::testing;

namespace {

// Runs a program to its end and fails the test unless it succeeds.
void runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

class QuomiCompareOnRealSpeech : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString published;
        ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
        engine = QDir(published).filePath(QStringLiteral("Models/models/kelvatra-labs/quomi"));
    }

    // The report's transcript; empty, with the test failed, when the program fails.
    QString transcribe(const QString& audio)
    {
        const QString report = folder.filePath(QStringLiteral("report.json"));
        QFile::remove(report);
        QProcess process;
        process.start(QStringLiteral(QUOMI_COMPARE), {engine, audio, report});
        const bool ended = process.waitForFinished(120000);
        EXPECT_TRUE(ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            << audio.toStdString() << ": " << process.readAllStandardError().toStdString();
        if (!QFileInfo::exists(report))
            return {};
        return zindle::JsonReader(zindle::parseJsonObject(zindle::readWholeFile(report)))
            .string(QLatin1StringView("raw"));
    }

    QString engine;
    zindle::TemporaryFolder folder{QStringLiteral("quomi-compare-")};
};

// How ffmpeg turns a published recording into the file that QuomiCompare reads.
struct Rendition
{
    const char* name;
    QStringList ffmpegOutputOptions; // none: the published file itself
    const char* extension;
};

void PrintTo(const Rendition& rendition, std::ostream* out)
{
    *out << rendition.name;
}

class QuomiCompareRenditions : public QuomiCompareOnRealSpeech, public ::testing::WithParamInterface<Rendition>
{};

} // namespace

TEST_P(QuomiCompareRenditions, giveTheTranscriptsWithAtMostThreeWordErrorsInAll)
{
    const Rendition& rendition = GetParam();
    qsizetype errors = 0;
    QStringList heard;
    for (const auto& [path, transcript] : librivoxRecordings()) {
        QString audio = path;
        if (!rendition.ffmpegOutputOptions.isEmpty()) {
            audio = folder.filePath(QFileInfo(path).completeBaseName() + QLatin1String(rendition.extension));
            runTool(QStringLiteral("ffmpeg"),
                QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-i"), path} +
                    rendition.ffmpegOutputOptions + QStringList{audio});
        }
        const QString text = transcribe(audio);
        errors += wordErrors(spokenWords(text), spokenWords(transcript));
        heard << text;
    }
    EXPECT_EQ(librivoxRecordings().size(), 5u);
    RecordProperty("wordErrors", int(errors));
    EXPECT_LE(errors, 3) << heard.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Librivox, QuomiCompareRenditions,
    ::testing::Values(Rendition{"published", {}, ".wav"},
        Rendition{"stereo44k",
            {QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
            ".wav"},
        Rendition{"aac", {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k")},
            ".m4a"}),
    [](const ::testing::TestParamInfo<Rendition>& info) { return std::string(info.param.name); });

TEST_F(QuomiCompareOnRealSpeech, givesNoTextForSilence)
{
    const QString silence = folder.filePath(QStringLiteral("silence.wav"));
    runTool(QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anullsrc=r=16000:cl=mono"),
            QStringLiteral("-t"), QStringLiteral("4"), silence});
    const QString report = folder.filePath(QStringLiteral("report.json"));
    EXPECT_EQ(transcribe(silence), QString());
    EXPECT_TRUE(QFileInfo::exists(report));
}

// Ten minutes of the recordings one after the other, each round in another order and with pauses of other lengths,
// so that the windows' seams fall in speech and in pauses alike. Read from a file, as QuomiCompare reads it.
TEST_F(QuomiCompareOnRealSpeech, tenMinutesKeepTheirWordsAndTheirWordsRiseInTime)
{
    const std::vector<PublishedRecording> recordings = librivoxRecordings();
    ASSERT_EQ(recordings.size(), 5u);
    constexpr int rate = 16000;
    kvt::Samples audio;
    QStringList said;
    double firstSpeech = -1;
    for (int round = 0; audio.size() < std::size_t(600 * rate); ++round) {
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            const PublishedRecording& recording = recordings[(i * 3 + std::size_t(round)) % recordings.size()];
            const std::vector<float> samples = readRecording(recording.path);
            if (firstSpeech < 0)
                firstSpeech = double(audio.size()) / rate;
            audio.insert(audio.end(), samples.begin(), samples.end());
            audio.insert(audio.end(), std::size_t(rate * (3 + (round * 7 + int(i) * 5) % 17) / 10), 0.0f);
            said += spokenWords(recording.transcript);
        }
    }
    const QString path = folder.filePath(QStringLiteral("ten-minutes.wav"));
    kvt::AudioIO::writeWAV(audio, rate, 1, path);
    const double duration = double(audio.size()) / rate;

    kvt::Quomi quomi(engine, kvt::ComputeUnits::cpuAndNeuralEngine);
    const kvt::Quomi::Result result = quomi.transcribeFile(path, {});
    const QStringList heard = spokenWords(result.text);
    RecordProperty("wordErrors", int(wordErrors(heard, said)));
    RecordProperty("words", int(said.size()));
    RecordProperty("realtimeFactor", std::to_string(result.realtimeFactor()));
    EXPECT_LT(double(wordErrors(heard, said)), 0.04 * double(said.size())) << result.text.toStdString();

    ASSERT_FALSE(result.words.empty());
    EXPECT_NEAR(result.duration, duration, 0.01);
    EXPECT_NEAR(result.words.front().start, firstSpeech, 1.0);
    EXPECT_GT(result.words.back().end, duration - 3.0) << "the last words are timed near the end of the audio";
    for (std::size_t i = 0; i < result.words.size(); ++i) {
        const kvt::Word& word = result.words[i];
        ASSERT_LE(word.start, word.end) << i;
        ASSERT_LE(word.end, duration) << i;
        if (i > 0)
            ASSERT_GE(word.start, result.words[i - 1].start) << "word " << i << " " << word.text.toStdString();
    }
}
