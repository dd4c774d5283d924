// Recognition while the key is held, with a detector that hears loud pieces as speech and a recogniser that names
// the length of what it was given, so that each test reads where the cuts fell.

#include "Speech/Local/EarlyTranscription.h"

#include "Core/ZindleError.h"
#include "Support/Async/Channel.h"

#include "Doubles/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zindle;
using zindle::testing::runPending;
using zindle::testing::runTask;
using zindle::testing::runUntil;
using zindle::testing::settle;

namespace {

constexpr std::int64_t second = 16000;

// Speech is a loud tone, a pause is silence: `seconds` of each, in turn, from speech.
std::vector<float> recording(std::initializer_list<double> seconds)
{
    std::vector<float> samples;
    bool loud = true;
    for (double length : seconds) {
        for (std::int64_t i = 0; i < std::int64_t(length * double(second)); ++i)
            samples.push_back(loud ? 0.3f * float(std::sin(double(i) * 0.07)) : 0.0f);
        loud = !loud;
    }
    return samples;
}

struct Listener
{
    std::vector<std::int64_t> heard; // the length of the words of each piece the recogniser was given
    std::vector<std::int64_t> context; // and of the audio before them that it heard them with
    std::optional<std::int64_t> failFrom; // the first recognition that fails, and all after it
    bool failsStopped = false; // and whether it fails as stopped, though nobody stopped it
    std::shared_ptr<Channel<bool>> gate; // when set, each recognition ends only once the test lets it
    int stopped = 0; // recognitions cancelled while they waited at the gate
    std::shared_ptr<EarlyTranscription> early = std::make_shared<EarlyTranscription>(
        [](std::span<const float> samples) {
            std::vector<float> probabilities;
            for (std::size_t start = 0; start < samples.size(); start += EarlyTranscription::pieceSamples) {
                const std::size_t end = std::min(samples.size(), start + EarlyTranscription::pieceSamples);
                float peak = 0;
                for (std::size_t i = start; i < end; ++i)
                    peak = std::max(peak, std::abs(samples[i]));
                probabilities.push_back(peak > 0.1f ? 0.9f : 0.1f);
            }
            return probabilities;
        },
        [this](std::vector<float> samples, std::int64_t wordsFrom) -> Task<QString> {
            heard.push_back(std::int64_t(samples.size()) - wordsFrom);
            context.push_back(wordsFrom);
            if (gate) {
                try {
                    co_await gate->receive();
                } catch (const TaskCancelled&) {
                    ++stopped;
                    throw;
                }
            }
            if (failFrom && std::int64_t(heard.size()) >= *failFrom) {
                if (failsStopped)
                    throw TaskCancelled();
                throw ZindleError(QStringLiteral("The recogniser failed."));
            }
            co_return QString::number(samples.size() - std::size_t(wordsFrom));
        });

    ~Listener()
    {
        early->cancel();
        settle();
    }

    // Hands the recording over in tenths of a second, and lets the detector catch up with each.
    void hearAll(const std::vector<float>& samples)
    {
        for (std::size_t start = 0; start < samples.size(); start += second / 10) {
            const std::size_t count = std::min<std::size_t>(second / 10, samples.size() - start);
            early->hear(std::span(samples).subspan(start, count));
            const auto whole =
                std::int64_t(start + count) / EarlyTranscription::pieceSamples * EarlyTranscription::pieceSamples;
            ASSERT_TRUE(runUntil([&] { return early->examined() == whole; }));
        }
        runPending();
    }
};

} // namespace

TEST(EarlyTranscription, APauseCutsTheWordsBeforeItAndReleaseTranscribesOnlyWhatFollows)
{
    Listener listener;
    const std::vector<float> samples = recording({3, 1, 2.5});
    listener.hearAll(samples);
    ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == 1; }));
    // The cut falls in the middle of the pause as the detector first hears it, where no word is split.
    const std::int64_t cut = listener.early->cut();
    EXPECT_GT(cut, 3 * second);
    EXPECT_LT(cut, 4 * second);
    EXPECT_EQ(listener.heard, std::vector<std::int64_t>{cut});

    // What follows a long pause begins shortly before the speech after it, and is heard alone: the rest of the pause
    // holds no words.
    const std::optional<QString> text = runTask(listener.early->finish(samples));
    const std::int64_t rest = std::int64_t(samples.size()) - (4 * second - EarlyTranscription::pauseSamples / 2);
    EXPECT_EQ(listener.heard, (std::vector<std::int64_t>{cut, rest}));
    EXPECT_EQ(listener.context, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(text, QString::number(cut) + u' ' + QString::number(rest));
}

// What follows a short pause is heard after about a second of the words before the cut, from a quiet point.
TEST(EarlyTranscription, ThePieceAfterAShortPauseIsHeardWithTheWordsBeforeIt)
{
    Listener listener;
    std::vector<float> samples = recording({3, 0.3, 2.5});
    const auto quiet = std::size_t(2.2 * double(second));
    std::fill_n(samples.begin() + std::ptrdiff_t(quiet), 2 * EarlyTranscription::quietFrameSamples, 0.0f);
    listener.hearAll(samples);
    ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == 1; }));
    const std::int64_t cut = listener.early->cut();
    const std::optional<QString> text = runTask(listener.early->finish(samples));
    ASSERT_EQ(listener.context.size(), 2u);
    const std::int64_t contextFrom = cut - listener.context[1];
    EXPECT_GE(contextFrom, std::int64_t(quiet));
    EXPECT_LE(contextFrom, std::int64_t(quiet) + EarlyTranscription::quietFrameSamples);
    EXPECT_EQ(listener.heard, (std::vector<std::int64_t>{cut, std::int64_t(samples.size()) - cut}));
    EXPECT_EQ(text, QString::number(cut) + u' ' + QString::number(std::int64_t(samples.size()) - cut));
}

// The words are transcribed ahead once a gap's silence follows them, in case the speaker has finished: released then,
// or after a pause, the text is there.
TEST(EarlyTranscription, WithNoSpeechAfterTheLastWordsTheTextIsThereAtRelease)
{
    for (const double silence : {0.2, 1.2}) {
        Listener listener;
        // The recording goes on after what the clock last handed over: the detector hears the rest at release.
        const std::vector<float> samples = recording({3, silence});
        listener.hearAll(std::vector<float>(samples.begin(), samples.end() - second / 20));
        ASSERT_TRUE(runUntil([&] { return listener.heard.size() == 1u; })) << silence;
        runPending();
        EXPECT_EQ(runTask(listener.early->finish(samples)), QString::number(listener.heard[0])) << silence;
        EXPECT_EQ(listener.heard.size(), 1u) << silence;
    }
}

// A piece of silence after the words starts their transcription as soon as the recording reaches the end of a piece
// cut at a pause there; speech in the piece after it stops that transcription.
TEST(EarlyTranscription, TheWordsAreTranscribedAheadOnceAPieceOfSilenceFollowsThem)
{
    constexpr auto piece = std::size_t(EarlyTranscription::pieceSamples);
    constexpr auto wordsEnd = std::size_t(EarlyTranscription::wordsEndSamples);
    const std::vector<float> tone = recording({4});
    Listener listener;
    listener.gate = std::make_shared<Channel<bool>>();
    // Words too short to cut off at the gap that the speech after them makes.
    std::vector<float> samples(tone.begin(), tone.begin() + 64 * piece);
    const auto words = std::int64_t(samples.size());
    samples.resize(samples.size() + wordsEnd - 1, 0.0f);
    listener.hearAll(samples);
    EXPECT_TRUE(listener.heard.empty()) << "the end of the words is not recorded yet";

    listener.early->hear(std::vector<float>(1, 0.0f));
    ASSERT_TRUE(runUntil([&] { return listener.heard.size() == 1u; }));
    EXPECT_EQ(listener.heard[0], words + EarlyTranscription::wordsEndSamples);
    listener.early->hear(std::span(tone).first(piece));
    ASSERT_TRUE(runUntil([&] { return listener.stopped == 1; }));
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST(EarlyTranscription, ReleaseWaitsForThePieceUnderWayAndThenTranscribesTheRest)
{
    Listener listener;
    listener.gate = std::make_shared<Channel<bool>>();
    const std::vector<float> samples = recording({3, 1, 2});
    listener.hearAll(samples);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.early->transcribed(), 0);
    const Spawned<std::optional<QString>> finished = spawn(listener.early->finish(samples));
    ASSERT_TRUE(runUntil([&] { return listener.early->examined() == std::int64_t(samples.size()); }));
    runPending();
    EXPECT_FALSE(finished.isDone());
    EXPECT_EQ(listener.heard.size(), 1u) << "the rest waits for the piece under way";
    listener.gate->send(true);
    listener.gate->send(true);
    ASSERT_TRUE(runUntil([&] { return finished.isDone(); }));
    const std::optional<QString> text = finished.result();
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0], listener.early->cut());
    EXPECT_EQ(listener.heard[1], std::int64_t(samples.size()) - (4 * second - EarlyTranscription::pauseSamples / 2));
    EXPECT_EQ(text, QString::number(listener.heard[0]) + u' ' + QString::number(listener.heard[1]));
}

// Without a cut the speech is one piece, from shortly before it begins to shortly after it ends; after a piece failed,
// or its recognition stopped while the dictation went on, the caller transcribes the whole recording as before.
TEST(EarlyTranscription, WithoutACutTheSpeechIsOnePieceAndAFailedPieceLeavesTheRecordingToTheCaller)
{
    const struct
    {
        const char* what;
        std::initializer_list<double> seconds;
        std::optional<std::int64_t> failFrom;
        std::optional<std::int64_t> text; // the length of the words of the one piece, or nothing
        bool failsStopped = false;
    } cases[] = {
        {"speech without a pause", {6}, std::nullopt, 6 * second},
        {"gaps between words too short to cut in", {2, 0.06, 2, 0.06, 2}, std::nullopt, std::int64_t(6.12 * second)},
        {"speech and silence", {1.024, 1}, std::nullopt, 1.024 * second + EarlyTranscription::wordsEndSamples},
        {"a piece that failed", {3, 1, 2}, 1, std::nullopt},
        {"a piece cut in a gap that failed", {3.5, 0.15, 2}, 1, std::nullopt},
        {"a piece whose recognition stopped by itself", {3, 1, 2}, 1, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Listener listener;
        listener.failFrom = c.failFrom;
        listener.failsStopped = c.failsStopped;
        const std::vector<float> samples = recording(c.seconds);
        listener.hearAll(samples);
        const std::optional<QString> text = runTask(listener.early->finish(samples));
        if (c.text)
            EXPECT_EQ(text, QString::number(*c.text)) << c.what;
        else
            EXPECT_EQ(text, std::nullopt) << c.what;
    }
}

// The pieces, and so the text, follow from the recording alone: handed over at once, in tenths of a second with the
// recogniser keeping up, in 20 ms chunks, or while the recogniser lags and each recognition ends only when the next
// chunk comes, a recording gives the same text. Each piece of it is recognised once, but for words transcribed ahead
// that speech then followed.
TEST(EarlyTranscription, TheTextIsTheSameHoweverFastTheRecogniserKeptUp)
{
    const std::initializer_list<double> dictations[] = {
        {3, 1, 2.5},
        {1.5, 0.3, 2, 0.2, 1.5, 0.5},
        {2, 0.15, 1.5, 0.15, 2, 0.3},
        {3, 1, 1.5, 0.15, 1.5, 0.15, 1, 0.13},
        {1.2, 0.6, 1.5, 1, 1, 0.05},
    };
    for (const auto& seconds : dictations) {
        const std::vector<float> samples = recording(seconds);
        Listener atOnce;
        atOnce.early->hear(samples);
        const std::optional<QString> text = runTask(atOnce.early->finish(samples));
        ASSERT_TRUE(text);

        Listener kept;
        kept.hearAll(samples);
        EXPECT_EQ(runTask(kept.early->finish(samples)), text) << "kept up, " << text->toStdString();

        for (const bool lagging : {false, true}) {
            Listener chunks;
            if (lagging)
                chunks.gate = std::make_shared<Channel<bool>>();
            std::size_t released = 0;
            const auto releaseOne = [&] {
                if (lagging && chunks.heard.size() > released) {
                    chunks.gate->send(true);
                    ++released;
                }
            };
            for (std::size_t start = 0; start < samples.size(); start += second / 50) {
                chunks.early->hear(
                    std::span(samples).subspan(start, std::min<std::size_t>(second / 50, samples.size() - start)));
                runPending();
                releaseOne();
            }
            const Spawned<std::optional<QString>> finished = spawn(chunks.early->finish(samples));
            ASSERT_TRUE(runUntil([&] {
                releaseOne();
                return finished.isDone();
            }));
            EXPECT_EQ(finished.result(), text) << (lagging ? "lagging, " : "in chunks, ") << text->toStdString();
        }
    }
}

// Speech that goes on without a pause is cut in the middle of a gap between words once the piece since the last cut,
// from where its speech begins, can stand alone. The words before each gap are transcribed ahead as it opens, in case
// the speaker has finished, and the speech after it stops them; an earlier gap is no cut, and release transcribes the
// rest.
TEST(EarlyTranscription, SpeechThatGoesOnIsCutInAGapBetweenWordsOnceThePieceCanStandAlone)
{
    const struct
    {
        const char* what;
        std::initializer_list<double> seconds;
        int pieces; // cut before release
        double gapFrom, gapTo; // the gap that the last cut falls in, in seconds
        std::vector<std::size_t> kept; // the recognitions whose words make the text, in order
    } cases[] = {
        {"a gap before the piece can stand alone is no cut", {2, 0.15, 1.5, 0.15, 2}, 1, 3.65, 3.8, {1, 2}},
        {"after a pause, the piece begins with the speech", {3, 1, 1.5, 0.15, 1.5, 0.15, 1}, 2, 7.15, 7.3, {0, 3, 4}},
    };
    for (const auto& c : cases) {
        Listener listener;
        const std::vector<float> samples = recording(c.seconds);
        listener.hearAll(samples);
        ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == c.pieces; })) << c.what;
        const std::int64_t cut = listener.early->cut();
        EXPECT_GT(cut, std::int64_t(c.gapFrom * double(second))) << c.what;
        EXPECT_LT(cut, std::int64_t(c.gapTo * double(second))) << c.what;

        const std::optional<QString> text = runTask(listener.early->finish(samples));
        ASSERT_EQ(listener.heard.size(), c.kept.back() + 1) << c.what;
        EXPECT_EQ(listener.heard.back(), std::int64_t(samples.size()) - cut) << c.what;
        QStringList words;
        for (const std::size_t kept : c.kept)
            words.push_back(QString::number(listener.heard[kept]));
        EXPECT_EQ(text, words.join(u' ')) << c.what;
    }
}

// Speech that the detector hears only at release, after a gap, is cut there as it would have been while the key was
// held: the words before the gap, transcribed ahead as it opened, are transcribed again up to the cut.
TEST(EarlyTranscription, SpeechHeardAtReleaseAfterAGapIsCutThereAsWhileTheKeyWasHeld)
{
    Listener listener;
    const std::vector<float> samples = recording({3.5, 0.2, 1});
    // The clock last handed over the gap; the words after it come with the release.
    listener.hearAll(std::vector<float>(samples.begin(), samples.begin() + std::ptrdiff_t(3.7 * double(second))));
    ASSERT_TRUE(runUntil([&] { return listener.heard.size() == 1u; }));
    runPending();
    const std::optional<QString> text = runTask(listener.early->finish(samples));
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard[1], listener.early->cut());
    EXPECT_EQ(listener.heard[2], std::int64_t(samples.size()) - listener.early->cut());
    EXPECT_EQ(text, QString::number(listener.heard[1]) + u' ' + QString::number(listener.heard[2]));
}

// The detector heard no speech at all: there is nothing to recognise.
TEST(EarlyTranscription, SilenceGivesNoTextAndNoRecognition)
{
    Listener listener;
    const std::vector<float> samples = recording({0, 2});
    listener.hearAll(samples);
    EXPECT_EQ(runTask(listener.early->finish(samples)), QString());
    EXPECT_TRUE(listener.heard.empty());
}

// A phrase too short to stand alone is transcribed at its pause in case the speaker has finished: with nothing after
// it, its text is there at release.
TEST(EarlyTranscription, AShortPhraseIsTranscribedAheadAndIsTheTextWhenNothingFollowsIt)
{
    Listener listener;
    const std::vector<float> samples = recording({1.5, 1});
    listener.hearAll(samples);
    ASSERT_TRUE(runUntil([&] { return listener.heard.size() == 1u; }));
    EXPECT_EQ(listener.early->transcribed(), 0) << "no cut: the phrase is not a piece of its own";
    runPending();
    EXPECT_EQ(runTask(listener.early->finish(samples)), QString::number(listener.heard[0]));
    EXPECT_EQ(listener.heard.size(), 1u);
}

// Speech that follows the short phrase makes it part of the piece cut at the next pause.
TEST(EarlyTranscription, AShortPhraseFollowedBySpeechIsCutWithTheNextPause)
{
    Listener listener;
    const std::vector<float> samples = recording({1.2, 0.6, 1.5, 1, 1});
    listener.hearAll(samples);
    ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == 1; }));
    EXPECT_GT(listener.early->cut(), std::int64_t(3.3 * double(second)));
    EXPECT_LT(listener.early->cut(), std::int64_t(4.3 * double(second)));
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[1], listener.early->cut());

    const std::optional<QString> text = runTask(listener.early->finish(samples));
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(text, QString::number(listener.heard[1]) + u' ' + QString::number(listener.heard[2]));
}

// Words transcribed ahead that speech then follows are transcribed again with it: their recognition is stopped as
// the speech begins, and the recogniser is free at once for the words up to the next gap, which the pause after it
// makes a piece. A piece cut in the middle of the gap after them is not the audio that they were transcribed from, so
// it is transcribed anew. Where the pause after them makes them a piece, their recognition goes on.
TEST(EarlyTranscription, WordsTranscribedAheadThatSpeechFollowsAreStoppedUnlessTheyAreCut)
{
    {
        Listener listener;
        listener.gate = std::make_shared<Channel<bool>>();
        const std::vector<float> samples = recording({1.5, 0.15, 1.5, 1});
        listener.hearAll(samples);
        ASSERT_TRUE(runUntil([&] { return listener.heard.size() == 2u; })) << "the next words wait for nothing";
        EXPECT_EQ(listener.stopped, 1);
        listener.gate->send(true);
        ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == 1; }));
        EXPECT_EQ(listener.heard[1], listener.early->cut());
        const std::optional<QString> text = runTask(listener.early->finish(samples));
        EXPECT_EQ(text, QString::number(listener.heard[1]));
        EXPECT_EQ(listener.heard.size(), 2u);
    }
    {
        Listener listener;
        listener.gate = std::make_shared<Channel<bool>>();
        const std::vector<float> samples = recording({3.5, 0.15, 2});
        listener.hearAll(samples);
        ASSERT_TRUE(runUntil([&] { return listener.heard.size() == 2u; }));
        EXPECT_EQ(listener.stopped, 1);
        listener.gate->send(true);
        ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == 1; }));
        EXPECT_EQ(listener.heard[1], listener.early->cut());
    }
    {
        Listener listener;
        listener.gate = std::make_shared<Channel<bool>>();
        const std::vector<float> samples = recording({2.5, 1, 2});
        listener.hearAll(samples);
        ASSERT_EQ(listener.heard.size(), 1u);
        EXPECT_EQ(listener.stopped, 0);
        listener.gate->send(true);
        ASSERT_TRUE(runUntil([&] { return listener.early->transcribed() == 1; }));
        EXPECT_EQ(listener.heard[0], listener.early->cut());
    }
}

TEST(EarlyTranscription, ACancelledDictationStartsNothingMore)
{
    Listener listener;
    listener.gate = std::make_shared<Channel<bool>>();
    const std::vector<float> samples = recording({3, 1, 3, 1});
    const auto half = std::ptrdiff_t(4.5 * double(second));
    listener.hearAll(std::vector<float>(samples.begin(), samples.begin() + half));
    ASSERT_EQ(listener.heard.size(), 1u);
    const std::int64_t examined = listener.early->examined();

    listener.early->cancel();
    listener.early->hear(std::span(samples).subspan(std::size_t(half)));
    listener.gate->send(true);
    runPending();
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.early->examined(), examined);
    EXPECT_EQ(listener.early->transcribed(), 0);
}
