#include "Speech/Local/LocalModelPack.h"

#include "Core/ZindleError.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Files/FileDigest.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"
#include "Support/Net/Http.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <numeric>

namespace zindle {

namespace {

QString filePath(const QString& modelsRoot, const LocalModelPack& pack, const LocalModelPack::File& file)
{
    return pack.folder(modelsRoot) + QLatin1Char('/') + file.path;
}

QString incomplete(const LocalModelPack& pack)
{
    return QStringLiteral("The %1 download is incomplete. Please download the local models again.").arg(pack.role);
}

// What a download can count of the file as there: all of a complete file, what a partial file that can be continued
// holds, else nothing.
qint64 bytesOnDisk(const QString& modelsRoot, const LocalModelPack& pack, const LocalModelPack::File& file)
{
    const QString target = filePath(modelsRoot, pack, file);
    if (const QFileInfo complete(target); complete.isFile() && complete.size() == file.bytes)
        return file.bytes;
    const QFileInfo part(target + QStringLiteral(".part"));
    return part.isFile() && part.size() <= file.bytes ? part.size() : 0;
}

// What a refusal of the hub means for the user.
QString refusal(const LocalModelPack& pack, int status)
{
    if (status == 401 || status == 403 || status == 404)
        return QStringLiteral("The model hub refused the %1 model's file (HTTP %2): it does not serve it to this "
                              "computer. Retrying will not help until the hub serves it.")
            .arg(pack.role)
            .arg(status);
    return QStringLiteral("The %1 model could not be downloaded (HTTP %2).").arg(pack.role).arg(status);
}

// A path inside the repository that stays inside it: no absolute path, no "..", no empty part.
bool isContainedPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

LocalModelPack packOf(const QJsonObject& object)
{
    const JsonReader reader(object);
    LocalModelPack pack;
    pack.role = reader.string(QLatin1String("role"));
    pack.repo = reader.string(QLatin1String("repo"));
    pack.revision = reader.string(QLatin1String("revision"));
    if (!isContainedPath(pack.repo) || pack.repo.count(QLatin1Char('/')) != 1 || pack.revision.isEmpty())
        throw JsonFailure(QStringLiteral("The local model manifest names an impossible repository."));
    for (const QJsonObject& entry : jsonObjects(reader.array(QLatin1String("files")))) {
        const JsonReader fileReader(entry);
        LocalModelPack::File file;
        file.path = fileReader.string(QLatin1String("path"));
        file.bytes = fileReader.integer(QLatin1String("bytes"));
        file.sha256 = fileReader.optionalString(QLatin1String("sha256"));
        if (!isContainedPath(file.path) || file.bytes < 0)
            throw JsonFailure(QStringLiteral("The local model manifest names an impossible file."));
        pack.files.push_back(std::move(file));
    }
    return pack;
}

// Moves a finished partial file into place in one step.
void putInPlace(const QString& partial, const QString& target)
{
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
        throw FileFailure(QStringLiteral("A downloaded model file could not be put in place."));
}

// A transfer that brings no byte for this long has stalled: it ends, and what arrived stays for a resume.
constexpr std::chrono::seconds stallLimit{30};

HttpRequest fileRequest(const QUrl& hub, const LocalModelPack& pack, const LocalModelPack::File& file)
{
    HttpRequest request;
    request.url = QUrl(hub.toString(QUrl::StripTrailingSlash) +
        QStringLiteral("/%1/resolve/%2/%3").arg(pack.repo, pack.revision, file.path));
    // A whole model takes minutes; the limit only ends a transfer that hangs for good.
    request.timeout = std::chrono::hours(4);
    request.idleTimeout = stallLimit;
    return request;
}

// The size of a partial file that can be continued: none for a part longer than the file.
qint64 resumablePart(const QString& partial, const LocalModelPack::File& file)
{
    const QFileInfo part(partial);
    if (!part.isFile())
        return 0;
    if (part.size() > file.bytes) {
        QFile::remove(partial);
        return 0;
    }
    return part.size();
}

// Downloads into the partial file, continuing what is there. A hub that cannot continue it (HTTP 416: the part
// does not fit its copy of the file) gets one request for the whole file instead.
Task<void> transfer(HttpClient& client, const HttpRequest& request, const LocalModelPack& pack,
    const LocalModelPack::File& file, const QString& partial, const std::function<void(qint64)>& received)
{
    qint64 resumeFrom = resumablePart(partial, file);
    while (resumeFrom < file.bytes) {
        HttpResponse response;
        try {
            // The sink counts the bytes it continued from among those written.
            response = co_await client.download(
                request, partial, [&](qint64 written, qint64) { received(std::min<qint64>(file.bytes, written)); },
                resumeFrom);
        } catch (const NetworkFailure& failure) {
            throw NetworkFailure(failure.sentence() +
                QStringLiteral(" The %1 model's download stopped; what arrived is kept, and the next download "
                               "continues from there.")
                    .arg(pack.role));
        }
        if (response.status == 416 && resumeFrom > 0) {
            QFile::remove(partial);
            resumeFrom = 0;
            received(0);
            continue;
        }
        if (!response.isSuccess())
            throw ZindleError(refusal(pack, response.status));
        break;
    }
}

// Fetches one file unless it is already complete; a partial file left by an earlier try is continued.
Task<void> fetchFile(HttpClient& client, LocalModelPack pack, LocalModelPack::File file, QString target, QUrl hub,
    std::function<void(qint64)> received)
{
    if (const QFileInfo existing(target); existing.isFile() && existing.size() == file.bytes) {
        received(file.bytes);
        co_return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".part");
    co_await transfer(client, fileRequest(hub, pack, file), pack, file, partial, received);
    // A connection that closes early can still read as a complete answer; what arrived stays for the next try.
    if (QFileInfo(partial).size() != file.bytes)
        throw ZindleError(incomplete(pack));
    putInPlace(partial, target);
    received(file.bytes);
}

} // namespace

std::int64_t LocalModelPack::bytes() const
{
    std::int64_t total = 0;
    for (const File& file : files)
        total += file.bytes;
    return total;
}

std::int64_t LocalModelPack::bytesToFetch(const QString& modelsRoot) const
{
    std::int64_t left = 0;
    for (const File& file : files)
        left += file.bytes - bytesOnDisk(modelsRoot, *this, file);
    return left;
}

QString LocalModelPack::folder(const QString& modelsRoot) const
{
    return modelsRoot + QStringLiteral("/models/") + repo;
}

std::vector<LocalModelPack> LocalModelPack::readManifest(const QString& path)
{
    const std::optional<QByteArray> data = readFileIfPresent(path);
    if (!data)
        throw ZindleError(QStringLiteral("The local model manifest is missing. Reinstall the app."));
    std::vector<LocalModelPack> packs;
    for (const QJsonObject& object : jsonObjects(parseJsonArray(*data)))
        packs.push_back(packOf(object));
    return packs;
}

void LocalModelPack::validate(const QString& modelsRoot, const std::stop_token& stop) const
{
    for (const File& file : files) {
        if (stop.stop_requested())
            throw TaskCancelled();
        const QString path = filePath(modelsRoot, *this, file);
        const QFileInfo info(path);
        if (!info.isFile())
            throw FileFailure(incomplete(*this));
        // A file that fails is removed, so that the next download fetches it again instead of trusting it.
        if (info.size() != file.bytes) {
            QFile::remove(path);
            throw ZindleError(incomplete(*this));
        }
        if (file.sha256 && fileSha256(path, stop) != *file.sha256) {
            QFile::remove(path);
            throw ZindleError(
                QStringLiteral("The %1 model failed its integrity check. Please download it again.").arg(role));
        }
    }
}

Task<void> downloadPacks(std::vector<LocalModelPack> packs, QString modelsRoot, QUrl hub, SerialWorker* hashing,
    PackProgress progress, PackVerified verified)
{
    std::int64_t total = 0;
    for (const LocalModelPack& pack : packs)
        total += pack.bytes();
    HttpClient client;
    double offset = 0;
    for (const LocalModelPack& pack : packs) {
        co_await throwIfCancelled();
        const double weight = total > 0 ? double(pack.bytes()) / double(total) : 0;
        const QString label = QStringLiteral("Downloading %1 model").arg(pack.role);
        // Each file's bytes on disk, as they were when the pack started and as its transfer reports them.
        std::vector<qint64> onDisk;
        for (const LocalModelPack::File& file : pack.files)
            onDisk.push_back(bytesOnDisk(modelsRoot, pack, file));
        const auto report = [&] {
            if (progress && pack.bytes() > 0) {
                const double there = double(std::accumulate(onDisk.begin(), onDisk.end(), qint64(0)));
                progress(label, (there / double(pack.bytes()) * weight + offset) * 0.9);
            }
        };
        // Named as soon as it starts, before its first byte: a hub that sends nothing still shows which part waits.
        report();
        for (std::size_t index = 0; index < pack.files.size(); ++index) {
            const auto received = [&](qint64 bytes) {
                onDisk[index] = bytes;
                report();
            };
            const LocalModelPack::File& file = pack.files[index];
            co_await fetchFile(client, pack, file, filePath(modelsRoot, pack, file), hub, received);
        }
        co_await throwIfCancelled();
        co_await hashing->run([&](std::stop_token stop) { pack.validate(modelsRoot, stop); });
        if (verified)
            verified(pack);
        offset += weight;
    }
}

} // namespace zindle
