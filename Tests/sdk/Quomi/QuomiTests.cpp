#include "ScriptedModel.h"

#include "Quomi/Pipeline.h"
#include "Quomi/Quomi.h"
#include "Quomi/QuomiError.h"

#include "AudioIO/AudioIO.h"

#include "Support/Async/Failure.h"
#include "Support/Async/Spawn.h"

#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>

using namespace kvt;
using kvt::testing::ScriptedModel;
using kvt::testing::ScriptedWord;
using zindle::testing::runTask;
using zindle::testing::runUntil;

namespace {

std::shared_ptr<Quomi> load(const ScriptedModel& model)
{
    return runTask(Quomi::create(model.path(), std::nullopt));
}

QString errorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const QuomiError& error) {
        return error.message();
    }
    return {};
}

} // namespace

// Twenty words over 13 s: windows of 4 s that overlap by up to 3 s, so every word is heard by two or three windows
// and each seam has to keep exactly one copy; with fewer lanes than windows the lanes are handed windows in turn.
class Seams : public ::testing::TestWithParam<int>
{};

TEST_P(Seams, keepEveryWordOnceWhateverTheLaneCount)
{
    ScriptedModel model(GetParam());
    const std::shared_ptr<Quomi> quomi = load(model);
    const std::vector<ScriptedWord> script = ScriptedModel::script(20);
    std::vector<double> fractions;
    const Quomi::Result result = runTask(quomi->transcribe(ScriptedModel::audio(script, 13.0),
        [&](Quomi::Progress progress) { fractions.push_back(progress.fractionCompleted); }));

    EXPECT_EQ(result.text, ScriptedModel::transcript(script));
    ASSERT_EQ(result.words.size(), script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        EXPECT_NEAR(result.words[i].start, script[i].start, 0.1) << i;
        EXPECT_LE(result.words[i].end, script[i].start + ScriptedModel::burstSeconds + 0.1) << i;
        if (i > 0)
            EXPECT_GE(result.words[i].start, result.words[i - 1].end) << i;
    }
    EXPECT_DOUBLE_EQ(result.duration, 13.0);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
}

INSTANTIATE_TEST_SUITE_P(Lanes, Seams, ::testing::Values(1, 2, 3, 4, 7));

// A window cut where speech goes on loses the words around the cut, and one that runs on into the next phrase or
// starts right on its first sound hears whole phrases worse. Speech to 2.2 s, a pause to 2.7 s, and speech again
// with one short gap at 3.6 s, where the quietest point near the window's end of 4 s lies: the window ends in the
// middle of the pause and the next one starts there. Where the quietest point lies in a pause, the windows meet in
// its middle, not at its last silent frame; with no pause in the window's second half, the next window starts at
// the quietest point and the two overlap up to the window's end.
TEST(Quomi, windowsMeetInTheMiddleOfAPauseNearTheirEnd)
{
    ScriptedModel model;
    const Pipeline pipeline(Assets::load(model.path(), ComputeUnits::cpuAndNeuralEngine));
    const auto at = [](double seconds) { return std::int64_t(seconds * 16000); };
    Samples audio(std::size_t(at(4.2)));
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.3f * float(std::sin(double(i) * 0.07));
    const auto silence = [&](double from, double to) {
        std::fill(audio.begin() + at(from), audio.begin() + at(to), 0.0f);
    };
    const std::int64_t frame = at(0.02);

    silence(3.6, 3.64);
    const Pipeline::Boundary inSpeech = pipeline.nextBoundary(0, audio, 0);
    EXPECT_GT(inSpeech.start, at(3.6));
    EXPECT_LT(inSpeech.start, at(3.64));
    EXPECT_EQ(inSpeech.end, at(4.0));

    silence(2.2, 2.7);
    const Pipeline::Boundary movedBack = pipeline.nextBoundary(0, audio, 0);
    EXPECT_NEAR(double(movedBack.start), double(at(2.45)), double(frame));
    EXPECT_EQ(movedBack.end, movedBack.start);

    silence(3.3, 3.8);
    const Pipeline::Boundary inPause = pipeline.nextBoundary(0, audio, 0);
    EXPECT_NEAR(double(inPause.start), double(at(3.55)), double(frame));
    EXPECT_EQ(inPause.end, inPause.start);
}

// A window that holds several phrases parted by pauses drops some or hears them in another language, so a window
// of 4 s ends with its first phrase, 0.1 s into the first pause of at least 0.6 s after speech, and the next starts
// 0.1 s before that pause ends. Silence before any speech, shorter pauses and a pause that runs on past the window's
// end leave the cut to the quietest point near the end (a gap at 3.6 s) or to the middle of a pause there.
TEST(Quomi, aWindowEndsAtTheFirstPauseAfterItsFirstPhrase)
{
    ScriptedModel model;
    const Pipeline pipeline(Assets::load(model.path(), ComputeUnits::cpuAndNeuralEngine));
    const auto at = [](double seconds) { return std::int64_t(std::llround(seconds * 16000)); };
    struct Case
    {
        const char* what;
        std::vector<std::pair<double, double>> pauses;
        double start;
        double end;
    };
    const std::vector<Case> cases{
        {"two phrases", {{1.0, 1.8}}, 1.7, 1.1},
        {"three phrases", {{1.0, 1.8}, {2.4, 3.4}}, 1.7, 1.1},
        {"silence before the speech", {{0.0, 1.0}, {1.4, 2.4}}, 2.3, 1.5},
        {"a breath", {{1.0, 1.5}}, 3.62, 4.0},
        {"silence at the start only", {{0.0, 1.5}}, 3.62, 4.0},
        {"a pause past the end", {{3.0, 4.2}}, 3.5, 3.5},
    };
    for (const Case& test : cases) {
        Samples audio(std::size_t(at(4.2)));
        for (std::size_t i = 0; i < audio.size(); ++i)
            audio[i] = 0.3f * float(std::sin(double(i) * 0.07));
        std::fill(audio.begin() + at(3.6), audio.begin() + at(3.64), 0.0f);
        for (const auto& [from, to] : test.pauses)
            std::fill(audio.begin() + at(from), audio.begin() + at(to), 0.0f);
        const Pipeline::Boundary boundary = pipeline.nextBoundary(0, audio, 0);
        EXPECT_NEAR(double(boundary.start), double(at(test.start)), double(at(0.02))) << test.what;
        EXPECT_NEAR(double(boundary.end), double(at(test.end)), double(at(0.02))) << test.what;
    }
}

TEST(Quomi, silenceGivesNoTextAndNoSamplesFails)
{
    ScriptedModel model;
    const std::shared_ptr<Quomi> quomi = load(model);
    const Quomi::Result silent = runTask(quomi->transcribe(Samples(16000 * 9, 0.0f)));
    EXPECT_EQ(silent.text, QString());
    EXPECT_TRUE(silent.words.empty());
    EXPECT_DOUBLE_EQ(silent.duration, 9.0);

    EXPECT_EQ(errorOf([&] { runTask(quomi->transcribe(Samples{})); }), QStringLiteral("invalid audio: no samples"));
}

// A transcription whose task is cancelled makes no model call after that: cancelled while its first window is
// reported, a recording of many windows is encoded no further.
TEST(Quomi, aCancelledTranscriptionStopsAtOnce)
{
    ScriptedModel model(2);
    const std::shared_ptr<Quomi> quomi = load(model);
    std::atomic<int> reports = 0;
    std::latch cancelled(1);
    const zindle::Spawned<Quomi::Result> transcription =
        zindle::spawn(quomi->transcribe(ScriptedModel::audio(ScriptedModel::script(38), 24.0), [&](Quomi::Progress) {
            if (reports++ == 0)
                cancelled.wait();
        }));
    ASSERT_TRUE(runUntil([&] { return reports > 0; }));
    transcription.cancel();
    cancelled.count_down();
    ASSERT_TRUE(runUntil([&] { return transcription.isDone(); }));
    EXPECT_THROW(transcription.result(), zindle::TaskCancelled);
    EXPECT_EQ(reports, 1);
}

TEST(Quomi, audioShorterThanAWindowAndAtAnotherRate)
{
    ScriptedModel model(2);
    const std::shared_ptr<Quomi> quomi = load(model);
    const std::vector<ScriptedWord> script = ScriptedModel::script(3);
    const Quomi::Result shortClip = runTask(quomi->transcribe(ScriptedModel::audio(script, 2.0)));
    EXPECT_EQ(shortClip.text, QStringLiteral("w0 w1 w2"));

    // The same audio at 48 kHz (each sample three times) is brought down to the model's rate first.
    Samples threeTimes;
    for (float sample : ScriptedModel::audio(script, 2.0))
        threeTimes.insert(threeTimes.end(), 3, sample);
    const Quomi::Result resampled = runTask(quomi->transcribe(threeTimes, 48000.0));
    EXPECT_EQ(resampled.text, QStringLiteral("w0 w1 w2"));
    EXPECT_NEAR(resampled.duration, 2.0, 1e-9);
}

TEST(Quomi, transcribesFilesOfAnyChannelCountChunkByChunk)
{
    ScriptedModel model;
    const std::shared_ptr<Quomi> quomi = load(model);
    const std::vector<ScriptedWord> script = ScriptedModel::script(12);
    const Samples mono = ScriptedModel::audio(script, 8.0);
    // The scripted words need exact loudness, which a resampling filter would smear; rates are AudioIO's tests.
    const Samples stereo = Resample::interleave({mono, mono});
    zindle::TemporaryFolder folder(QStringLiteral("quomi-audio-"));
    const QString wav = folder.filePath(QStringLiteral("stereo.caf"));
    AudioIO::write(stereo, 16000, 2, wav, AudioFileFormat::wav());
    const Quomi::Result result = runTask(quomi->transcribe(wav));
    EXPECT_EQ(result.text, ScriptedModel::transcript(script));
    EXPECT_NEAR(result.duration, 8.0, 0.01);

    const QString empty = folder.filePath(QStringLiteral("empty.wav"));
    AudioIO::writeWAV({}, 16000, 1, empty);
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_EQ(errorOf([&] { runTask(quomi->transcribe(empty)); }),
        QStringLiteral("invalid audio: ") + empty + QStringLiteral(" decoded to no audio"));
    const QString text = folder.filePath(QStringLiteral("notes.wav"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are not samples");
    file.close();
    EXPECT_TRUE(
        errorOf([&] { runTask(quomi->transcribe(text)); }).startsWith(QStringLiteral("invalid audio: ") + text + u':'));
}

TEST(Quomi, incompleteOrBrokenFoldersFailWithTheirSentence)
{
    {
        ScriptedModel model;
        QDir(model.filePath(QuomiModel::decodeStep)).removeRecursively();
        EXPECT_EQ(errorOf([&] { load(model); }),
            QStringLiteral("invalid model: missing decoder.openvino in ") + model.path());
    }
    {
        ScriptedModel model;
        QFile::resize(model.filePath(QStringLiteral("embedding.f16")), 17);
        EXPECT_EQ(
            errorOf([&] { load(model); }), QStringLiteral("invalid model: embedding.f16 has 17 bytes, expected 18"));
    }
    const auto edited = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& meta) { meta[QLatin1StringView(key)] = value; };
    };
    struct Case
    {
        const char* key;
        QJsonValue value;
        const char* sentence;
    };
    const Case cases[] = {
        {"valid_frames", 0, "invalid model: model metadata has invalid geometry"},
        {"n_fft", 200000, "invalid model: model metadata has invalid geometry"},
        {"n_rows", 1, "invalid model: model metadata has invalid geometry"},
        {"n_rows", qint64(1) << 40, "invalid model: model metadata has invalid geometry"},
        {"joint_hidden", qint64(3037000500), "invalid model: model metadata has invalid geometry"},
        {"vocab_size", 9, "invalid model: vocabulary is smaller than the model's vocab size"},
        {"blank_idx", -1, "invalid model: model metadata has an invalid vocabulary"},
        {"decode_width", 0, "invalid model: model metadata has invalid decode geometry"},
    };
    for (const Case& c : cases) {
        ScriptedModel model(4, edited(c.key, c.value));
        EXPECT_EQ(errorOf([&] { load(model); }), QString::fromLatin1(c.sentence)) << c.key;
    }
}
