/*
 * Builds the speech engine's networks and side files in a scratch folder beside the destination,
 * lists them with their digests in a record, and renames the folder into place. The record ties
 * preparation to the later check: the one writes it after the other files, the other measures the
 * folder against it. Scratch and set-aside folders carry fixed marks in their names, by which the
 * cleanup finds what a dead process left. A stop request is looked at between steps, so a network
 * being built or saved is finished first.
 */
#include "Networks/Parakeet/EnginePreparation.h"

#include "Networks/Parakeet/ParakeetNetworks.h"

#include "Support/Files/FileDigest.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QUuid>

#include <openvino/openvino.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zindle {

namespace {

using parakeet::Sizes;

const QString recordName = QStringLiteral("prepared.json");
// Follows the engine folder's own name and precedes 32 hex digits, as in "engine.partial-" and the
// digits. The cleanup searches for the same mark, so folders left under another spelling would not
// be found.
const QString partialMark = QStringLiteral(".partial-");
const QString setAsideMark = QStringLiteral(".old-");

// Turns a stop request into an exception, so that a cancelled preparation unwinds through the same
// cleanup as a failed one.
void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw TaskCancelled();
}

void saveNetwork(const std::shared_ptr<ov::Model>& network, const QString& folder)
{
    QDir().mkpath(folder);
    // A successful call does not reset errno, so without this an error from earlier, unrelated
    // work could be reported as the cause.
    errno = 0;
    try {
        // The `false` switches off save_model's default compression to half floats, so the
        // constants keep the element types the network was built with.
        ov::save_model(network, QDir(folder).filePath(QStringLiteral("model.xml")).toStdString(), false);
    } catch (const std::exception&) {
        // The stream's own message ("iostream error") says nothing; what the system said of the write does.
        const int cause = errno;
        throw FileFailure(QStringLiteral("The speech engine's network could not be written to %1: %2.")
                .arg(folder,
                    cause != 0 ? QString::fromLocal8Bit(std::strerror(cause)) : QStringLiteral("write failed")));
    }
}

// The casts to qint64 are needed where std::int64_t is `long` and qint64 is `long long`:
// QJsonValue has no exact constructor for the former, and the call would be ambiguous.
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

// A piece's position in the list is its token id. The blank has no entry, since its id comes right
// after the last one.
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
    // Two bytes a value; they can start uninitialised because the loop below writes every one.
    QByteArray halves(qsizetype(values.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto half = static_cast<_Float16>(values[i]);
        // Value i lands at byte 2i in the processor's own byte order: 1.0 is 0x3C00 as a half
        // float, stored as 00 3C on a little-endian machine.
        std::memcpy(halves.data() + 2 * i, &half, 2);
    }
    return halves;
}

// Every file in the folder but the record, by its path inside the folder, "/"-separated.
QStringList engineFiles(const QString& folder)
{
    QStringList files;
    QDirIterator each(folder, QDir::Files, QDirIterator::Subdirectories);
    while (each.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(each.next());
        // The whole relative path is compared, so only the record at the top of the folder is left
        // out. It could not contain its own digest.
        if (relative != recordName)
            files.append(relative);
    }
    // Directory iteration has no fixed order; sorting makes the record's order depend on the file
    // names alone.
    files.sort();
    return files;
}

// Lists what is on disk at the time of the call, so it has to come after every file that the check
// should cover.
void writeRecord(const QString& folder, const std::stop_token& stop)
{
    QJsonArray files;
    for (const QString& relative : engineFiles(folder)) {
        const QString path = QDir(folder).filePath(relative);
        files.append(
            QJsonObject{{QStringLiteral("path"), relative}, {QStringLiteral("bytes"), qint64(QFileInfo(path).size())},
                {QStringLiteral("sha256"), fileSha256(path, stop)}});
    }
    writeFileAtomically(QDir(folder).filePath(recordName), writeJson(QJsonObject{{QStringLiteral("files"), files}}));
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
        // `+=` extends the last name instead of adding a path component, so the old folder stays
        // in the same parent and a plain rename is enough.
        old += (setAsideMark + QUuid::createUuid().toString(QUuid::Id128)).toStdString();
        // A directory cannot be renamed over one that has files in it, hence the older folder has
        // to go first.
        fs::rename(target, old);
    }
    fs::rename(fs::path(finished.toStdString()), target);
    // An empty path means nothing stood at the destination, so there is nothing to remove.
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

// The sizes are read and the weights opened before a folder is created, so a publisher folder that
// fails there leaves nothing to clean up. The steps that fill the scratch folder run inside the
// try, whose handlers delete it again.
void prepareSpeechEngine(
    const QString& publisherFolder, const QString& engineFolder, EngineGeometry geometry, std::stop_token stop)
{
    const Sizes sizes =
        parakeet::readSizes(publisherFolder, geometry.windowSeconds, geometry.decodeLanes, geometry.decodeWidth);
    const SafetensorsFile weights(QDir(publisherFolder).filePath(QStringLiteral("model.safetensors")));
    // The mark is appended to the path as text, so `engineFolder` must not end in a slash:
    // "/a/engine/" would put the scratch folder inside the destination instead of beside it.
    const QString partial = engineFolder + partialMark + QUuid::createUuid().toString(QUuid::Id128);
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
        writeRecord(partial, stop);
        // The last look at the stop request: once the renames begin, a cancellation no longer
        // interrupts them.
        checkStop(stop);
        moveIntoPlace(partial, engineFolder);
    } catch (const std::filesystem::filesystem_error&) {
        std::error_code ignored;
        std::filesystem::remove_all(partial.toStdString(), ignored);
        throw FileFailure(QStringLiteral("The speech engine could not be put in place at %1.").arg(engineFolder));
    } catch (...) {
        // With an error code, remove_all reports a failed deletion without throwing, so the
        // exception being handled is the one that reaches the caller.
        std::error_code ignored;
        std::filesystem::remove_all(partial.toStdString(), ignored);
        throw;
    }
}

bool preparedEngineIsIntact(const QString& engineFolder, const std::stop_token& stop)
{
    const QDir folder(engineFolder);
    const std::optional<QByteArray> record = readFileIfPresent(folder.filePath(recordName));
    if (!record)
        return false;
    try {
        const std::vector<QJsonObject> files =
            jsonObjects(JsonReader(parseJsonObject(*record)).array(QLatin1String("files")));
        // Without this, a record with an empty list would pass, as the loop would find nothing to
        // object to.
        if (files.empty())
            return false;
        for (const QJsonObject& entry : files) {
            const JsonReader file(entry);
            const QString path = folder.filePath(file.string(QLatin1String("path")));
            checkStop(stop);
            // The cheap tests come first: a missing file or a wrong size is settled without
            // hashing. Files that the record does not name are not looked at.
            if (!QFileInfo(path).isFile() || QFileInfo(path).size() != file.integer(QLatin1String("bytes")) ||
                fileSha256(path, stop) != file.string(QLatin1String("sha256")))
                return false;
        }
    } catch (const JsonFailure&) {
        // A record that cannot be parsed or lacks a field counts as damage, not as an error for
        // the caller.
        return false;
    } catch (const FileFailure&) {
        return false;
    }
    return true;
}

void removeUnfinishedPreparations(const QString& engineFolder)
{
    const QFileInfo destination(engineFolder);
    const QString name = destination.fileName();
    const QDir parent = destination.dir();
    for (const QString& mark : {partialMark, setAsideMark}) {
        // For "/data/engine" this lists "/data/engine.partial-*" and then "/data/engine.old-*",
        // leaving "/data/engine" itself alone.
        for (const QString& entry : parent.entryList({name + mark + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            std::error_code ignored;
            std::filesystem::remove_all(parent.filePath(entry).toStdString(), ignored);
        }
    }
}

} // namespace zindle
