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
// A pause between sentences: longer than a breath inside one. A window ends at the first such pause after speech.
constexpr double phrasePauseSeconds = 0.6;
// How much of that pause the window before it and the one after it each keep.
constexpr double phraseMarginSeconds = 0.1;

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

// The mean square of each whole frame of `frameLength` samples from `from` up to `to`, of `audio` whose first sample
// is `base`.
std::vector<float> frameEnergies(
    std::span<const float> audio, std::int64_t base, std::int64_t from, std::int64_t to, std::int64_t frameLength)
{
    std::vector<float> energies;
    for (std::int64_t start = from; start + frameLength <= to; start += frameLength)
        energies.push_back(
            sumOfSquares(audio.subspan(std::size_t(start - base), std::size_t(frameLength))) / float(frameLength));
    return energies;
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

void Pipeline::encode(std::span<const float> window, std::int64_t validFrames, Half* destination, std::stop_token stop)
{
    const Configuration& c = assets_.configuration;
    frame(window);
    const std::int64_t melFrames =
        std::clamp<std::int64_t>(std::int64_t(window.size()) / c.hopLength + 1, 1, c.validFrames);
    std::fill_n(melMask_.ptr(), melFrames, halfFromFloat(1.0f));
    std::fill_n(melMask_.ptr() + melFrames, melMask_.count() - melFrames, Half(0));
    melCall_.predict(stop);
    const std::int64_t encoderFrames = std::clamp<std::int64_t>(validFrames, 1, c.encFrames);
    std::fill_n(keyBias_.ptr(), encoderFrames, Half(0));
    std::fill_n(keyBias_.ptr() + encoderFrames, keyBias_.count() - encoderFrames, halfFromFloat(-40000.0f));
    encoderCall_.predict(stop);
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
    TokenLists& tokens, TokenLists& frames, std::stop_token stop)
{
    if (valids.empty())
        return;
    for (Buffer* buffer : {&hIn_, &cIn_, &embed_, &encStep_})
        std::fill_n(buffer->ptr(), buffer->count(), Half(0));
    std::vector<Lane> lanes(static_cast<std::size_t>(assets_.decodeLanes));
    std::int64_t nextWindow = 0;
    const auto handOut = [&](std::int64_t l) {
        if (nextWindow < std::int64_t(valids.size())) {
            startWindow(lanes[std::size_t(l)], nextWindow, valids[std::size_t(nextWindow)], l);
            ++nextWindow;
        } else {
            lanes[std::size_t(l)].window = -1;
        }
    };
    for (std::int64_t l = 0; l < assets_.decodeLanes; ++l)
        handOut(l);

    const auto active = [&] {
        return std::any_of(lanes.begin(), lanes.end(), [](const Lane& lane) { return lane.window >= 0; });
    };
    while (active()) {
        for (std::int64_t l = 0; l < assets_.decodeLanes; ++l) {
            if (lanes[std::size_t(l)].window >= 0)
                loadLane(lanes[std::size_t(l)], l, projections);
        }
        stepCall_.predict(stop);
        for (std::int64_t l = 0; l < assets_.decodeLanes; ++l) {
            Lane& lane = lanes[std::size_t(l)];
            if (lane.window < 0)
                continue;
            advanceLane(lane, l, ends, tokens, frames);
            if (lane.frame >= lane.limit)
                handOut(l);
        }
    }
}

void Pipeline::loadLane(const Lane& lane, std::int64_t laneIndex, std::span<const Half> projections)
{
    const Configuration& c = assets_.configuration;
    const std::int64_t width = c.decodeWidth;
    const std::int64_t hidden = c.jointHidden;
    std::memcpy(embed_.ptr() + laneIndex * c.predHidden, assets_.embedding().data() + lane.token * c.predHidden,
        std::size_t(c.predHidden) * sizeof(Half));
    const Half* window = projections.data() + lane.window * hidden * c.encFrames;
    const std::int64_t available = std::clamp<std::int64_t>(lane.limit - lane.frame, 0, width);
    for (std::int64_t channel = 0; channel < hidden; ++channel) {
        Half* step = encStep_.ptr() + (laneIndex * hidden + channel) * width;
        const Half* source = window + channel * c.encFrames + lane.frame;
        std::copy_n(source, available, step);
        std::fill_n(step + available, width - available, Half(0));
    }
}

void Pipeline::advanceLane(Lane& lane, std::int64_t laneIndex, TokenLists& ends, TokenLists& tokens, TokenLists& frames)
{
    const Configuration& c = assets_.configuration;
    const std::int64_t width = c.decodeWidth;
    const std::int64_t state = c.predLayers * c.predHidden;
    const std::int64_t classes = c.vocabSize + 1 + std::int64_t(c.durations.size());
    const Half* scores = logitsOut_.ptr() + laneIndex * classes * width;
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
            std::copy_n(hOut_.ptr() + laneIndex * state, state, hIn_.ptr() + laneIndex * state);
            std::copy_n(cOut_.ptr() + laneIndex * state, state, cIn_.ptr() + laneIndex * state);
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
}

// ---- Windows

std::int64_t Pipeline::searchSpan() const
{
    const Configuration& c = assets_.configuration;
    const double span = std::trunc(boundarySearch() * double(c.sampleRate));
    // Within the window, so that each next start lies after the one before and the search stays in buffered audio.
    return std::int64_t(std::clamp(span, -1.0, double(c.nSamples - 1)));
}

// A window that holds several phrases parted by pauses drops some of them, or hears them in another language, where
// each phrase alone is heard whole: so a window ends with its first phrase, at the first pause after it, and the
// next one starts at that pause's end. Each keeps a little of the pause, as a phrase recorded alone has.
std::optional<Pipeline::Boundary> Pipeline::phraseEnd(
    std::int64_t after, std::span<const float> audio, std::int64_t base) const
{
    const Configuration& c = assets_.configuration;
    const std::int64_t frameLength = std::max<std::int64_t>(1, std::int64_t(double(c.sampleRate) * 0.02));
    const std::vector<float> energies = frameEnergies(audio, base, after, after + c.nSamples, frameLength);
    if (energies.empty())
        return std::nullopt;
    const float quiet = std::max(pauseLevel * *std::min_element(energies.begin(), energies.end()), silenceFloor);
    const auto shortest = std::int64_t(std::ceil(phrasePauseSeconds * double(c.sampleRate) / double(frameLength)));
    const auto kept = std::int64_t(phraseMarginSeconds * double(c.sampleRate) / double(frameLength));
    const auto count = std::int64_t(energies.size());
    bool heard = false;
    // The quiet runs of frames, earliest first: [first, last) in frames from `after`.
    for (std::int64_t first = 0; first < count;) {
        if (energies[std::size_t(first)] > quiet) {
            heard = true;
            ++first;
            continue;
        }
        std::int64_t last = first;
        while (last < count && energies[std::size_t(last)] <= quiet)
            ++last;
        // A pause that runs on to the window's end may go on for long: the cut near the end finds its middle.
        if (heard && last < count && last - first >= shortest)
            return Boundary{after + (last - kept) * frameLength, after + (first + kept) * frameLength};
        first = last;
    }
    return std::nullopt;
}

Pipeline::Boundary Pipeline::nextBoundary(std::int64_t after, std::span<const float> audio, std::int64_t base) const
{
    const Configuration& c = assets_.configuration;
    if (const std::optional<Boundary> phrase = phraseEnd(after, audio, base))
        return *phrase;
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
        return {end, end};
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
    if (const std::optional<std::int64_t> pause = pauseAround(after, *best, audio, base))
        return {*pause, *pause};
    return {*best, end};
}

// The recogniser hears a window best when it holds whole phrases with some silence on either side. It drops the
// start of a phrase that a window cuts into, so a cut where speech goes on loses the words around it; and a window
// that runs on into the start of the next phrase, or that begins right on a phrase's first sound, can drop whole
// phrases before it or hear them in another language. So the windows meet in the middle of a pause of the window's
// second half where there is one: the pause that holds the quietest point near the nominal end, or else the latest
// one. Without such a pause, the cut stays at the quietest point.
std::optional<std::int64_t> Pipeline::pauseAround(
    std::int64_t after, std::int64_t cut, std::span<const float> audio, std::int64_t base) const
{
    const Configuration& c = assets_.configuration;
    const std::int64_t frameLength = std::max<std::int64_t>(1, std::int64_t(double(c.sampleRate) * 0.02));
    const std::int64_t from = after + c.nSamples / 2;
    const std::vector<float> energies = frameEnergies(audio, base, from, after + c.nSamples, frameLength);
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
                return runFrom + (runTo - runFrom) / 2;
            if (!latest)
                latest = runFrom + (runTo - runFrom) / 2;
        }
        last = first;
    }
    return latest;
}

// ---- One run

namespace {

// One window of a run: its samples [start, end), its valid encoder frames, its tokens and, when a second decode from
// a later point found more, that continuation.
struct Window
{
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t valid = 1;
    TokenList tokens;
    TokenList frames;
    TokenList ends;
    std::int64_t silenceStart = 0; // in samples
    std::optional<std::int64_t> restart;
    TokenList restartTokens;
    TokenList restartFrames;
    TokenList restartEnds;
};

// The longest stretch of a window's frames in which no token starts, the one after its last token included: its
// first frame and its length. `frames` is not empty.
std::pair<std::int64_t, std::int64_t> longestGap(const TokenList& frames, std::int64_t valid)
{
    std::int64_t longest = frames.front();
    std::int64_t longestStart = 0;
    std::int64_t largest = frames.front();
    for (std::size_t j = 1; j < frames.size(); ++j) {
        if (frames[j] - largest > longest) {
            longest = frames[j] - largest;
            longestStart = largest;
        }
        largest = std::max(largest, frames[j]);
    }
    if (valid - largest > longest) {
        longest = valid - largest;
        longestStart = largest;
    }
    return {longestStart, longest};
}

// One transcription of a stream: it reads the audio as the windows need it and lets go of what lies before the
// next batch, plans the windows' starts a batch ahead, encodes and decodes each batch, decodes again from a later
// point the windows where speech looks dropped, and joins the windows' timed words.
class Transcription
{
public:
    Transcription(
        Pipeline& pipeline, AudioStream& stream, const std::function<void(double)>& progress, std::stop_token stop)
        : pipeline_(pipeline),
          c_(pipeline.assets().configuration),
          stream_(stream),
          progress_(progress),
          stop_(std::move(stop)),
          rate_(double(c_.sampleRate)),
          encoderFrame_(8 * c_.hopLength),
          secondsPerFrame_(double(encoderFrame_) / rate_),
          frameLength_(std::max<std::int64_t>(1, std::int64_t(rate_ * 0.02))),
          batchLimit_(Pipeline::batchWindows()),
          overlap_(Pipeline::boundarySearch()),
          total_(stream.totalSamples())
    {}

    std::pair<QString, std::vector<Word>> words()
    {
        while (true) {
            planWindows();
            if (processed_ == starts_.size())
                break;
            const std::size_t count = std::min(starts_.size() - processed_, std::size_t(batchLimit_));
            dropBefore(starts_[processed_]);
            readTo(starts_[processed_ + count - 1] + c_.nSamples);
            std::vector<Window> windows = nextWindows(count);
            std::vector<Window*> batch;
            for (Window& window : windows)
                batch.push_back(&window);
            encodeAll(batch, true);
            if (failedRetries_ < retryLimit)
                decodeAgain(droppedSpeech(windows));
            for (const Window& window : windows)
                appendWords(window);
            processed_ += count;
        }
        words_ = clampMonotonic(std::move(words_));
        QStringList texts;
        for (const Word& word : words_)
            texts.push_back(word.text);
        return {texts.join(u' '), words_};
    }

private:
    std::int64_t bufferedEnd() const { return base_ + std::int64_t(buffer_.size()); }

    void readTo(std::int64_t target)
    {
        const std::int64_t readChunk = 4 * c_.sampleRate;
        while (!exhausted_ && bufferedEnd() < target)
            if (stream_.read(std::max(target - bufferedEnd(), readChunk), buffer_) == 0)
                exhausted_ = true;
    }

    void dropBefore(std::int64_t start)
    {
        const std::int64_t drop = std::clamp<std::int64_t>(start - base_, 0, std::int64_t(buffer_.size()));
        buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
        base_ += drop;
    }

    std::span<const float> samples(std::int64_t from, std::int64_t to) const
    {
        return std::span<const float>(buffer_).subspan(std::size_t(from - base_), std::size_t(to - from));
    }

    std::int64_t validFrames(std::int64_t from, std::int64_t to) const
    {
        return std::clamp<std::int64_t>((to - from + encoderFrame_ - 1) / encoderFrame_, 1, c_.encFrames);
    }

    // Plans the starts of the windows up to a batch beyond the ones processed, as far as the stream reaches.
    void planWindows()
    {
        while (starts_.size() - processed_ < std::size_t(batchLimit_)) {
            const std::int64_t last = starts_.back();
            readTo(last + c_.nSamples + 1);
            if (bufferedEnd() <= last + c_.nSamples)
                break;
            const Pipeline::Boundary next = pipeline_.nextBoundary(last, buffer_, base_);
            ends_.push_back(next.end);
            starts_.push_back(next.start);
        }
    }

    std::int64_t endOf(std::size_t window) const
    {
        return window < ends_.size() ? ends_[window] : starts_[window] + c_.nSamples;
    }

    std::vector<Window> nextWindows(std::size_t count) const
    {
        std::vector<Window> windows(count);
        for (std::size_t i = 0; i < count; ++i) {
            Window& window = windows[i];
            window.start = starts_[processed_ + i];
            window.end = std::min(endOf(processed_ + i), bufferedEnd());
            window.valid = validFrames(window.start, window.end);
        }
        return windows;
    }

    // Encodes the windows of `batch` one by one, telling the progress when `report` says so, and decodes them
    // together.
    void encodeAll(const std::vector<Window*>& batch, bool report)
    {
        const std::int64_t projection = c_.jointHidden * c_.encFrames;
        projections_.resize(batch.size() * std::size_t(projection));
        std::vector<std::int64_t> valids;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Window& window = *batch[i];
            pipeline_.encode(samples(window.start, window.end), window.valid,
                projections_.data() + i * std::size_t(projection), stop_);
            valids.push_back(window.valid);
            if (report && progress_)
                progress_(
                    total_ && *total_ >= 1 ? std::min(1.0, double(window.start + c_.nSamples) / double(*total_)) : 0.0);
        }
        Pipeline::TokenLists ends(batch.size());
        Pipeline::TokenLists tokens(batch.size());
        Pipeline::TokenLists frames(batch.size());
        pipeline_.decode(projections_, valids, ends, tokens, frames, stop_);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            batch[i]->tokens = std::move(tokens[i]);
            batch[i]->frames = std::move(frames[i]);
            batch[i]->ends = std::move(ends[i]);
        }
    }

    // The windows where speech looks dropped: nothing heard over real sound, or a long silence that is not silent.
    std::vector<Window*> droppedSpeech(std::vector<Window>& windows) const
    {
        std::vector<Window*> marked;
        for (Window& window : windows) {
            if (looksDropped(window))
                marked.push_back(&window);
        }
        return marked;
    }

    // Notes where a window's longest silence starts, for a second decode from there.
    bool looksDropped(Window& window) const
    {
        const float whole = sparseMeanSquare(buffer_, base_, window.start, window.end);
        if (window.tokens.empty())
            return whole > 1e-5f;
        const auto [longestStart, longest] = longestGap(window.frames, window.valid);
        const auto at = [&](std::int64_t frame) {
            return std::min(window.end, window.start + std::int64_t(secondsPerFrame_ * double(frame) * rate_));
        };
        const std::int64_t from = at(longestStart);
        const std::int64_t to = at(longestStart + longest);
        window.silenceStart = from;
        return double(longest) * secondsPerFrame_ > longSilenceSeconds && to > from &&
            sparseMeanSquare(buffer_, base_, from, to) > 0.25f * whole;
    }

    // Decodes the marked windows again: one that heard nothing from its start over most of its length, one with a
    // long silence from the quietest point near that silence's start. What the second decode hears replaces an
    // empty window's tokens, or continues the window from that point.
    void decodeAgain(const std::vector<Window*>& marked)
    {
        if (marked.empty())
            return;
        std::vector<Window> retries(marked.size());
        std::vector<Window*> retryBatch;
        for (std::size_t i = 0; i < marked.size(); ++i) {
            retries[i] = retryOf(*marked[i]);
            retryBatch.push_back(&retries[i]);
        }
        encodeAll(retryBatch, false);
        for (std::size_t i = 0; i < marked.size(); ++i) {
            Window& window = *marked[i];
            Window& retry = retries[i];
            const bool helped = !retry.tokens.empty() &&
                double(retry.valid - retry.frames.back()) * secondsPerFrame_ <= longSilenceSeconds;
            failedRetries_ = helped ? 0 : failedRetries_ + 1;
            if (window.tokens.empty()) {
                window.tokens = std::move(retry.tokens);
                window.frames = std::move(retry.frames);
                window.ends = std::move(retry.ends);
            } else {
                window.restart = retry.start;
                window.restartTokens = std::move(retry.tokens);
                window.restartFrames = std::move(retry.frames);
                window.restartEnds = std::move(retry.ends);
            }
        }
    }

    Window retryOf(const Window& window) const
    {
        Window retry;
        retry.start = window.tokens.empty() ? window.start : quietestNear(window.silenceStart, window.start);
        retry.end = std::min(retry.start + c_.nSamples, bufferedEnd());
        if (window.tokens.empty())
            retry.end = retry.start + std::int64_t(double(retry.end - retry.start) * 0.93);
        retry.valid = validFrames(retry.start, retry.end);
        return retry;
    }

    // The middle of the quietest 20 ms from a second before `gap` to half a second after it, not before `earliest`.
    std::int64_t quietestNear(std::int64_t gap, std::int64_t earliest) const
    {
        const std::int64_t from = std::max(gap - c_.sampleRate, earliest);
        const std::int64_t to = std::min(gap + c_.sampleRate / 2, bufferedEnd() - frameLength_);
        if (from >= to)
            return std::max(earliest, std::min(gap, bufferedEnd() - 1));
        std::optional<std::int64_t> quietest;
        float quietestSum = 0;
        for (std::int64_t start = from; start + frameLength_ <= to; start += frameLength_) {
            const float sum = sumOfSquares(samples(start, start + frameLength_));
            if (!quietest || sum < quietestSum) {
                quietest = start + frameLength_ / 2;
                quietestSum = sum;
            }
        }
        return quietest.value_or(gap);
    }

    void appendWords(const Window& window)
    {
        appendWords(window.tokens, window.frames, window.ends, window.start, window.end);
        if (window.restart)
            appendWords(window.restartTokens, window.restartFrames, window.restartEnds, *window.restart,
                std::min(*window.restart + c_.nSamples, bufferedEnd()));
    }

    void appendWords(
        const TokenList& tokens, const TokenList& frames, const TokenList& ends, std::int64_t start, std::int64_t end)
    {
        const double offset = double(start) / rate_;
        std::vector<Word> timed =
            timedWords(tokens, frames, ends, pipeline_.assets().vocabulary, secondsPerFrame_, offset);
        timed = refineEnds(std::move(timed), samples(start, end), offset, rate_, 0.01);
        words_ = words_.empty() ? std::move(timed) : spliceOverlap(words_, timed, offset, overlap_);
    }

    Pipeline& pipeline_;
    const Configuration& c_;
    AudioStream& stream_;
    const std::function<void(double)>& progress_;
    const std::stop_token stop_;
    const double rate_;
    const std::int64_t encoderFrame_;
    const double secondsPerFrame_;
    const std::int64_t frameLength_;
    const std::int64_t batchLimit_;
    const double overlap_;
    const std::optional<std::int64_t> total_;

    Samples buffer_;
    std::int64_t base_ = 0; // the stream's index of the buffer's first sample
    bool exhausted_ = false;
    std::vector<std::int64_t> starts_{0};
    std::vector<std::int64_t> ends_;
    std::size_t processed_ = 0;
    std::vector<Word> words_;
    int failedRetries_ = 0;
    std::vector<Half> projections_;
};

} // namespace

std::pair<QString, std::vector<Word>> Pipeline::run(
    AudioStream& stream, const std::function<void(double)>& progress, std::stop_token stop)
{
    return Transcription(*this, stream, progress, std::move(stop)).words();
}

} // namespace kvt
