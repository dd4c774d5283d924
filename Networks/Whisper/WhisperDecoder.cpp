/*
 * Turns audio into text by cutting it into fixed windows, encoding each once and decoding it token
 * by token. transcribeWindows() drives the work: it calls decodeWindow() at rising temperatures
 * until the result passes the quality thresholds, and transcribe() joins the texts that remain.
 * Attempts on a window share its encoding, so encode() must come before them. The random state is
 * shared too: it is seeded once for each transcription and advances with each sampled token.
 */
#include "Networks/Whisper/WhisperDecoder.h"

#include "Support/Async/Failure.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace zindle {

namespace {

// Each transcription samples the same way, so that one recording always gives one text.
constexpr std::uint32_t samplingSeed = 20240101;

// Subtracting the highest logit keeps each exponential at 1 or below, so the sum cannot overflow.
// For {2, 0} the sum is 1.135 and the results are about −0.13 and −2.13. An entry of minus
// infinity adds nothing and stays so. The input must not be empty.
std::vector<float> logSoftmax(const std::vector<float>& logits)
{
    const float highest = *std::max_element(logits.begin(), logits.end());
    double sum = 0;
    for (const float logit : logits)
        sum += std::exp(double(logit - highest));
    const float logSum = highest + float(std::log(sum));
    std::vector<float> result(logits.size());
    std::transform(logits.begin(), logits.end(), result.begin(), [&](float logit) { return logit - logSum; });
    return result;
}

} // namespace

WhisperDecoder::WhisperDecoder(
    WhisperNetwork& network, const WhisperTokenizer& tokenizer, WhisperDecodingOptions options)
    : network_(network), tokenizer_(tokenizer), options_(options)
{}

// Repeated phrases compress well, so a high ratio marks text in which the model has got stuck in a
// loop. Sizes are counted in UTF-8 bytes.
float WhisperDecoder::compressionRatio(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return 0;
    // qCompress puts the length in front of zlib's own stream.
    const auto compressed = qCompress(bytes).size() - 4;
    return float(bytes.size()) / float(compressed);
}

std::vector<WhisperWindowResult> WhisperDecoder::transcribeWindows(std::span<const float> samples, std::stop_token stop)
{
    random_.seed(samplingSeed);
    std::vector<WhisperWindowResult> results;
    const auto windowSize = std::size_t(WhisperNetwork::windowSamples);
    const auto clipSamples = std::size_t(options_.windowClipSeconds * float(WhisperNetwork::sampleRate));
    std::vector<float> window(windowSize);
    for (std::size_t start = 0; start < samples.size(); start += windowSize) {
        const std::size_t count = std::min(windowSize, samples.size() - start);
        // A short remainder after a full window is dropped, but a short recording is still
        // decoded. With a clip of 1 s, 30.5 s of audio gives one window, and 0.5 s also gives one.
        if (start > 0 && count < clipSamples)
            break;
        // The zeros overwrite what the previous window left in the reused buffer.
        std::fill(std::copy_n(samples.begin() + std::ptrdiff_t(start), count, window.begin()), window.end(), 0.0f);
        network_.encode(window);

        WhisperWindowResult result;
        // The first attempt is not a fallback, so 2 fallbacks allow 3 attempts. If none passes,
        // the last result is kept.
        for (int attempt = 0; attempt <= options_.fallbacks; ++attempt) {
            result = decodeWindow(options_.temperature + float(attempt) * options_.temperatureIncrement, stop);
            // A window the model hears as silence is taken as it is: sampling would only invent words for it.
            if (result.noSpeechProbability > options_.noSpeechThreshold)
                break;
            const bool repetitive = result.compressionRatio > options_.compressionRatioThreshold;
            const bool unsure = result.averageLogProbability < options_.logProbabilityThreshold ||
                result.firstTokenLogProbability < options_.firstTokenLogProbabilityThreshold;
            if (!repetitive && !unsure)
                break;
        }
        results.push_back(std::move(result));
    }
    return results;
}

QString WhisperDecoder::transcribe(std::span<const float> samples, std::stop_token stop)
{
    QStringList texts;
    for (const WhisperWindowResult& result : transcribeWindows(samples, std::move(stop))) {
        const QString text = result.text.trimmed();
        if (!result.silent && !text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char(' '));
}

// A negative id means the vocabulary lacks that token, which is then left out.
std::vector<int> WhisperDecoder::prompt() const
{
    std::vector<int> tokens{tokenizer_.startOfTranscript()};
    if (tokenizer_.english() >= 0)
        tokens.push_back(tokenizer_.english());
    if (tokenizer_.transcribe() >= 0)
        tokens.push_back(tokenizer_.transcribe());
    tokens.push_back(tokenizer_.noTimestamps());
    return tokens;
}

WhisperWindowResult WhisperDecoder::decodeWindow(float temperature, const std::stop_token& stop)
{
    WhisperWindowResult result;
    result.temperature = temperature;
    if (tokenizer_.noSpeech() >= 0) {
        // The model's judgement of silence is its score for the no-speech token right after the start token.
        const int start = tokenizer_.startOfTranscript();
        const std::vector<float> first = logSoftmax(network_.nextTokenLogits(std::span(&start, 1)));
        if (std::size_t(tokenizer_.noSpeech()) < first.size())
            result.noSpeechProbability = std::exp(first[std::size_t(tokenizer_.noSpeech())]);
    }

    std::vector<int> tokens = prompt();
    const std::size_t sampleLength = std::size_t(network_.textContext() / 2);
    // At most half the context is generated, and the prefix never outgrows the context: with 448
    // positions and 4 prompt tokens the limit is 228.
    const std::size_t limit = std::min(tokens.size() + sampleLength, std::size_t(network_.textContext()));
    double sumLogProbability = 0;
    bool first = true;
    while (tokens.size() < limit) {
        if (stop.stop_requested())
            throw TaskCancelled();
        std::vector<float> logits = network_.nextTokenLogits(tokens);
        // Without timestamps, the only special token that may follow is the end.
        for (std::size_t id = 0; id < logits.size(); ++id) {
            if (int(id) != tokenizer_.endOfText() && tokenizer_.isSpecial(int(id)))
                logits[id] = -std::numeric_limits<float>::infinity();
        }
        // Taken after the masking, so the probabilities are shared among the permitted tokens
        // only. The temperature does not enter, which keeps the thresholds comparable between
        // attempts.
        const std::vector<float> logProbabilities = logSoftmax(logits);
        const int token = pick(logits, temperature);
        const float logProbability = logProbabilities[std::size_t(token)];
        if (std::exchange(first, false))
            result.firstTokenLogProbability = logProbability;
        // The end token's score is added before the loop stops, hence the + 1 in the average
        // below: three tokens and the end summing to −0.8 average −0.2.
        sumLogProbability += logProbability;
        if (token == tokenizer_.endOfText())
            break;
        tokens.push_back(token);
        result.tokens.push_back(token);
    }
    result.text = tokenizer_.text(result.tokens);
    result.averageLogProbability = float(sumLogProbability / double(result.tokens.size() + 1));
    result.compressionRatio = compressionRatio(result.text);
    // Both signs are required, so text the model is confident about survives a high no-speech
    // score.
    result.silent = result.noSpeechProbability > options_.noSpeechThreshold &&
        result.averageLogProbability < options_.logProbabilityThreshold;
    return result;
}

int WhisperDecoder::pick(std::vector<float>& logits, float temperature)
{
    // At zero temperature the highest score wins, and the lowest id among equals.
    if (temperature <= 0)
        return int(std::max_element(logits.begin(), logits.end()) - logits.begin());
    std::vector<int> order(logits.size());
    std::iota(order.begin(), order.end(), 0);
    const std::size_t k = std::min(order.size(), std::size_t(std::max(1, options_.topK)));
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(k), order.end(),
        [&](int a, int b) { return logits[std::size_t(a)] > logits[std::size_t(b)]; });
    std::vector<double> weights(k);
    const float highest = logits[std::size_t(order[0])];
    // The best token weighs 1 and the others less. At temperature 0.5, logits 3 and 2 weigh 1 and
    // 0.135, so the first is drawn about 88% of the time. Masked tokens weigh 0.
    for (std::size_t i = 0; i < k; ++i)
        weights[i] = std::exp(double(logits[std::size_t(order[i])] - highest) / double(temperature));
    std::discrete_distribution<std::size_t> choose(weights.begin(), weights.end());
    return order[choose(random_)];
}

} // namespace zindle
