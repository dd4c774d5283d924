/*
 * Turns samples into text one window at a time. For each window, transcribe picks the end, encode
 * lays the samples out and runs the front end and the encoder, and decode runs the decoder
 * repeatedly over the result. The three inference requests and the methods exchange data only
 * through half-float vectors bound to the networks once, at construction: a method fills a vector,
 * calls infer and reads another. Decode therefore has to follow encode for the same window, and
 * two calls on one object would overwrite each other's data.
 */
#include "Networks/Parakeet/BatchRecognizer.h"

#include "Networks/Parakeet/EnginePreparation.h"
#include "Networks/Parakeet/ParakeetNetworks.h"

#include "Support/Async/Cores.h"
#include "Support/Async/Failure.h"

#include <QDir>

#include <openvino/openvino.hpp>

#include <algorithm>
#include <optional>

namespace zindle {

namespace {

using parakeet::Sizes;

const QString loadFailure = QStringLiteral("The speech model could not be loaded.");

constexpr std::int64_t windowSeconds = 15;
// One decoder call scores this many encoder frames against one prediction, so that a short run of blanks costs one
// call; as many as the engine's.
constexpr std::int64_t decodeWidth = EngineGeometry{}.decodeWidth;
// This recogniser decodes one window at a time, and every lane of a call costs as much as a used one.
constexpr std::int64_t decodeLanes = 1;
// Where a window may end early: the quietest 20 ms within its last 3 s, so that no word is cut in two.
constexpr double boundarySearchSeconds = 3.0;
constexpr double boundaryFrameSeconds = 0.02;
// Tokens of zero duration on one frame; past this many the decoder moves on, so that it cannot loop.
constexpr int symbolsPerFrame = 10;
// Finite, and within the half-float range of about ±65504, so it survives the conversion; the
// encoder counts a frame as valid when its bias is above −1.
constexpr float maskedKey = -40000.0f;

ov::InferRequest compile(const std::shared_ptr<ov::Model>& model, int threads)
{

    // Float32 throughout: this recogniser is the reference the engine's 8-bit networks are measured against.
    ov::AnyMap settings{ov::hint::inference_precision(ov::element::f32), ov::hint::dynamic_quantization_group_size(128),
        ov::hint::performance_mode(ov::hint::PerformanceMode::LATENCY),
        ov::inference_num_threads(threads > 0 ? threads : zindle::usableCores()), ov::hint::enable_cpu_pinning(false)};
    return parakeet::runtime().compile_model(model, "CPU", settings).create_infer_request();
}

// Binds caller-owned half floats to the input or output of that name, sized as the network declares it; the
// network then reads and writes them in place on every call.
void bindHalves(ov::InferRequest& request, const std::string& name, std::vector<ov::float16>& values)
{
    const ov::Tensor declared = request.get_tensor(name);
    // The vector gets its final size before data() is taken. The tensor keeps that pointer, so
    // later code may change elements but must never resize the vector.
    values.assign(declared.get_size(), ov::float16(0.0f));
    request.set_tensor(name, ov::Tensor(ov::element::f16, declared.get_shape(), values.data()));
}

// The start of the next window after one that starts at `start`: the centre of the quietest 20 ms near its end.
std::int64_t windowEnd(std::span<const float> samples, std::int64_t start, const Sizes& sizes)
{
    const auto total = std::int64_t(samples.size());
    const std::int64_t nominal = start + sizes.windowSamples;
    // A remainder that fits into one window is taken whole, without a search, so the last window
    // ends exactly at the last sample.
    if (nominal >= total)
        return total;
    const auto frame = std::max<std::int64_t>(1, std::int64_t(boundaryFrameSeconds * double(sizes.sampleRate)));
    // Capped at one sample less than the window, so every candidate lies after `start` and the
    // loop in transcribe always moves forward.
    const std::int64_t search =
        std::min(std::int64_t(boundarySearchSeconds * double(sizes.sampleRate)), sizes.windowSamples - 1);
    std::optional<std::int64_t> quietest;
    float lowest = 0;
    for (std::int64_t at = nominal - search; at + frame <= nominal; at += frame) {
        float energy = 0;
        for (std::int64_t i = at; i < at + frame; ++i)
            energy += samples[std::size_t(i)] * samples[std::size_t(i)];
        // On a tie the later frame wins, which keeps windows long. At 16 kHz, with windows of
        // 240000 samples, complete silence from sample 0 is searched from 192000 in steps of 320;
        // the last frame starts at 239680 and the window ends at 239840.
        if (!quietest || energy <= lowest) {
            quietest = at + frame / 2;
            lowest = energy;
        }
    }
    // Empty only when the search range is shorter than one frame; the window then keeps its full
    // length.
    return quietest.value_or(nominal);
}

// The index of the highest score in [first, last), counted from 0 rather than from `first`; the
// earliest wins a tie, and the range must not be empty.
template <class Score>
std::int64_t argMax(std::int64_t first, std::int64_t last, Score score)
{
    std::int64_t best = first;
    for (std::int64_t c = first + 1; c < last; ++c)
        if (score(c) > score(best))
            best = c;
    return best;
}

} // namespace

struct BatchRecognizer::Networks
{
    Sizes sizes;
    QStringList vocabulary;
    // One row of predictionHidden values for each token. The lookup happens in decode, because the
    // decoder network takes the embedding itself as its input.
    std::vector<float> embedding;
    ov::InferRequest mel, encoder, decoder;
    // The front end's output is the encoder's input.
    std::vector<ov::float16> rows, melMask, features, keyBias, padMask, projection;
    std::vector<ov::float16> embed, hidden, cell, frames, logits, hiddenOut, cellOut;

    void bindBuffers()
    {
        bindHalves(mel, "audio_rows", rows);
        bindHalves(mel, "mel_mask", melMask);
        bindHalves(mel, "mel", features);
        // Has to follow the binding of "mel" above, which replaces that tensor; the encoder then
        // reads the very memory the front end writes.
        encoder.set_tensor("mel", mel.get_tensor("mel"));
        bindHalves(encoder, "key_bias", keyBias);
        bindHalves(encoder, "pad_mask", padMask);
        bindHalves(encoder, "enc_proj", projection);
        // Set once and left alone: the encoder network declares this input but computes nothing
        // from it.
        std::ranges::fill(padMask, ov::float16(1.0f));
        for (auto [name, values] : {std::pair{"embed", &embed}, {"h_in", &hidden}, {"c_in", &cell},
                 {"enc_step", &frames}, {"logits", &logits}, {"h_out", &hiddenOut}, {"c_out", &cellOut}})
            bindHalves(decoder, name, *values);
    }
};

const QStringList& BatchRecognizer::requiredEntries()
{
    static const QStringList entries{
        QStringLiteral("config.json"), QStringLiteral("model.safetensors"), QStringLiteral("tokenizer.json")};
    return entries;
}

BatchRecognizer::BatchRecognizer(const QString& folder, int threads)
{
    try {
        auto networks = std::make_unique<Networks>();
        Sizes& sizes = networks->sizes;
        sizes = parakeet::readSizes(folder, windowSeconds, decodeLanes, decodeWidth);
        // Set before any network is built, since the builders hand `sizes` to the code that makes
        // their weight matrices.
        sizes.matrices = parakeet::MatrixWeights::asPublished;
        networks->vocabulary = parakeet::readVocabulary(folder, sizes);
        // Open only until the end of this block, so everything that reads from its index,
        // compilation included, happens before then.
        const SafetensorsFile weights(QDir(folder).filePath(QStringLiteral("model.safetensors")));
        networks->embedding = parakeet::embeddingValues(weights.index(), sizes);
        networks->mel = compile(parakeet::melNetwork(sizes), threads);
        networks->encoder = compile(parakeet::encoderNetwork(sizes, weights.index()), threads);
        networks->decoder = compile(parakeet::decoderNetwork(sizes, weights.index()), threads);
        networks->bindBuffers();
        networks_ = std::move(networks);
    } catch (const Failure&) {
        // Failures from the readers and exceptions from OpenVINO end in the same message; other
        // exception types pass through unchanged.
        throw Failure(loadFailure);
    } catch (const ov::Exception&) {
        throw Failure(loadFailure);
    }
}

// Defined here because the unique_ptr can only destroy Networks where that type is complete.
BatchRecognizer::~BatchRecognizer() = default;

BatchTranscript BatchRecognizer::transcribe(std::span<const float> samples, std::stop_token stop)
{
    const Sizes& sizes = networks_->sizes;
    const std::int64_t encoderFrame = sizes.hopLength * sizes.subsamplingFactor;
    BatchTranscript transcript;
    for (std::int64_t start = 0; start < std::int64_t(samples.size());) {
        // Checked between windows only: a window already begun runs to its end, and the tokens
        // gathered so far are lost with the exception.
        if (stop.stop_requested())
            throw TaskCancelled();
        const std::int64_t end = windowEnd(samples, start, sizes);
        const std::span<const float> window = samples.subspan(std::size_t(start), std::size_t(end - start));
        // Rounded up so that a partly filled last frame counts: at 1280 samples a frame, 20000
        // samples give 16 frames. The lower bound gives decode at least one frame, the upper one
        // keeps the fills in encode inside their buffers.
        const std::int64_t valid =
            std::clamp<std::int64_t>((end - start + encoderFrame - 1) / encoderFrame, 1, sizes.encoderFrames);
        encode(window, valid);
        decode(valid, double(start) / sizes.sampleRate, transcript);
        start = end;
    }
    QString text;
    for (const RecognizedToken& token : transcript.tokens)
        text += token.piece;
    // Pieces are joined before the marker U+2581 becomes a space, since one word may span several:
    // "▁he", "llo", "▁you" give "hello you". The pieces in `tokens` keep their markers.
    transcript.text = text.replace(QChar(0x2581), QLatin1Char(' ')).simplified();
    return transcript;
}

// The window's samples centred in the padded signal, one hop phase a channel, as the engine frames them.
void BatchRecognizer::encode(std::span<const float> window, std::int64_t validFrames)
{
    const Sizes& sizes = networks_->sizes;
    std::vector<ov::float16>& rows = networks_->rows;
    // Cleared in full, or a short window would be followed by samples left from the one before.
    std::ranges::fill(rows, ov::float16(0.0f));
    const std::int64_t half = sizes.fftLength / 2;
    // Sample 0 lands half a transform into the signal. With a transform of 512 and a hop of 160
    // that is position 256, so channel 96, column 1.
    for (std::int64_t p = half; p < sizes.paddedSamples && p - half < std::int64_t(window.size()); ++p)
        rows[std::size_t((p % sizes.hopLength) * sizes.rows + p / sizes.hopLength)] =
            ov::float16(window[std::size_t(p - half)]);
    std::vector<ov::float16>& melMask = networks_->melMask;
    const auto melFrames =
        std::size_t(std::clamp<std::int64_t>(std::int64_t(window.size()) / sizes.hopLength + 1, 1, sizes.melFrames));
    // Frames are centred on multiples of the hop, hence the one extra: 1600 samples at a hop of
    // 160 give 11 frames.
    std::fill(melMask.begin(), melMask.begin() + melFrames, ov::float16(1.0f));
    std::fill(melMask.begin() + melFrames, melMask.end(), ov::float16(0.0f));
    networks_->mel.infer();

    std::vector<ov::float16>& keyBias = networks_->keyBias;
    // The valid frames must form an unbroken run from the start, because the encoder only counts
    // them and then cuts its input to that length.
    std::fill(keyBias.begin(), keyBias.begin() + validFrames, ov::float16(0.0f));
    std::fill(keyBias.begin() + validFrames, keyBias.end(), ov::float16(maskedKey));
    networks_->encoder.infer();
}

void BatchRecognizer::decode(std::int64_t validFrames, double offset, BatchTranscript& transcript)
{
    const Sizes& sizes = networks_->sizes;
    Networks& n = *networks_;
    const double secondsPerFrame = double(sizes.hopLength * sizes.subsamplingFactor) / double(sizes.sampleRate);
    // Each window starts from a fresh state, with blank as the token before the first; nothing
    // carries over from the previous window.
    std::ranges::fill(n.hidden, ov::float16(0.0f));
    std::ranges::fill(n.cell, ov::float16(0.0f));

    std::int64_t token = sizes.blank;
    int run = 0;
    for (std::int64_t t = 0; t < validFrames;) {
        for (std::int64_t i = 0; i < sizes.predictionHidden; ++i)
            n.embed[std::size_t(i)] = ov::float16(n.embedding[std::size_t(token * sizes.predictionHidden + i)]);
        // Near the end fewer frames remain than a call takes; the rest of the input is zeroed and
        // its scores are never read.
        const std::int64_t available = std::min(validFrames - t, sizes.decodeWidth);
        for (std::int64_t channel = 0; channel < sizes.predictionHidden; ++channel) {
            for (std::int64_t k = 0; k < sizes.decodeWidth; ++k)
                n.frames[std::size_t(channel * sizes.decodeWidth + k)] = k < available
                    ? n.projection[std::size_t(channel * sizes.encoderFrames + t + k)]
                    : ov::float16(0.0f);
        }
        n.decoder.infer();

        std::int64_t k = 0;
        std::optional<std::int64_t> next;
        while (k < available) {
            const auto score = [&](std::int64_t c) { return float(n.logits[std::size_t(c * sizes.decodeWidth + k)]); };
            // Tokens and blank come first, durations after them. With a vocabulary of 8192, a best
            // duration class of 8195 picks durations[2].
            const std::int64_t best = argMax(0, sizes.vocabulary + 1, score);
            const std::int64_t duration = sizes.durations[std::size_t(
                argMax(sizes.vocabulary + 1, sizes.classes(), score) - sizes.vocabulary - 1)];
            if (best == sizes.blank) {
                run = 0;
                // A blank moves at least one frame on, even with duration 0, or the same frame
                // would be scored forever.
                k += std::max<std::int64_t>(duration, 1);
                continue;
            }
            transcript.tokens.push_back({n.vocabulary[best], offset + double(t + k) * secondsPerFrame,
                offset + double(t + k + std::max<std::int64_t>(duration, 1)) * secondsPerFrame});
            // The state is taken over only when a token is emitted. After blanks alone, the next
            // call repeats the same token and state, and so the same prediction, against later
            // frames.
            std::ranges::copy(n.hiddenOut, n.hidden.begin());
            std::ranges::copy(n.cellOut, n.cell.begin());
            token = best;
            std::int64_t advance = std::max<std::int64_t>(duration, 0);
            if (advance > 0)
                run = 0;
            else if (++run >= symbolsPerFrame) {
                // The tenth token in a row without a duration is kept, but the decoder is forced
                // on to the next frame.
                run = 0;
                advance = 1;
            }
            next = t + k + advance;
            // The remaining scores belong to the previous prediction, so a new token always needs
            // a new call.
            break;
        }
        // Without a token, `k` may have jumped past the frames of this call: a blank of duration 4
        // at k = 6 in a width of 8 resumes at t + 10.
        t = next.value_or(t + k);
    }
}

} // namespace zindle
