/*
 * Reads the publisher's JSON files into the one set of sizes that the networks are built from, and
 * refuses combinations that could not work. The window's dimensions are derived last, each from
 * the ones before it, so their order matters. The vocabulary and embedding readers take the
 * finished sizes and hold the publisher's data against them.
 */
#include "Networks/Parakeet/ParakeetNetworks.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>

namespace zindle::parakeet {

namespace {

JsonReader readObject(const QString& folder, const char* name)
{
    return JsonReader(parseJsonObject(readWholeFile(QDir(folder).filePath(QLatin1String(name)))));
}

// Accepts 1 to 1,000,000. The upper bound keeps products of two or three sizes far within 64 bits.
std::int64_t positive(const JsonReader& reader, const char* key)
{
    const qint64 value = reader.integer(QLatin1String(key));
    if (value < 1 || value > 1'000'000)
        throw JsonFailure(QStringLiteral("The model's configuration has an impossible %1.").arg(QLatin1String(key)));
    return value;
}

} // namespace

Sizes readSizes(
    const QString& publisherFolder, std::int64_t windowSeconds, std::int64_t lanes, std::int64_t decodeWidth)
{
    const JsonReader config = readObject(publisherFolder, "config.json");
    const JsonReader encoder(config.object(QLatin1String("encoder_config")));
    const JsonReader audio(
        readObject(publisherFolder, "processor_config.json").object(QLatin1String("feature_extractor")));

    Sizes sizes{};
    sizes.sampleRate = positive(audio, "sampling_rate");
    sizes.hopLength = positive(audio, "hop_length");
    sizes.fftLength = positive(audio, "n_fft");
    sizes.windowLength = positive(audio, "win_length");
    sizes.mels = positive(audio, "feature_size");
    sizes.preemphasis = (audio.number(QLatin1String("preemphasis")));

    sizes.hidden = positive(encoder, "hidden_size");
    sizes.layers = positive(encoder, "num_hidden_layers");
    sizes.heads = positive(encoder, "num_attention_heads");
    sizes.intermediate = positive(encoder, "intermediate_size");
    sizes.convolutionKernel = positive(encoder, "conv_kernel_size");
    sizes.subsamplingChannels = positive(encoder, "subsampling_conv_channels");
    sizes.subsamplingFactor = positive(encoder, "subsampling_factor");
    // Both files state the number of mel channels; the front end's output is the encoder's input,
    // so they have to agree.
    if (positive(encoder, "num_mel_bins") != sizes.mels)
        throw JsonFailure(QStringLiteral("The model's encoder expects another number of mel channels."));

    sizes.predictionHidden = positive(config, "decoder_hidden_size");
    sizes.predictionLayers = positive(config, "num_decoder_layers");
    // The configuration counts the blank among the vocabulary; the engine counts the tokens alone.
    sizes.vocabulary = positive(config, "vocab_size") - 1;
    sizes.blank = config.integer(QLatin1String("blank_token_id"));
    // A duration that is not an integer becomes -1, which the check below rejects along with real
    // negatives.
    for (const QJsonValue duration : config.array(QLatin1String("durations")))
        sizes.durations.push_back(duration.toInteger(-1));
    // Token ids run from 0 and the blank follows them: a `vocab_size` of 1025 gives 1024 tokens,
    // and the blank must be 1024.
    if (sizes.blank != sizes.vocabulary || sizes.durations.empty() ||
        std::ranges::any_of(sizes.durations, [](std::int64_t d) { return d < 0; }))
        throw JsonFailure(QStringLiteral("The model's configuration has an impossible vocabulary or durations."));
    // Heads share the hidden width evenly. The analysis window is centred in the transform's
    // frame, so a longer window would give a negative offset there.
    if (sizes.hidden % sizes.heads != 0 || sizes.mels % sizes.subsamplingFactor != 0 ||
        sizes.windowLength > sizes.fftLength)
        throw JsonFailure(QStringLiteral("The model's configuration has an impossible geometry."));

    // With 16000 Hz, 15 seconds, a hop of 160 and a transform of 512: 240000 samples, 1501 mel
    // frames, 240512 padded samples and 1504 rows.
    sizes.windowSamples = sizes.sampleRate * windowSeconds;
    sizes.melFrames = sizes.windowSamples / sizes.hopLength + 1;
    // Exactly the length that yields `melFrames` frames at one hop apart: (240512 - 512) / 160 + 1
    // = 1501.
    sizes.paddedSamples = (sizes.melFrames - 1) * sizes.hopLength + sizes.fftLength;
    // Rounded up to whole rows of one hop; the mel network cuts off the surplus, here 1504 × 160 -
    // 240512 = 128 samples.
    sizes.rows = (sizes.paddedSamples + sizes.hopLength - 1) / sizes.hopLength;
    sizes.encoderFrames = sizes.melFrames;
    // One halving, rounded up, for each factor of two: a factor of 8 takes 1501 to 751, 376 and
    // 188.
    for (std::int64_t factor = sizes.subsamplingFactor; factor > 1; factor /= 2)
        sizes.encoderFrames = (sizes.encoderFrames + 1) / 2;
    sizes.lanes = lanes;
    sizes.decodeWidth = decodeWidth;
    return sizes;
}

QStringList readVocabulary(const QString& publisherFolder, const Sizes& sizes)
{
    const QJsonObject tokenizer =
        parseJsonObject(readWholeFile(QDir(publisherFolder).filePath(QStringLiteral("tokenizer.json"))));
    const QJsonObject pieces =
        JsonReader(JsonReader(tokenizer).object(QLatin1String("model"))).object(QLatin1String("vocab"));
    QStringList byId(sizes.vocabulary);
    for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
        const qint64 id = piece.value().toInteger(-1);
        // Entries with ids from the blank upwards are passed over, as are values that are no
        // integer.
        if (id >= 0 && id < sizes.vocabulary)
            byId[id] = piece.key();
    }
    // A slot still empty is an id no piece claimed. Refusing it here keeps every later id at its
    // right position.
    if (std::ranges::any_of(byId, [](const QString& piece) { return piece.isEmpty(); }))
        throw JsonFailure(QStringLiteral("The model's tokenizer lacks some of its vocabulary."));
    return byId;
}

std::vector<float> embeddingValues(const SafetensorsIndex& weights, const Sizes& sizes)
{
    const WeightTensor& table = weights.at(QStringLiteral("decoder.embedding.weight"));
    // One row more than the vocabulary, for the blank.
    if (table.shape != std::vector<std::int64_t>{sizes.vocabulary + 1, sizes.predictionHidden})
        throw WeightsError(QStringLiteral("The model's embedding table does not match its configuration."));
    return floatValues(table);
}

ov::Core& runtime()
{
    // Created at the first call and kept until the process ends.
    static ov::Core core;
    return core;
}

graph::Value matrix(const graph::Floats& weight, const Sizes& sizes)
{
    return sizes.matrices == MatrixWeights::eightBit ? graph::eightBitRows(weight) : graph::constant(weight);
}

} // namespace zindle::parakeet
