// Recognition while the key is held, with a detector that hears loud pieces as speech and a recogniser that names
// the length of what it was given, so that each test reads where the cuts fell; or, for speech that goes on, one that
// names each word by its loudness, so that pieces that overlap hear the same words.

#include "Speech/Local/EarlyTranscription.h"

#include "Core/ZindleError.h"
#include "Support/Async/Channel.h"

#include "Doubles/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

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

// Speech that goes on, whose words the recogniser below tells apart: a tone for each quarter of a second, each word
// louder than the one before but for every eleventh, with 20 ms a little softer between words, which the detector
// still hears as speech; then `silence` seconds of silence.
std::vector<float> wordsWithoutAPause(double seconds, double silence)
{
    constexpr std::int64_t word = second / 4;
    constexpr std::int64_t between = second / 50;
    std::vector<float> samples;
    for (std::int64_t i = 0; i < std::int64_t(seconds * double(second)); ++i) {
        const float level = i % word >= word - between ? 0.12f : 0.2f + 0.01f * float(i / word % 11);
        samples.push_back(level * float(std::sin(double(i) * 0.07)));
    }
    samples.resize(samples.size() + std::size_t(silence * double(second)), 0.0f);
    return samples;
}

// The words of such speech, timed in `samples`: each run of 10 ms as loud as the one before, where it is louder than
// the softer audio between words, named by its loudness.
std::vector<HeardWord> wordsByLoudness(const std::vector<float>& samples)
{
    constexpr std::size_t frame = second / 100;
    std::vector<HeardWord> words;
    int last = 0;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame) {
        float peak = 0;
        for (std::size_t i = start; i < start + frame; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        const int level = int(std::lround(peak * 100));
        if (level < 15) {
            last = 0;
            continue;
        }
        if (level != last)
            words.push_back({QStringLiteral("w%1").arg(level), std::int64_t(start), std::int64_t(start)});
        words.back().end = std::int64_t(start + frame);
        last = level;
    }
    return words;
}

QString textOf(const std::vector<HeardWord>& words)
{
    QStringList texts;
    for (const HeardWord& word : words)
        texts.push_back(word.text);
    return texts.join(u' ');
}

struct Listener
{
    bool namesWords = false; // names the words of speech without a pause in place of the pieces' lengths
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
        [this](std::vector<float> samples, std::int64_t wordsFrom) -> Task<std::vector<HeardWord>> {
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
            if (namesWords)
                co_return wordsByLoudness(samples);
            const auto length = std::int64_t(samples.size()) - wordsFrom;
            co_return std::vector<HeardWord>{{QString::number(length), wordsFrom, std::int64_t(samples.size())}};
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
        {"speech without a pause", {4}, std::nullopt, 4 * second},
        {"gaps between words", {1.5, 0.06, 1, 0.15, 1.5}, std::nullopt, std::int64_t(4.21 * second)},
        {"speech and silence", {1.024, 1}, std::nullopt, 1.024 * second + EarlyTranscription::wordsEndSamples},
        {"a piece that failed", {3, 1, 2}, 1, std::nullopt},
        {"a piece cut in speech that failed", {6}, 1, std::nullopt},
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

// The text of a recording handed over at once, and that it is the same handed over in tenths of a second with the
// recogniser keeping up, in 20 ms chunks, or while the recogniser lags and each recognition ends only when the next
// chunk comes; with the number of pieces transcribed before release when it kept up.
std::pair<std::optional<QString>, int> textHoweverTimed(const std::vector<float>& samples, bool namesWords)
{
    Listener atOnce;
    atOnce.namesWords = namesWords;
    atOnce.early->hear(samples);
    const std::optional<QString> text = runTask(atOnce.early->finish(samples));
    if (!text) {
        ADD_FAILURE() << "no text at once";
        return {};
    }
    Listener kept;
    kept.namesWords = namesWords;
    kept.hearAll(samples);
    runPending();
    const int pieces = kept.early->transcribed();
    EXPECT_EQ(runTask(kept.early->finish(samples)), text) << "kept up, " << text->toStdString();

    for (const bool lagging : {false, true}) {
        Listener chunks;
        chunks.namesWords = namesWords;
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
        EXPECT_TRUE(runUntil([&] {
            releaseOne();
            return finished.isDone();
        }));
        if (finished.isDone())
            EXPECT_EQ(finished.result(), text) << (lagging ? "lagging, " : "in chunks, ") << text->toStdString();
    }
    return {text, pieces};
}

// The pieces, and so the text, follow from the recording alone, however fast the recogniser kept up. Each piece of it
// is recognised once, but for words transcribed ahead that speech then followed.
TEST(EarlyTranscription, TheTextIsTheSameHoweverFastTheRecogniserKeptUp)
{
    const std::initializer_list<double> dictations[] = {
        {3, 1, 2.5},
        {1.2, 0.3, 1.8, 0.2, 0.2, 0.5},
        {1.8, 0.15, 1.5, 0.15, 0.2, 0.3},
        {3, 1, 1.5, 0.15, 1.5, 0.15, 0.5, 0.13},
        {1.2, 0.6, 1.5, 1, 1, 0.05},
    };
    for (const auto& seconds : dictations)
        EXPECT_TRUE(textHoweverTimed(recording(seconds), false).first);
}

// Speech that goes on is cut every few seconds while the key is held, and the pieces, which overlap at each cut, are
// joined where their words agree: every word is there once, in order, however fast the recogniser kept up, and
// whether the speech ends before release or goes on to it. The first word, which the piece before the first cut
// hears without the end of its sentence, begins the sentence with a capital.
TEST(EarlyTranscription, SpeechWithoutAPauseIsCutWhileHeldAndKeepsEachWordOnce)
{
    for (const auto& [seconds, silence, cuts] :
        {std::tuple{5.0, 0.5, 0}, std::tuple{7.0, 0.0, 1}, std::tuple{9.3, 0.3, 1}, std::tuple{13.0, 0.05, 2}}) {
        const std::vector<float> samples = wordsWithoutAPause(seconds, silence);
        const auto [text, pieces] = textHoweverTimed(samples, true);
        const QString words = textOf(wordsByLoudness(samples));
        EXPECT_EQ(text, cuts > 0 ? u'W' + words.mid(1) : words) << seconds << " s";
        EXPECT_GE(pieces, cuts) << seconds << " s";
    }
}

// Speech that goes on is cut as soon as the overlap after its quietest point is recorded, not once the whole stretch
// where it may fall and the longest overlap are, and the words after the last cut are heard from less than a second
// before it: release then recognises less.
TEST(EarlyTranscription, SpeechWithoutAPauseIsCutOnceTheOverlapAfterTheCutIsRecorded)
{
    Listener listener;
    listener.namesWords = true;
    const std::vector<float> samples = wordsWithoutAPause(7, 0);
    const auto heldFor = std::ptrdiff_t(5.4 * double(second));
    listener.hearAll(std::vector<float>(samples.begin(), samples.begin() + heldFor));
    ASSERT_EQ(listener.early->transcribed(), 1);
    const std::int64_t cut = listener.early->cut();
    EXPECT_GE(cut, EarlyTranscription::earliestCutInSpeech);
    EXPECT_LE(cut + EarlyTranscription::overlapSamples + EarlyTranscription::overlapSamples / 4, heldFor);

    ASSERT_TRUE(runTask(listener.early->finish(samples)));
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_LE(listener.heard[1], std::int64_t(samples.size()) - cut + 3 * second / 4);
}

// Two hearings of the words around a cut in speech are joined where they agree nearest the cut, whatever their
// punctuation and capitals, and though the piece after the cut begins inside a word; where they do not agree, or
// agree only on a word that both hold elsewhere, nothing is joined.
TEST(EarlyTranscription, PiecesThatOverlapAtACutAreJoinedWhereTheirWordsAgree)
{
    // Words of a quarter of a second each, from `first` on, timed in the recording.
    const auto timed = [](std::int64_t first, const char* texts) {
        std::vector<HeardWord> words;
        for (const QString& text : QString::fromUtf8(texts).split(u' ')) {
            words.push_back({text, first, first + second / 4});
            first += second / 4;
        }
        return words;
    };
    const struct
    {
        const char* what;
        std::vector<HeardWord> before;
        std::vector<HeardWord> after;
        std::optional<QString> joined;
    } cases[] = {
        {"agreeing", timed(0, "one two three four five six seven"),
            timed(second / 2, "three four five six seven eight"),
            QStringLiteral("one two three four five six seven eight")},
        {"told apart by punctuation and capitals", timed(0, "He was not an ill disposed young man."),
            timed(second / 4, "Was not an ill, disposed young man, unless"),
            QStringLiteral("He was not an ill, disposed young man, unless")},
        {"begun inside a word", timed(0, "one two three four five six seven"),
            timed(second / 2, "ee four five six seven eight"),
            QStringLiteral("one two three four five six seven eight")},
        {"not agreeing", timed(0, "one two three four five six seven"),
            timed(second / 2, "tree for fife sicks seventh eight"), std::nullopt},
        {"agreeing on one word", timed(0, "one two three the five six seven"),
            timed(second / 2, "tree the fife sicks seventh eight"), std::nullopt},
        {"no words in the overlap", {}, timed(3 * second, "eight"), QStringLiteral("eight")},
        {"the piece after it heard nothing", timed(0, "one two three four five"), {}, std::nullopt},
    };
    // The cut at 1 s, the piece before heard up to 2 s and the one after from 0.5 s.
    for (const auto& c : cases) {
        const std::optional<std::vector<HeardWord>> joined =
            joinedAtCut(c.before, c.after, second / 2, second, 2 * second);
        EXPECT_EQ(joined ? std::optional(textOf(*joined)) : std::nullopt, c.joined) << c.what;
    }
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
// makes a piece. Where the pause after them makes them a piece, their recognition goes on.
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
