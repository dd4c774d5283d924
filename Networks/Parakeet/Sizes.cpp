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
    if (positive(encoder, "num_mel_bins") != sizes.mels)
        throw JsonFailure(QStringLiteral("The model's encoder expects another number of mel channels."));

    sizes.predictionHidden = positive(config, "decoder_hidden_size");
    sizes.predictionLayers = positive(config, "num_decoder_layers");
    // The configuration counts the blank among the vocabulary; the engine counts the tokens alone.
    sizes.vocabulary = positive(config, "vocab_size") - 1;
    sizes.blank = config.integer(QLatin1String("blank_token_id"));
    for (const QJsonValue duration : config.array(QLatin1String("durations")))
        sizes.durations.push_back(duration.toInteger(-1));
    if (sizes.blank != sizes.vocabulary || sizes.durations.empty() ||
        std::ranges::any_of(sizes.durations, [](std::int64_t d) { return d < 0; }))
        throw JsonFailure(QStringLiteral("The model's configuration has an impossible vocabulary or durations."));
    if (sizes.hidden % sizes.heads != 0 || sizes.mels % sizes.subsamplingFactor != 0 ||
        sizes.windowLength > sizes.fftLength)
        throw JsonFailure(QStringLiteral("The model's configuration has an impossible geometry."));

    sizes.windowSamples = sizes.sampleRate * windowSeconds;
    sizes.melFrames = sizes.windowSamples / sizes.hopLength + 1;
    sizes.paddedSamples = (sizes.melFrames - 1) * sizes.hopLength + sizes.fftLength;
    sizes.rows = (sizes.paddedSamples + sizes.hopLength - 1) / sizes.hopLength;
    sizes.encoderFrames = sizes.melFrames;
    for (std::int64_t factor = sizes.subsamplingFactor; factor > 1; factor /= 2)
        sizes.encoderFrames = (sizes.encoderFrames + 1) / 2;
    sizes.lanes = lanes;
    sizes.decodeWidth = decodeWidth;
    return sizes;
}

} // namespace zindle::parakeet
