#include "Quomi/Pipeline.h"

#include "Quomi/QuomiError.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

// Energies and scores are summed and compared in 32-bit floats in order, with no fused multiply-add, so that cut
// points and tokens do not move with the compiler's choices.
#pragma clang fp contract(off)

namespace kvt {

namespace {

constexpr double defaultSearch = 3.0;
constexpr std::int64_t defaultBatchWindows = 64;
constexpr int retryLimit = 8;
constexpr double longSilenceSeconds = 2.5;
// A pause between phrases: this much audio at the level of the quietest stretch near a window's end.
constexpr double pauseSeconds = 0.3;
// A frame belongs to such a pause at up to this many times the quietest frame's energy, or at any energy below the
// floor.
constexpr float pauseLevel = 10.0f;
constexpr float silenceFloor = 1e-7f;

QuomiError invalidGeometry()
{
    return QuomiError::invalidModel(QStringLiteral("model metadata has invalid geometry"));
}

// The stages need at least one mel frame and a padded signal that reaches past the FFT's leading half.
Assets checkedGeometry(Assets assets)
{
    const Configuration& c = assets.configuration;
    const std::int64_t padded = std::min(c.nPaddedSamples, checkedProduct({c.hopLength, c.nRows}));
    if (c.validFrames < 1 || padded < c.nFFT / 2)
        throw invalidGeometry();
    checkedProduct({c.predLayers, c.predHidden});
    checkedProduct({c.hopLength, 8});
    checkedProduct({c.vocabSize + 1 + std::int64_t(c.durations.size())});
    return assets;
}

std::optional<QString> environment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

// The mean square of every 16th sample of [from, to) of `audio`, whose first sample is `base`.
float sparseMeanSquare(std::span<const float> audio, std::int64_t base, std::int64_t from, std::int64_t to)
{
    float sum = 0;
    std::int64_t count = 0;
    for (std::int64_t i = from; i < to; i += 16, ++count)
        sum += audio[std::size_t(i - base)] * audio[std::size_t(i - base)];
    return count == 0 ? 0.0f : sum / float(count);
}

float sumOfSquares(std::span<const float> samples)
{
    float sum = 0;
    for (float sample : samples)
        sum += sample * sample;
    return sum;
}

template <class T>
std::int64_t argMax(std::int64_t first, std::int64_t last, T score)
{
    std::int64_t best = first;
    float bestScore = score(first);
    for (std::int64_t c = first + 1; c < last; ++c) {
        const float value = score(c);
        if (value > bestScore) {
            bestScore = value;
            best = c;
        }
    }
    return best;
}

} // namespace

struct Pipeline::Lane
{
    std::int64_t window = -1;
    std::int64_t frame = 0;
    std::int64_t token = 0;
    std::int64_t run = 0;
    std::int64_t limit = 1;
};

// One window of a run: its samples [start, end), its valid encoder frames, its tokens and, when a second decode from
// a later point found more, that continuation.
struct Pipeline::Window
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t valid = 1;
    TokenList tokens;
    TokenList frames;
    TokenList ends;
    bool retry = false;
    std::int64_t silenceStart = 0; // in samples
    std::optional<std::int64_t> restart;
    TokenList restartTokens;
    TokenList restartFrames;
    TokenList restartEnds;
};

Pipeline::Pipeline(Assets assets)
    : assets_(checkedGeometry(std::move(assets))),
      rows_({1, assets_.configuration.hopLength, 1, assets_.configuration.nRows}),
      melOut_({1, assets_.configuration.nMels, 1, assets_.configuration.validFrames}),
      keyBias_({1, assets_.configuration.encFrames, 1, 1}),
      padMask_({1, 1, 1, assets_.configuration.encFrames}),
      melMask_({1, 1, 1, assets_.configuration.validFrames}),
      encOut_({1, assets_.configuration.jointHidden, 1, assets_.configuration.encFrames}),
      embed_({assets_.decodeLanes, assets_.configuration.predHidden, 1, 1}),
      hIn_({assets_.decodeLanes, assets_.configuration.predLayers * assets_.configuration.predHidden, 1, 1}),
      cIn_({assets_.decodeLanes, assets_.configuration.predLayers * assets_.configuration.predHidden, 1, 1}),
      encStep_({assets_.decodeLanes, assets_.configuration.jointHidden, 1, assets_.configuration.decodeWidth}),
      logitsOut_({assets_.decodeLanes,
          assets_.configuration.vocabSize + 1 + std::int64_t(assets_.configuration.durations.size()), 1,
          assets_.configuration.decodeWidth}),
      hOut_({assets_.decodeLanes, assets_.configuration.predLayers * assets_.configuration.predHidden, 1, 1}),
      cOut_({assets_.decodeLanes, assets_.configuration.predLayers * assets_.configuration.predHidden, 1, 1}),
      melCall_(assets_.mel->bind(
          std::vector{rows_.binding("audio_rows"), melMask_.binding("mel_mask")}, std::vector{melOut_.binding("mel")})),
      encoderCall_(assets_.encoder->bind(
          std::vector{melOut_.binding("mel"), keyBias_.binding("key_bias"), padMask_.binding("pad_mask")},
          std::vector{encOut_.binding("enc_proj")})),
      stepCall_(assets_.decodeStep->bind(std::vector{embed_.binding("embed"), hIn_.binding("h_in"),
                                             cIn_.binding("c_in"), encStep_.binding("enc_step")},
          std::vector{logitsOut_.binding("logits"), hOut_.binding("h_out"), cOut_.binding("c_out")}))
{
    padMask_.fill(1.0f);
}

// ---- Tunables

std::optional<double> Pipeline::parseSearch(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    if (text.isEmpty() || bytes.size() != text.size())
        return std::nullopt;
    // from_chars reads the POSIX notation without the locale but knows no leading "+".
    QByteArrayView digits = bytes;
    if (digits.startsWith('+') && !digits.sliced(1).startsWith('-'))
        digits = digits.sliced(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.isEmpty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> Pipeline::parseBatchWindows(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    QByteArrayView digits = bytes;
    if (digits.startsWith('+') && !digits.sliced(1).startsWith('-'))
        digits = digits.sliced(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.isEmpty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

double Pipeline::boundarySearch()
{
    static const double value = [] {
        const std::optional<QString> text = environment("QUOMI_SEARCH");
        return (text ? parseSearch(*text) : std::nullopt).value_or(defaultSearch);
    }();
    return value;
}

std::int64_t Pipeline::batchWindows()
{
    static const std::int64_t value = [] {
        const std::optional<QString> text = environment("QUOMI_BATCH_WINDOWS");
        const std::int64_t parsed = (text ? parseBatchWindows(*text) : std::nullopt).value_or(defaultBatchWindows);
        return parsed < 1 ? defaultBatchWindows : parsed;
    }();
    return value;
}

// ---- Mel and encoder

void Pipeline::frame(std::span<const float> window)
{
    const Configuration& c = assets_.configuration;
    std::fill_n(rows_.ptr(), rows_.count(), Half(0));
    const std::int64_t padded = std::min(c.nPaddedSamples, c.hopLength * c.nRows);
    const std::int64_t half = c.nFFT / 2;
    const auto n = std::int64_t(window.size());
    const float last = (n == c.nSamples && n != 0) ? window.back() : 0.0f;
    for (std::int64_t p = half; p < padded; ++p) {
        const std::int64_t d = p - half;
        float value = 0;
        if (d < c.nSamples)
            value = d < n ? window[std::size_t(d)] : 0.0f;
        else if (last != 0)
            value = float(double(last) * std::pow(double(c.preemph), double(d - c.nSamples + 1)));
        if (value != 0)
            rows_.ptr()[(p % c.hopLength) * c.nRows + p / c.hopLength] = halfFromFloat(value);
    }
}

void Pipeline::encode(std::span<const float> window, std::int64_t validFrames, Half* destination)
{
    const Configuration& c = assets_.configuration;
    frame(window);
    const std::int64_t melFrames =
        std::clamp<std::int64_t>(std::int64_t(window.size()) / c.hopLength + 1, 1, c.validFrames);
    std::fill_n(melMask_.ptr(), melFrames, halfFromFloat(1.0f));
    std::fill_n(melMask_.ptr() + melFrames, melMask_.count() - melFrames, Half(0));
    melCall_.predict();
    const std::int64_t encoderFrames = std::clamp<std::int64_t>(validFrames, 1, c.encFrames);
    std::fill_n(keyBias_.ptr(), encoderFrames, Half(0));
    std::fill_n(keyBias_.ptr() + encoderFrames, keyBias_.count() - encoderFrames, halfFromFloat(-40000.0f));
    encoderCall_.predict();
    std::memcpy(destination, encOut_.ptr(), std::size_t(encOut_.count()) * sizeof(Half));
}

// ---- Decoding

void Pipeline::startWindow(Lane& lane, std::int64_t window, std::int64_t valid, std::int64_t laneIndex)
{
    const Configuration& c = assets_.configuration;
    const std::int64_t state = c.predLayers * c.predHidden;
    lane = {.window = window,
        .frame = 0,
        .token = c.blankIdx,
        .run = 0,
        .limit = std::clamp<std::int64_t>(valid, 1, c.encFrames)};
    std::fill_n(hIn_.ptr() + laneIndex * state, state, Half(0));
    std::fill_n(cIn_.ptr() + laneIndex * state, state, Half(0));
}

void Pipeline::decode(std::span<const Half> projections, const std::vector<std::int64_t>& valids, TokenLists& ends,
    TokenLists& tokens, TokenLists& frames)
{
    if (valids.empty())
        return;
    const Configuration& c = assets_.configuration;
    const std::int64_t lanesCount = assets_.decodeLanes;
    const std::int64_t width = c.decodeWidth;
    const std::int64_t hidden = c.jointHidden;
    const std::int64_t state = c.predLayers * c.predHidden;
    const std::int64_t classes = c.vocabSize + 1 + std::int64_t(c.durations.size());
    const std::int64_t projection = hidden * c.encFrames;
    const std::span<const Half> embedding = assets_.embedding();

    for (Buffer* buffer : {&hIn_, &cIn_, &embed_, &encStep_})
        std::fill_n(buffer->ptr(), buffer->count(), Half(0));
    std::vector<Lane> lanes(static_cast<std::size_t>(lanesCount));
    std::int64_t nextWindow = 0;
    const auto handOut = [&](std::int64_t l) {
        if (nextWindow < std::int64_t(valids.size())) {
            startWindow(lanes[std::size_t(l)], nextWindow, valids[std::size_t(nextWindow)], l);
            ++nextWindow;
        } else {
            lanes[std::size_t(l)].window = -1;
        }
    };
    for (std::int64_t l = 0; l < lanesCount; ++l)
        handOut(l);

    const auto active = [&] {
        return std::any_of(lanes.begin(), lanes.end(), [](const Lane& lane) { return lane.window >= 0; });
    };
    while (active()) {
        for (std::int64_t l = 0; l < lanesCount; ++l) {
            const Lane& lane = lanes[std::size_t(l)];
            if (lane.window < 0)
                continue;
            std::memcpy(embed_.ptr() + l * c.predHidden, embedding.data() + lane.token * c.predHidden,
                std::size_t(c.predHidden) * sizeof(Half));
            const Half* window = projections.data() + lane.window * projection;
            const std::int64_t available = std::clamp<std::int64_t>(lane.limit - lane.frame, 0, width);
            for (std::int64_t channel = 0; channel < hidden; ++channel) {
                Half* step = encStep_.ptr() + (l * hidden + channel) * width;
                const Half* source = window + channel * c.encFrames + lane.frame;
                std::copy_n(source, available, step);
                std::fill_n(step + available, width - available, Half(0));
            }
        }
        stepCall_.predict();
        for (std::int64_t l = 0; l < lanesCount; ++l) {
            Lane& lane = lanes[std::size_t(l)];
            if (lane.window < 0)
                continue;
            const Half* scores = logitsOut_.ptr() + l * classes * width;
            const std::int64_t t = lane.frame;
            const std::int64_t available = std::min(lane.limit - t, width);
            std::int64_t k = 0;
            std::optional<std::int64_t> next;
            while (k < available) {
                const auto score = [&](std::int64_t cls) { return floatFromHalf(scores[cls * width + k]); };
                const std::int64_t token = argMax(0, c.vocabSize + 1, score);
                const std::int64_t duration =
                    c.durations[std::size_t(argMax(c.vocabSize + 1, classes, score) - (c.vocabSize + 1))];
                if (token != c.blankIdx) {
                    const auto w = std::size_t(lane.window);
                    tokens[w].push_back(token);
                    frames[w].push_back(t + k);
                    ends[w].push_back(t + k + duration);
                    std::copy_n(hOut_.ptr() + l * state, state, hIn_.ptr() + l * state);
                    std::copy_n(cOut_.ptr() + l * state, state, cIn_.ptr() + l * state);
                    lane.token = token;
                    ++lane.run;
                    // A negative duration advances as zero does: never backwards.
                    std::int64_t advance = std::max<std::int64_t>(duration, 0);
                    if (advance == 0 && lane.run >= 10) {
                        lane.run = 0;
                        advance = 1;
                    }
                    next = t + k + advance;
                    break;
                }
                lane.run = 0;
                k += duration > 0 ? duration : 1;
            }
            lane.frame = next.value_or(t + k);
            if (lane.frame >= lane.limit)
                handOut(l);
        }
    }
}

// ---- Windows

std::int64_t Pipeline::searchSpan() const
{
    const Configuration& c = assets_.configuration;
    const double span = std::trunc(boundarySearch() * double(c.sampleRate));
    // Within the window, so that each next start lies after the one before and the search stays in buffered audio.
    return std::int64_t(std::clamp(span, -1.0, double(c.nSamples - 1)));
}

std::int64_t Pipeline::nextBoundary(std::int64_t after, std::span<const float> audio, std::int64_t base) const
{
    const Configuration& c = assets_.configuration;
    const std::int64_t frameLength = std::max<std::int64_t>(1, std::int64_t(double(c.sampleRate) * 0.02));
    const std::int64_t end = after + c.nSamples;
    const std::int64_t span = searchSpan();
    struct Candidate
    {
        std::int64_t centre;
        float energy;
    };
    std::vector<Candidate> candidates;
    for (std::int64_t start = end - span; span > 0 && start + frameLength <= end; start += frameLength) {
        const float sum = sumOfSquares(audio.subspan(std::size_t(start - base), std::size_t(frameLength)));
        candidates.push_back({start + frameLength / 2, sum / float(frameLength)});
    }
    if (candidates.empty())
        return end;
    float lowest = candidates.front().energy;
    for (const Candidate& candidate : candidates)
        lowest = std::min(lowest, candidate.energy);
    const float threshold = lowest <= 1e-9f ? 2e-9f : 2 * lowest;
    std::optional<std::int64_t> best;
    float bestScore = 0;
    for (const Candidate& candidate : candidates) {
        if (candidate.energy > threshold)
            continue;
        const float score = (1.0f + float(end - candidate.centre) / float(span)) * candidate.energy;
        if (!best || score <= bestScore) {
            best = candidate.centre;
            bestScore = score;
        }
    }
    return pauseBefore(after, *best, audio, base).value_or(*best);
}

// The recogniser drops the start of a phrase that a window cuts into, and the window before ends in the middle of
// it, so a cut where speech goes on loses the words around it. When the quietest point near the nominal end lies in
// speech, the next window starts instead in the middle of the latest pause of the window's second half, so that
// every window begins where a phrase does; without such a pause, the cut stays.
std::optional<std::int64_t> Pipeline::pauseBefore(
    std::int64_t after, std::int64_t cut, std::span<const float> audio, std::int64_t base) const
{
    const Configuration& c = assets_.configuration;
    const std::int64_t frameLength = std::max<std::int64_t>(1, std::int64_t(double(c.sampleRate) * 0.02));
    const std::int64_t from = after + c.nSamples / 2;
    const std::int64_t end = after + c.nSamples;
    std::vector<float> energies;
    for (std::int64_t start = from; start + frameLength <= end; start += frameLength)
        energies.push_back(
            sumOfSquares(audio.subspan(std::size_t(start - base), std::size_t(frameLength))) / float(frameLength));
    if (energies.empty())
        return std::nullopt;
    const float quiet = std::max(pauseLevel * *std::min_element(energies.begin(), energies.end()), silenceFloor);
    const auto shortest = std::int64_t(std::ceil(pauseSeconds * double(c.sampleRate) / double(frameLength)));
    // The quiet runs of frames, latest first: [first, last) in frames from `from`.
    std::optional<std::int64_t> latest;
    for (std::int64_t last = std::int64_t(energies.size()); last > 0;) {
        if (energies[std::size_t(last - 1)] > quiet) {
            --last;
            continue;
        }
        std::int64_t first = last - 1;
        while (first > 0 && energies[std::size_t(first - 1)] <= quiet)
            --first;
        const std::int64_t runFrom = from + first * frameLength;
        const std::int64_t runTo = from + last * frameLength;
        if (last - first >= shortest) {
            if (cut >= runFrom && cut < runTo)
                return std::nullopt; // the cut is in a pause already
            if (!latest)
                latest = runFrom + (runTo - runFrom) / 2;
        }
        last = first;
    }
    return latest;
}

std::pair<QString, std::vector<Word>> Pipeline::run(AudioStream& stream, const std::function<void(double)>& progress)
{
    const Configuration& c = assets_.configuration;
    const double rate = double(c.sampleRate);
    const std::int64_t encoderFrame = 8 * c.hopLength;
    const double secondsPerFrame = double(encoderFrame) / rate;
    const std::int64_t frameLength = std::max<std::int64_t>(1, std::int64_t(rate * 0.02));
    const std::int64_t readChunk = 4 * c.sampleRate;
    const std::int64_t batchLimit = batchWindows();
    const double overlap = boundarySearch();
    const std::optional<std::int64_t> total = stream.totalSamples();
    const std::int64_t projection = c.jointHidden * c.encFrames;

    Samples buffer;
    std::int64_t base = 0;
    bool exhausted = false;
    std::vector<std::int64_t> starts{0};
    std::size_t processed = 0;
    std::vector<Word> words;
    int failedRetries = 0;
    std::vector<Half> projections;

    const auto bufferedEnd = [&] { return base + std::int64_t(buffer.size()); };
    const auto readTo = [&](std::int64_t target) {
        while (!exhausted && bufferedEnd() < target)
            if (stream.read(std::max(target - bufferedEnd(), readChunk), buffer) == 0)
                exhausted = true;
    };
    const auto samples = [&](std::int64_t from, std::int64_t to) {
        return std::span<const float>(buffer).subspan(std::size_t(from - base), std::size_t(to - from));
    };
    const auto validFrames = [&](std::int64_t from, std::int64_t to) {
        return std::clamp<std::int64_t>((to - from + encoderFrame - 1) / encoderFrame, 1, c.encFrames);
    };
    const auto encodeAll = [&](std::vector<Window*>& batch, bool report) {
        projections.resize(batch.size() * std::size_t(projection));
        std::vector<std::int64_t> valids;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Window& window = *batch[i];
            encode(samples(window.start, window.end), window.valid, projections.data() + i * std::size_t(projection));
            valids.push_back(window.valid);
            if (report && progress)
                progress(
                    total && *total >= 1 ? std::min(1.0, double(window.start + c.nSamples) / double(*total)) : 0.0);
        }
        TokenLists ends(batch.size());
        TokenLists tokens(batch.size());
        TokenLists frames(batch.size());
        decode(projections, valids, ends, tokens, frames);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i]->tokens = std::move(tokens[i]);
            batch[i]->frames = std::move(frames[i]);
            batch[i]->ends = std::move(ends[i]);
        }
    };
    const auto appendWords = [&](const TokenList& tokens, const TokenList& frames, const TokenList& ends,
                                 std::int64_t start, std::int64_t end) {
        const double offset = double(start) / rate;
        std::vector<Word> timed = timedWords(tokens, frames, ends, assets_.vocabulary, secondsPerFrame, offset);
        timed = refineEnds(std::move(timed), samples(start, end), offset, rate, 0.01);
        words = words.empty() ? std::move(timed) : spliceOverlap(words, timed, offset, overlap);
    };

    while (true) {
        // Plan windows.
        while (starts.size() - processed < std::size_t(batchLimit)) {
            const std::int64_t last = starts.back();
            readTo(last + c.nSamples + 1);
            if (bufferedEnd() <= last + c.nSamples)
                break;
            starts.push_back(nextBoundary(last, buffer, base));
        }
        if (processed == starts.size())
            break;
        const std::size_t count = std::min(starts.size() - processed, std::size_t(batchLimit));
        const std::int64_t drop = std::clamp<std::int64_t>(starts[processed] - base, 0, std::int64_t(buffer.size()));
        buffer.erase(buffer.begin(), buffer.begin() + drop);
        base += drop;
        readTo(starts[processed + count - 1] + c.nSamples);

        std::vector<Window> windows(count);
        std::vector<Window*> batch;
        for (std::size_t i = 0; i < count; ++i) {
            Window& window = windows[i];
            window.start = starts[processed + i];
            window.end = std::min(window.start + c.nSamples, bufferedEnd());
            window.valid = validFrames(window.start, window.end);
            batch.push_back(&window);
        }
        encodeAll(batch, true);

        // Windows where speech looks dropped: nothing heard over real sound, or a long silence that is not silent.
        std::vector<Window*> marked;
        if (failedRetries < retryLimit) {
            for (Window& window : windows) {
                const float whole = sparseMeanSquare(buffer, base, window.start, window.end);
                if (window.tokens.empty()) {
                    window.retry = whole > 1e-5f;
                } else {
                    std::int64_t longest = window.frames.front();
                    std::int64_t longestStart = 0;
                    std::int64_t largest = window.frames.front();
                    for (std::size_t j = 1; j < window.frames.size(); ++j) {
                        if (window.frames[j] - largest > longest) {
                            longest = window.frames[j] - largest;
                            longestStart = largest;
                        }
                        largest = std::max(largest, window.frames[j]);
                    }
                    if (window.valid - largest > longest) {
                        longest = window.valid - largest;
                        longestStart = largest;
                    }
                    const auto at = [&](std::int64_t frame) {
                        return std::min(
                            window.end, window.start + std::int64_t(secondsPerFrame * double(frame) * rate));
                    };
                    const std::int64_t from = at(longestStart);
                    const std::int64_t to = at(longestStart + longest);
                    window.silenceStart = from;
                    window.retry = double(longest) * secondsPerFrame > longSilenceSeconds && to > from &&
                        sparseMeanSquare(buffer, base, from, to) > 0.25f * whole;
                }
                if (window.retry)
                    marked.push_back(&window);
            }
        }
        if (!marked.empty()) {
            std::vector<Window> retries(marked.size());
            std::vector<Window*> retryBatch;
            for (std::size_t i = 0; i < marked.size(); ++i) {
                const Window& window = *marked[i];
                Window& retry = retries[i];
                retry.start = window.tokens.empty() ? window.start : [&] {
                    const std::int64_t g = window.silenceStart;
                    const std::int64_t from = std::max(g - c.sampleRate, window.start);
                    const std::int64_t to = std::min(g + c.sampleRate / 2, bufferedEnd() - frameLength);
                    if (from >= to)
                        return std::max(window.start, std::min(g, bufferedEnd() - 1));
                    std::optional<std::int64_t> quietest;
                    float quietestSum = 0;
                    for (std::int64_t start = from; start + frameLength <= to; start += frameLength) {
                        const float sum = sumOfSquares(samples(start, start + frameLength));
                        if (!quietest || sum < quietestSum) {
                            quietest = start + frameLength / 2;
                            quietestSum = sum;
                        }
                    }
                    return quietest.value_or(g);
                }();
                retry.end = std::min(retry.start + c.nSamples, bufferedEnd());
                if (window.tokens.empty())
                    retry.end = retry.start + std::int64_t(double(retry.end - retry.start) * 0.93);
                retry.valid = validFrames(retry.start, retry.end);
                retryBatch.push_back(&retry);
            }
            encodeAll(retryBatch, false);
            for (std::size_t i = 0; i < marked.size(); ++i) {
                Window& window = *marked[i];
                Window& retry = retries[i];
                if (window.tokens.empty()) {
                    window.tokens = std::move(retry.tokens);
                    window.frames = std::move(retry.frames);
                    window.ends = std::move(retry.ends);
                    retry.tokens = window.tokens;
                    retry.frames = window.frames;
                } else {
                    window.restart = retry.start;
                    window.restartTokens = retry.tokens;
                    window.restartFrames = retry.frames;
                    window.restartEnds = retry.ends;
                }
                const bool helped = !retry.tokens.empty() &&
                    double(retry.valid - retry.frames.back()) * secondsPerFrame <= longSilenceSeconds;
                failedRetries = helped ? 0 : failedRetries + 1;
            }
        }

        for (const Window& window : windows) {
            appendWords(window.tokens, window.frames, window.ends, window.start, window.end);
            if (window.restart)
                appendWords(window.restartTokens, window.restartFrames, window.restartEnds, *window.restart,
                    std::min(*window.restart + c.nSamples, bufferedEnd()));
        }
        processed += count;
    }

    words = clampMonotonic(std::move(words));
    QStringList texts;
    for (const Word& word : words)
        texts.push_back(word.text);
    return {texts.join(u' '), words};
}

} // namespace kvt
