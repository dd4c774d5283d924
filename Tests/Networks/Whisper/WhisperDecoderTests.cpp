/*
 * Drives the decoder with a scripted network and an eleven-token vocabulary, so that its rules can
 * be checked without a model. The decoder encodes a window, asks about silence with the start
 * token alone, then asks for one token after another; the script sees the window, the attempt and
 * the words so far, and names the next token. The fake network counts windows and attempts, and
 * the scripts choose their answers by these counts. A test that transcribes twice with a script
 * that looks at the window has to set the window count back to 0 in between.
 */
#include "Networks/Whisper/WhisperDecoder.h"

#include "Support/Async/Failure.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace zindle;

namespace {

// A vocabulary of a few words, with the special tokens of a multilingual model.
enum Token { a, hello, fine, world, end, start, english, transcribe, noSpeech, noTimestamps, timestamp, count };

const char* const vocabulary = R"({
  "model": {"type": "BPE", "vocab": {"a": 0, "\u0120hello": 1, "\u0120fine": 2, "\u0120world": 3}},
  "added_tokens": [
    {"id": 4, "content": "<|endoftext|>", "special": true},
    {"id": 5, "content": "<|startoftranscript|>", "special": true},
    {"id": 6, "content": "<|en|>", "special": true},
    {"id": 7, "content": "<|transcribe|>", "special": true},
    {"id": 8, "content": "<|nocaptions|>", "special": true},
    {"id": 9, "content": "<|notimestamps|>", "special": true},
    {"id": 10, "content": "<|0.00|>", "special": false}
  ]})";

// What the stand-in network is asked: which window, which attempt at it, and the tokens after the prompt.
struct Question
{
    // Counted from 1, as is the attempt, because the network raises its counters before it asks
    // the script.
    int window;
    int attempt;
    std::vector<int> written;
};

// A network that answers from a script: the script names the most likely next token, certain or not.
class ScriptedNetwork final : public WhisperNetwork
{
public:
    struct Answer
    {
        int token;
        // With the default, a token has a probability of about 0.999 against ten others at 0. With
        // 0.5 it has e^0.5 = 1.65 against 1 for each rival: beside four rivals that is 1.65 / 5.65
        // = 0.29, a log probability of -1.23.
        float confidence = 10; // the chosen token's lead over every other
    };
    std::function<Answer(const Question&)> script;
    std::function<float(int window)> silence = [](int) { return 0.0f; };
    int windows = 0;
    int attempts = 0;

    void encode(std::span<const float> window) override
    {
        // A shorter last window has to arrive filled up to the full length.
        EXPECT_EQ(window.size(), std::size_t(windowSamples));
        ++windows;
        // Attempts are counted within a window, so after a transcription the counter holds those
        // of the last window only.
        attempts = 0;
    }
    std::vector<float> nextTokenLogits(std::span<const int> tokens) override
    {
        std::vector<float> logits(Token::count, 0.0f);
        if (tokens.size() == 1) {
            // The question of silence opens each attempt.
            ++attempts;
            // Against the other tokens' scores of 0, this score gives the no-speech token that probability.
            const float probability = std::clamp(silence(windows), 1e-6f, 0.999f);
            // Solves e^x / (e^x + 10) = p for x. For p = 0.9 the score is ln(90) = 4.5, and 90 /
            // (90 + 10) is 0.9 again. The clamp keeps p off 0, where the logarithm has no finite
            // value, and off 1, where the division has none.
            logits[noSpeech] = std::log(float(Token::count - 1) * probability / (1 - probability));
            return logits;
        }
        EXPECT_EQ(std::vector<int>(tokens.begin(), tokens.begin() + 4),
            (std::vector<int>{start, english, transcribe, noTimestamps}));
        // Any question longer than one token has to carry the four prompt tokens; the written
        // words begin at index 4.
        const Answer answer = script({windows, attempts, std::vector<int>(tokens.begin() + 4, tokens.end())});
        logits[std::size_t(answer.token)] = answer.confidence;
        // Far above the script's 10, so a decoder that left this token in play would choose it
        // every time and the expected texts would not come out.
        logits[timestamp] = 100; // suppressed: no timestamps are asked for
        return logits;
    }
    int textContext() const override { return 448; }
};

class WhisperDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile file(folder.filePath(QStringLiteral("tokenizer.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(vocabulary);
        // Closing writes out the buffered text, which the tokenizer reads by file name on the next
        // line.
        file.close();
        tokenizer = std::make_unique<WhisperTokenizer>(file.fileName());
    }

    // Writes `words` in order, then ends.
    static std::function<ScriptedNetwork::Answer(const Question&)> says(std::vector<int> words)
    {
        // Captures the words by value, because the script is called long after says() has
        // returned.
        return [words](const Question& question) -> ScriptedNetwork::Answer {
            // The number of words written is the index of the next: for {hello}, 0 gives hello and
            // 1 gives the end token.
            return {question.written.size() < words.size() ? words[question.written.size()] : int(end)};
        };
    }

    std::vector<float> seconds(double length) { return std::vector<float>(std::size_t(length * 16000), 0.1f); }

    QTemporaryDir folder;
    std::unique_ptr<WhisperTokenizer> tokenizer;
    ScriptedNetwork network;
};

} // namespace

TEST_F(WhisperDecoderTest, DecodesEachWindowGreedilyAndJoinsTheirTextsWithOneSpace)
{
    network.script = [](const Question& question) -> ScriptedNetwork::Answer {
        const std::vector<int> words = question.window == 1 ? std::vector<int>{hello, world} : std::vector<int>{fine};
        return {question.written.size() < words.size() ? words[question.written.size()] : int(end)};
    };
    WhisperDecoder decoder(network, *tokenizer);
    // 45 s make a window of 30 s and one of 15 s.
    const auto results = decoder.transcribeWindows(seconds(45));
    ASSERT_EQ(results.size(), 2u);
    // A window's text keeps the space its first token begins with; transcribe() below gives the
    // joined text without it.
    EXPECT_EQ(results[0].text, QStringLiteral(" hello world"));
    EXPECT_EQ(results[0].temperature, 0.0f);
    EXPECT_EQ(network.windows, 2);
    network.windows = 0;
    EXPECT_EQ(decoder.transcribe(seconds(45)), QStringLiteral("hello world fine"));
}

TEST_F(WhisperDecoderTest, ALastWindowOfUnderOneSecondIsNotDecoded)
{
    network.script = says({hello});
    WhisperDecoder decoder(network, *tokenizer);
    // 30.9 s leave 0.9 s after the first window, which is dropped; 31.1 s leave 1.1 s, which is
    // decoded. The first window is exempt, as 0.2 s shows.
    EXPECT_EQ(decoder.transcribeWindows(seconds(30.9)).size(), 1u);
    EXPECT_EQ(decoder.transcribeWindows(seconds(31.1)).size(), 2u);
    EXPECT_EQ(decoder.transcribeWindows(seconds(0.2)).size(), 1u) << "a short recording is still heard";
    EXPECT_TRUE(decoder.transcribeWindows({}).empty());
}

TEST_F(WhisperDecoderTest, RepetitiveOrUnsureTextIsDecodedAgainAtAHigherTemperature)
{
    // The first attempt repeats itself until the sample length runs out; the second says something plausible.
    network.script = [](const Question& question) -> ScriptedNetwork::Answer {
        // Never gives the end token, so only the decoder's own limit on length ends this attempt.
        if (question.attempt == 1)
            return {hello};
        return {question.written.empty() ? int(fine) : int(end)};
    };
    WhisperDecoder decoder(network, *tokenizer);
    auto results = decoder.transcribeWindows(seconds(5));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(network.attempts, 2);
    EXPECT_FLOAT_EQ(results[0].temperature, 0.2f);
    EXPECT_EQ(results[0].text, QStringLiteral(" fine"));

    // A model that is never sure is tried at every temperature, and its last attempt stands.
    network.script = [](const Question& question) -> ScriptedNetwork::Answer {
        return {question.written.empty() ? int(world) : int(end), 0.5f};
    };
    results = decoder.transcribeWindows(seconds(5));
    // Six attempts are the temperatures 0, 0.2, 0.4, 0.6, 0.8 and 1.
    EXPECT_EQ(network.attempts, 6);
    EXPECT_FLOAT_EQ(results[0].temperature, 1.0f);
    EXPECT_LT(results[0].averageLogProbability, -1.0f);
}

TEST_F(WhisperDecoderTest, AWindowTheModelHearsAsSilenceAddsNoText)
{
    // The first window is both likely silent, at 0.9, and unsure of its word, with a lead of only
    // 0.5; the second is neither.
    network.silence = [](int window) { return window == 1 ? 0.9f : 0.0f; };
    network.script = [](const Question& question) -> ScriptedNetwork::Answer {
        if (question.window == 1)
            return {question.written.empty() ? int(a) : int(end), 0.5f};
        return {question.written.empty() ? int(world) : int(end)};
    };
    WhisperDecoder decoder(network, *tokenizer);
    const auto results = decoder.transcribeWindows(seconds(40));
    ASSERT_EQ(results.size(), 2u);
    // A silent window keeps its place in the results, marked, and only transcribe() leaves its
    // text out.
    EXPECT_TRUE(results[0].silent);
    EXPECT_FALSE(results[1].silent);
    network.windows = 0;
    EXPECT_EQ(decoder.transcribe(seconds(40)), QStringLiteral("world"));
}

TEST_F(WhisperDecoderTest, StopsBetweenTokensWhenAskedTo)
{
    std::stop_source stop;
    network.script = [&](const Question& question) -> ScriptedNetwork::Answer {
        // Asks for the stop while the third token is being chosen. The script never ends the text,
        // so without a check between tokens the decoder would run on to its limit and return
        // instead of throwing.
        if (question.written.size() == 2)
            stop.request_stop();
        return {hello};
    };
    WhisperDecoder decoder(network, *tokenizer);
    EXPECT_THROW(decoder.transcribe(seconds(5), stop.get_token()), TaskCancelled);
}

TEST(WhisperCompression, RepeatedPhrasesCompressPastTheThreshold)
{
    EXPECT_GT(WhisperDecoder::compressionRatio(QStringLiteral(" hello").repeated(50)), 2.4f);
    EXPECT_LT(WhisperDecoder::compressionRatio(QStringLiteral("The meeting moved to Thursday at ten.")), 2.4f);
    // Empty text has no repetition to measure; its 0 stays under the threshold.
    EXPECT_EQ(WhisperDecoder::compressionRatio(QString()), 0.0f);
}
