#include "Networks/Parakeet/EnginePreparation.h"

#include "Networks/Parakeet/ParakeetNetworks.h"

#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QJsonArray>
#include <QUuid>

#include <openvino/openvino.hpp>

#include <filesystem>

namespace zindle {

namespace {

using parakeet::Sizes;

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw TaskCancelled();
}

void saveNetwork(const std::shared_ptr<ov::Model>& network, const QString& folder)
{
    QDir().mkpath(folder);
    try {
        ov::save_model(network, QDir(folder).filePath(QStringLiteral("model.xml")).toStdString(), false);
    } catch (const ov::Exception&) {
        throw FileFailure(QStringLiteral("The speech engine's network could not be written to %1.").arg(folder));
    }
}

QJsonObject meta(const Sizes& sizes)
{
    QJsonArray durations;
    for (std::int64_t duration : sizes.durations)
        durations.append(qint64(duration));
    return {{QStringLiteral("sample_rate"), qint64(sizes.sampleRate)},
        {QStringLiteral("hop_length"), qint64(sizes.hopLength)},
        {QStringLiteral("n_samples"), qint64(sizes.windowSamples)}, {QStringLiteral("n_rows"), qint64(sizes.rows)},
        {QStringLiteral("n_mels"), qint64(sizes.mels)}, {QStringLiteral("n_fft"), qint64(sizes.fftLength)},
        {QStringLiteral("preemph"), sizes.preemphasis},
        {QStringLiteral("n_padded_samples"), qint64(sizes.paddedSamples)},
        {QStringLiteral("valid_frames"), qint64(sizes.melFrames)},
        {QStringLiteral("enc_frames"), qint64(sizes.encoderFrames)},
        {QStringLiteral("joint_hidden"), qint64(sizes.predictionHidden)},
        {QStringLiteral("pred_hidden"), qint64(sizes.predictionHidden)},
        {QStringLiteral("pred_layers"), qint64(sizes.predictionLayers)},
        {QStringLiteral("vocab_size"), qint64(sizes.vocabulary)}, {QStringLiteral("blank_idx"), qint64(sizes.blank)},
        {QStringLiteral("durations"), durations}, {QStringLiteral("decode_width"), qint64(sizes.decodeWidth)}};
}

QJsonArray vocabularyList(const QString& publisherFolder, const Sizes& sizes)
{
    QJsonArray list;
    for (const QString& piece : parakeet::readVocabulary(publisherFolder, sizes))
        list.append(piece);
    return list;
}

// The prediction network's embedding table as little-endian half floats, one row a token class.
QByteArray embeddingTable(const SafetensorsIndex& weights, const Sizes& sizes)
{
    const std::vector<float> values = parakeet::embeddingValues(weights, sizes);
    QByteArray halves(qsizetype(values.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto half = static_cast<_Float16>(values[i]);
        std::memcpy(halves.data() + 2 * i, &half, 2);
    }
    return halves;
}

// Puts the finished folder in place of the destination in one rename; an older folder there is moved aside first
// and removed after.
void moveIntoPlace(const QString& finished, const QString& destination)
{
    namespace fs = std::filesystem;
    const fs::path target(destination.toStdString());
    fs::path old;
    if (fs::exists(target)) {
        old = target;
        old += ".old-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
        fs::rename(target, old);
    }
    fs::rename(fs::path(finished.toStdString()), target);
    if (!old.empty())
        fs::remove_all(old);
}

// The runtime checks every shape as a network is built; a weight that does not fit its place fails there.
template <class Build>
auto buildNetwork(Build build)
{
    try {
        return build();
    } catch (const ov::Exception&) {
        throw WeightsError(QStringLiteral("The model's weights do not fit its configuration."));
    }
}

} // namespace

void prepareSpeechEngine(
    const QString& publisherFolder, const QString& engineFolder, EngineGeometry geometry, std::stop_token stop)
{
    const Sizes sizes =
        parakeet::readSizes(publisherFolder, geometry.windowSeconds, geometry.decodeLanes, geometry.decodeWidth);
    const SafetensorsFile weights(QDir(publisherFolder).filePath(QStringLiteral("model.safetensors")));
    const QString partial = engineFolder + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128);
    ensurePrivateFolder(partial);
    const QDir folder(partial);
    try {
        checkStop(stop);
        saveNetwork(parakeet::melNetwork(sizes), folder.filePath(QStringLiteral("mel.openvino")));
        checkStop(stop);
        saveNetwork(
            parakeet::encoderNetwork(sizes, weights.index()), folder.filePath(QStringLiteral("encoder.openvino")));
        checkStop(stop);
        saveNetwork(
            parakeet::decoderNetwork(sizes, weights.index()), folder.filePath(QStringLiteral("decoder.openvino")));
        checkStop(stop);
        writeFileAtomically(
            folder.filePath(QStringLiteral("vocab.json")), writeJson(vocabularyList(publisherFolder, sizes)));
        writeFileAtomically(folder.filePath(QStringLiteral("embedding.f16")), embeddingTable(weights.index(), sizes));
        // Last: the engine reads the geometry first, so a folder without it is plainly incomplete.
        writeFileAtomically(folder.filePath(QStringLiteral("meta.json")), writeJson(meta(sizes)));
        checkStop(stop);
        moveIntoPlace(partial, engineFolder);
    } catch (const std::filesystem::filesystem_error&) {
        std::error_code ignored;
        std::filesystem::remove_all(partial.toStdString(), ignored);
        throw FileFailure(QStringLiteral("The speech engine could not be put in place at %1.").arg(engineFolder));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(partial.toStdString(), ignored);
        throw;
    }
}

} // namespace zindle
