// Recognition while the key is held, with the installed speech engine and the detector on human speech: a dictation
// of published recordings is cut at its pauses, and at quiet points where speech goes on, while it is
// recorded, and gives at release the words that the whole recording gives, or fewer errors. Needs
// `scripts/test-models speech`.

#include "Speech/Local/EarlyTranscription.h"
#include "Speech/Local/LocalModels.h"

#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Networks/Silero/SpeechDetector.h"
#include "Quomi/Quomi.h"

#include "Support/Files/Files.h"

#include "Doubles/PublishedModels.h"
#include "Doubles/PublishedRecordings.h"
#include "Doubles/PublishedTexts.h"
#include "Doubles/RunLoop.h"
#include "Doubles/SpokenSamples.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::runTask;
using zindle::testing::runUntil;

namespace {

constexpr std::size_t second = 16000;

// A recording with the silence before and after its speech cut to `margin` samples each, as the detector hears it.
std::vector<float> speechWithin(const std::vector<float>& samples, std::size_t margin)
{
    SpeechDetector detector(QStringLiteral(ZINDLE_TEST_DETECTOR));
    const std::vector<float> probabilities = detector.probabilities(samples);
    const auto speech = [](float probability) { return probability >= SpeechDetector::speechProbability; };
    const auto first =
        std::size_t(std::find_if(probabilities.begin(), probabilities.end(), speech) - probabilities.begin());
    const auto last =
        std::size_t(std::find_if(probabilities.rbegin(), probabilities.rend(), speech).base() - probabilities.begin());
    const std::size_t from = first * SpeechDetector::pieceSamples;
    const std::size_t to = std::min(samples.size(), last * SpeechDetector::pieceSamples);
    return {samples.begin() + std::ptrdiff_t(from - std::min(from, margin)),
        samples.begin() + std::ptrdiff_t(std::min(samples.size(), to + margin))};
}

class EarlyTranscriptionOnRealSpeech : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString published;
        ZINDLE_REQUIRE_PUBLISHED_MODEL(published, QStringLiteral("speech"));
        const QString engine = root.filePath(QStringLiteral("models/kelvatra-labs/quomi"));
        QDir().mkpath(QFileInfo(engine).absolutePath());
        ASSERT_TRUE(QFile::link(published + QStringLiteral("/Models/models/kelvatra-labs/quomi"), engine));
        const QString detector =
            root.filePath(QStringLiteral("models/snakers4/silero-vad/silero_vad_op18_ifless.onnx"));
        QDir().mkpath(QFileInfo(detector).absolutePath());
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZINDLE_TEST_DETECTOR), detector));
        writeFileAtomically(root.filePath(QStringLiteral("installed.json")),
            QJsonDocument(
                QJsonObject{{QStringLiteral("speechPath"), engine}, {QStringLiteral("tokenizerPath"), QString()},
                    {QStringLiteral("engine"), QStringLiteral("quomi")}})
                .toJson());
        models = std::make_unique<LocalModels>(LocalModelsSetup{.modelsRoot = root.path(),
            .manifestPath =
                qEnvironmentVariable("ZINDLE_SOURCE_DIR") + QStringLiteral("/Resources/LocalModelPack.json"),
            .hub = QUrl(QStringLiteral("http://127.0.0.1:9"))});
        runTask(models->prepareSpeechOnly(), std::chrono::minutes(3));
    }

    // The text of a dictation recognised while it is recorded: handed over in tenths of a second, each piece cut at
    // a pause transcribed before more is handed over, as the engine keeps up while the speaker goes on.
    QString heardWhileHeld(const std::vector<float>& samples, int pieces)
    {
        return heardWhileHeldIn(samples, pieces).first;
    }

    // The same, with the number of pieces transcribed before release.
    std::pair<QString, int> heardWhileHeldIn(const std::vector<float>& samples, int pieces)
    {
        const std::shared_ptr<EarlyTranscription> early = runTask(models->listen());
        EXPECT_TRUE(early);
        if (!early)
            return {};
        for (std::size_t start = 0; start < samples.size(); start += second / 10) {
            early->hear(std::span(samples).subspan(start, std::min(second / 10, samples.size() - start)));
            const std::int64_t whole = std::int64_t(std::min(samples.size(), start + second / 10)) /
                EarlyTranscription::pieceSamples * EarlyTranscription::pieceSamples;
            EXPECT_TRUE(runUntil(
                [&] { return early->examined() == whole && !early->transcribing(); }, std::chrono::minutes(1)));
        }
        EXPECT_GE(early->transcribed(), pieces);
        return {runTask(models->transcribe(samples, early), std::chrono::minutes(2)), early->transcribed()};
    }

    // The text of a dictation handed over in chunks of `chunk` samples, as fast as they come: the detector and the
    // recogniser keep up as far as they can, as on a busy computer.
    QString heardInChunks(const std::vector<float>& samples, std::size_t chunk)
    {
        const std::shared_ptr<EarlyTranscription> early = runTask(models->listen());
        EXPECT_TRUE(early);
        if (!early)
            return {};
        for (std::size_t start = 0; start < samples.size(); start += chunk) {
            early->hear(std::span(samples).subspan(start, std::min(chunk, samples.size() - start)));
            zindle::testing::runPending();
        }
        return runTask(models->transcribe(samples, early), std::chrono::minutes(2));
    }

    // What the engine itself makes of the whole recording.
    QString engineText(const std::vector<float>& samples)
    {
        std::vector<float> padded(second / 2, 0.0f);
        padded.insert(padded.end(), samples.begin(), samples.end());
        return SpeechSanitizer::clean(engine().transcribeSamples(padded, {}).text);
    }

    kvt::Quomi& engine()
    {
        if (!engine_)
            engine_ = std::make_unique<kvt::Quomi>(
                root.filePath(QStringLiteral("models/kelvatra-labs/quomi")), kvt::ComputeUnits::cpuAndNeuralEngine);
        return *engine_;
    }

    TemporaryFolder root{QStringLiteral("models-")};
    std::unique_ptr<kvt::Quomi> engine_;
    std::unique_ptr<LocalModels> models;
};

} // namespace

TEST_F(EarlyTranscriptionOnRealSpeech, WordsFoundAtThePausesAreThoseOfTheWholeRecordingOrBetter)
{
    const std::vector<zindle::testing::PublishedRecording> recordings = zindle::testing::librivoxRecordings();
    ASSERT_EQ(recordings.size(), 5u);
    const std::vector<float> pause(second, 0.0f);
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const zindle::testing::PublishedRecording& first = recordings[i];
        const zindle::testing::PublishedRecording& second = recordings[(i + 1) % recordings.size()];
        std::vector<float> samples = zindle::testing::readRecording(first.path);
        samples.insert(samples.end(), pause.begin(), pause.end());
        const std::vector<float> more = zindle::testing::readRecording(second.path);
        samples.insert(samples.end(), more.begin(), more.end());
        const QStringList said = zindle::testing::spokenWords(first.transcript + u' ' + second.transcript);

        const QString whole = runTask(models->transcribe(samples), std::chrono::minutes(2));
        const QString early = heardWhileHeld(samples, 1);
        const qsizetype earlyErrors = zindle::testing::wordErrors(zindle::testing::spokenWords(early), said);
        const qsizetype wholeErrors = zindle::testing::wordErrors(zindle::testing::spokenWords(whole), said);
        EXPECT_LE(earlyErrors, wholeErrors) << "whole: " << whole.toStdString() << "\nearly: " << early.toStdString();

        // Released in the pause after the first: the text is there, in the words of the whole recording.
        std::vector<float> alone = zindle::testing::readRecording(first.path);
        alone.insert(alone.end(), pause.begin(), pause.end());
        const QString aloneWhole = runTask(models->transcribe(alone), std::chrono::minutes(2));
        EXPECT_EQ(zindle::testing::spokenWords(heardWhileHeld(alone, 1)), zindle::testing::spokenWords(aloneWhole));
    }
}

// Sentences spoken one after the other, with the short pause a speaker leaves between phrases (about a third of a
// second): each pause is a cut, and the words are those of the whole recording, or better.
TEST_F(EarlyTranscriptionOnRealSpeech, ShortPausesBetweenPhrasesAreCutsThatKeepTheWords)
{
    const std::vector<zindle::testing::PublishedRecording> recordings = zindle::testing::librivoxRecordings();
    std::vector<float> samples;
    QStringList said;
    for (const zindle::testing::PublishedRecording& recording : recordings) {
        const std::vector<float> sentence = speechWithin(zindle::testing::readRecording(recording.path), second / 6);
        samples.insert(samples.end(), sentence.begin(), sentence.end());
        said += zindle::testing::spokenWords(recording.transcript);
    }
    const QString whole = runTask(models->transcribe(samples), std::chrono::minutes(2));
    const QString early = heardWhileHeld(samples, int(recordings.size()) - 1);
    const qsizetype earlyErrors = zindle::testing::wordErrors(zindle::testing::spokenWords(early), said);
    const qsizetype wholeErrors = zindle::testing::wordErrors(zindle::testing::spokenWords(whole), said);
    EXPECT_LE(earlyErrors, wholeErrors) << "whole: " << whole.toStdString() << "\nearly: " << early.toStdString();
}

// Speech that goes on without a pause is cut at its quietest point every four seconds or so, and the pieces, which
// overlap there, are joined where their words agree: over each published recording alone, all of them said one after
// the other with the tenth of a second a speaker may leave between sentences, and the declaration said so in Spanish,
// the words are those of the whole recordings, or fewer errors. Pieces cut at 2 to 3 s lose words here.
TEST_F(EarlyTranscriptionOnRealSpeech, GapsBetweenWordsInContinuingSpeechAreCutsThatKeepTheWords)
{
    struct Dictation
    {
        QString name;
        std::vector<float> samples;
        QStringList said;
    };
    std::vector<Dictation> dictations;
    const std::vector<zindle::testing::PublishedRecording> recordings = zindle::testing::librivoxRecordings();
    std::vector<std::vector<float>> sentences;
    for (const zindle::testing::PublishedRecording& recording : recordings) {
        std::vector<float> alone = zindle::testing::readRecording(recording.path);
        sentences.push_back(speechWithin(alone, second / 20));
        dictations.push_back({QFileInfo(recording.path).baseName(), std::move(alone),
            zindle::testing::spokenWords(recording.transcript)});
    }
    Dictation english{QStringLiteral("the recordings one after the other"), {}, {}};
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const std::size_t next = (i + 1) % recordings.size();
        Dictation pair{dictations[i].name + QStringLiteral(" and the next"), sentences[i], dictations[i].said};
        pair.samples.insert(pair.samples.end(), sentences[next].begin(), sentences[next].end());
        pair.said += dictations[next].said;
        dictations.push_back(std::move(pair));
        english.samples.insert(english.samples.end(), sentences[i].begin(), sentences[i].end());
        english.said += dictations[i].said;
    }
    dictations.push_back(std::move(english));
    Dictation spanish{QStringLiteral("the declaration in Spanish"), {}, {}};
    for (const QString& said : zindle::testing::spanishDeclaration()) {
        const std::vector<float> sentence =
            speechWithin(zindle::testing::spoken(said, QStringLiteral("es")), second / 20);
        spanish.samples.insert(spanish.samples.end(), sentence.begin(), sentence.end());
        spanish.said += zindle::testing::spokenWords(said);
    }
    dictations.push_back(std::move(spanish));

    qsizetype earlyErrors = 0;
    qsizetype wholeErrors = 0;
    std::string found;
    for (const Dictation& dictation : dictations) {
        const QString whole = runTask(models->transcribe(dictation.samples), std::chrono::minutes(2));
        const auto [early, pieces] = heardWhileHeldIn(dictation.samples, 0);
        if (dictation.samples.size() > 15 * second)
            EXPECT_GT(pieces, 0) << dictation.name.toStdString() << " is cut";
        const qsizetype errors = zindle::testing::wordErrors(zindle::testing::spokenWords(early), dictation.said);
        const qsizetype errorsWhole = zindle::testing::wordErrors(zindle::testing::spokenWords(whole), dictation.said);
        earlyErrors += errors;
        wholeErrors += errorsWhole;
        found += QStringLiteral("%1: %2 pieces before release, %3 errors, %4 whole\nwhole: %5\nearly: %6\n")
                     .arg(dictation.name)
                     .arg(pieces)
                     .arg(errors)
                     .arg(errorsWhole)
                     .arg(whole, early)
                     .toStdString();
    }
    EXPECT_LE(earlyErrors, wholeErrors) << found;
}

// The same recording gives the same text, letter for letter, whenever each of its pieces was transcribed: handed over
// at once, in tenths of a second with the recogniser keeping up, or as fast as the microphone gives it while the
// recogniser lags; and that text is the whole recording's, as the engine hears it, with its punctuation and capitals.
// The recordings: a sentence with the silence of a release after it, two sentences with a pause between them,
// sentences with a pause in the middle, where the words before it are no sentence of their own, and speech without a
// pause, which is cut in speech.
TEST_F(EarlyTranscriptionOnRealSpeech, TheTextIsTheWholeRecordingsHoweverThePiecesWereTimed)
{
    const auto silence = [](double seconds) { return std::vector<float>(std::size_t(seconds * double(second)), 0.0f); };
    const auto joined = [](std::initializer_list<std::vector<float>> parts) {
        std::vector<float> all;
        for (const std::vector<float>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A pause in the middle of a sentence: silence in the quietest 20 ms near its middle, between two words.
    const auto pausedMidway = [&](const std::vector<float>& sentence, double seconds) {
        const std::size_t frame = second / 50;
        std::size_t quietest = sentence.size() / 2;
        float least = std::numeric_limits<float>::max();
        for (std::size_t at = sentence.size() * 2 / 5; at + frame < sentence.size() * 3 / 5; at += frame / 2) {
            float energy = 0;
            for (std::size_t i = at; i < at + frame; ++i)
                energy += sentence[i] * sentence[i];
            if (energy < least) {
                least = energy;
                quietest = at + frame / 2;
            }
        }
        return joined({std::vector<float>(sentence.begin(), sentence.begin() + std::ptrdiff_t(quietest)),
            silence(seconds), std::vector<float>(sentence.begin() + std::ptrdiff_t(quietest), sentence.end())});
    };
    const std::vector<float> sentence = zindle::testing::readRecording(zindle::testing::librivoxRecording(880));
    const std::vector<float> before = zindle::testing::readRecording(zindle::testing::librivoxRecording(930));
    const std::vector<float> longer = zindle::testing::readRecording(zindle::testing::librivoxRecording(870));
    // The engine's own text of the whole recording, where the pieces give the same: of the first 7 s of the longer
    // sentence it writes "Mr." where the piece gives "mister", and across the long pause mid-sentence the piece after
    // it, heard alone, begins with a word that nobody said.
    const struct
    {
        const char* what;
        std::vector<float> samples;
        bool engines = true;
    } dictations[] = {
        {"a sentence", joined({sentence, silence(1)})},
        {"two sentences with a pause", joined({before, silence(0.6), sentence, silence(0.12)})},
        {"a pause mid-sentence", joined({pausedMidway(sentence, 0.5), silence(0.3)})},
        {"a short pause mid-sentence", joined({pausedMidway(longer, 0.3), silence(0.5)})},
        {"a long pause mid-sentence", joined({pausedMidway(longer, 1), silence(0.5)}), false},
        {"7 s without a pause, released mid-sentence", std::vector<float>(longer.begin(), longer.begin() + 7 * second),
            false},
        {"two sentences without a pause", joined({longer, sentence, silence(0.3)})},
    };
    // The recogniser writes this speaker's "ill-disposed" with or without its hyphen as the silence around it changes.
    const auto unhyphenated = [](QString text) { return text.replace(u'-', u' '); };
    for (const auto& dictation : dictations) {
        const QString text = heardInChunks(dictation.samples, dictation.samples.size());
        if (dictation.engines)
            EXPECT_EQ(unhyphenated(text), unhyphenated(engineText(dictation.samples))) << dictation.what;
        EXPECT_EQ(heardWhileHeld(dictation.samples, 0), text) << dictation.what;
        for (const std::size_t chunk : {second / 50, second})
            EXPECT_EQ(heardInChunks(dictation.samples, chunk), text) << dictation.what << ", chunks of " << chunk;
    }
}
