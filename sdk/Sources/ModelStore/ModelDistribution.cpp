/*
 * Picks the files and the revision of a model and hands them to the model store. The public
 * asynchronous methods pass copies of the object to free coroutines, which do the work. Resolution
 * takes a user's own folder if it holds the files and otherwise goes through the store; a revision
 * is chosen from the hub's tags, then from the cached revisions, then from the requirement's own
 * text. The synchronous queries use the same spec, so they look at the folder that an install
 * would fill.
 */
#include "ModelStore/ModelDistribution.h"

#include "ModelStore/ModelStoreError.h"
#include "ModelStore/StorePaths.h"

#include <algorithm>

namespace kvt {
namespace {

std::optional<qint64> parseDigits(const QString& piece)
{
    // The digit test comes first because toLongLong also accepts signs: "+1" is refused here. A
    // number too large for 64 bits passes the test but clears ok, and also gives nothing.
    if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

ModelStoreError unsupportedHere()
{
    return ModelStoreError::unsupportedPlatform(ModelPlatforms::rawValue(ModelPlatforms::current));
}

// The distribution is taken by value: the coroutine may still run after the object on which
// install was called is gone.
zindle::Task<StoredModel> installWith(ModelDistribution distribution, std::optional<QString> cacheDirectory,
    std::optional<QString> cacheRoot, DownloadProgressHandler progress)
{
    // Without this test spec would carry an empty file list, and the store would report an invalid
    // spec instead of an unsupported platform.
    if (!distribution.currentFiles())
        throw unsupportedHere();
    co_return co_await ModelStore::platformDefault(std::move(cacheRoot))
        .download(distribution.spec(cacheDirectory), std::move(progress));
}

zindle::Task<StoredModel> resolveWith(ModelDistribution distribution, std::optional<QString> cacheDirectory,
    std::optional<QString> cacheRoot, DownloadProgressHandler progress)
{
    // Only the presence of the files is tested here; such a folder is used with no hashing and no
    // network.
    if (auto placed = distribution.userPlacedFiles(cacheDirectory))
        co_return *placed;
    co_return co_await installWith(
        std::move(distribution), std::move(cacheDirectory), std::move(cacheRoot), std::move(progress));
}

zindle::Task<ModelDistribution> resolvingWith(
    ModelDistribution distribution, RevisionRequirement requirement, std::optional<QString> cacheRoot)
{
    // An exact revision needs no lookup, so neither the hub nor the cache is asked.
    if (requirement.kind == RevisionRequirement::Kind::exact) {
        distribution.revision = requirement.text;
        co_return distribution;
    }
    distribution.revision = co_await ModelStore::platformDefault(std::move(cacheRoot))
                                .resolveRevision(std::move(requirement), distribution.repo);
    co_return distribution;
}

zindle::Task<QString> resolveRevisionWith(ModelStore store, RevisionRequirement requirement, QString repo)
{
    if (requirement.kind == RevisionRequirement::Kind::exact)
        co_return requirement.text;
    std::optional<QStringList> tags;
    try {
        // Asked first because the hub may have newer versions than the cache.
        tags = co_await store.transport()->tags(store.refsUrl(repo));
    } catch (const zindle::TaskCancelled&) {
        // Cancellation must reach the caller; the broader handler below would otherwise be able to
        // turn it into a lookup in the cache.
        throw;
    } catch (const std::exception&) {
        // An unreachable hub, or one that does not list tags: the cache decides instead.
    }
    // Tags that arrive but hold no match do not end the search; the cached revisions are still
    // tried.
    if (tags) {
        if (auto best = requirement.bestMatch(*tags))
            co_return *best;
    }
    if (auto best = requirement.bestMatch(store.downloadedRevisions(repo)))
        co_return *best;
    // With no match anywhere the floor itself becomes the revision: from("v1.2") gives "v1.2", and
    // a later download shows whether it exists.
    co_return requirement.text;
}

} // namespace

QString ModelPlatforms::rawValue(ModelPlatform platform)
{
    // There is no default case, so a compiler can warn when a new platform lacks a text.
    switch (platform) {
    case ModelPlatform::apple:
        return QStringLiteral("apple");
    case ModelPlatform::android:
        return QStringLiteral("android");
    case ModelPlatform::linux:
        return QStringLiteral("linux");
    case ModelPlatform::windows:
        return QStringLiteral("windows");
    case ModelPlatform::web:
        return QStringLiteral("web");
    }
    return {};
}

std::optional<ModelPlatform> ModelPlatforms::fromRawValue(const QString& text)
{
    // Searching through rawValue keeps the texts in one place. The comparison is case-sensitive:
    // "linux" is found, "Linux" is not.
    for (const ModelPlatform platform : all) {
        if (rawValue(platform) == text)
            return platform;
    }
    return std::nullopt;
}

std::optional<SemanticVersion> SemanticVersion::fromTag(const QString& tag)
{
    // Only one leading "v" is dropped; "vv1" leaves "v1", whose first piece is then refused as not
    // all digits.
    const QString rest = tag.startsWith(QLatin1Char('v')) ? tag.mid(1) : tag;
    const QStringList pieces = rest.split(QLatin1Char('.'));
    if (pieces.size() > 3)
        return std::nullopt;
    // Numbers that the tag leaves out stay 0, so "v1.2" becomes 1.2.0 and compares equal to
    // "1.2.0". An empty tag still has one piece, an empty one, and is refused.
    qint64 numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const std::optional<qint64> number = parseDigits(pieces[i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return SemanticVersion{numbers[0], numbers[1], numbers[2]};
}

std::optional<QString> RevisionRequirement::bestMatch(const QStringList& candidates) const
{
    if (kind == Kind::exact)
        return candidates.contains(text) ? std::optional(text) : std::nullopt;
    // A floor that is not a version, such as "main", matches nothing at all.
    const std::optional<SemanticVersion> floor = SemanticVersion::fromTag(text);
    if (!floor)
        return std::nullopt;
    std::optional<std::pair<SemanticVersion, QString>> best;
    for (const QString& candidate : candidates) {
        const std::optional<SemanticVersion> version = SemanticVersion::fromTag(candidate);
        // With the floor "v1.2", "v1.1" is too low and "v2.0" has another major number; "v1.3" and
        // "v1.10" remain, and "v1.10" wins because numbers are compared, not text.
        if (!version || version->major != floor->major || *version < *floor)
            continue;
        // The strict comparison keeps the first of two equal versions. The tag is stored as it was
        // written, since that text is what names the revision on the hub.
        if (!best || *version > best->first)
            best = std::pair{*version, candidate};
    }
    return best ? std::optional(best->second) : std::nullopt;
}

std::optional<QStringList> ModelDistribution::currentFiles() const
{
    // No entry for this platform gives nothing, which callers treat as unsupported; an entry with
    // an empty list is still a value.
    const auto found = files.find(ModelPlatforms::current);
    return found == files.end() ? std::nullopt : std::optional(found->second);
}

ModelSpec ModelDistribution::spec(const std::optional<QString>& cacheDirectory) const
{
    return {repo, revision, currentFiles().value_or(QStringList()), cacheDirectory};
}

std::optional<StoredModel> ModelDistribution::userPlacedFiles(const std::optional<QString>& folder) const
{
    if (!folder)
        return std::nullopt;
    const StoredModel model = StoredModel::platformLocal(*folder);
    const std::optional<QStringList> needed = currentFiles();
    if (!needed)
        return std::nullopt;
    try {
        // requireFiles reports a missing file by throwing; here that only means the folder is not
        // a complete one of the user's.
        model.requireFiles(*needed);
    } catch (const ModelStoreError&) {
        return std::nullopt;
    }
    // The store creates this folder before it fetches its first file, so a half-finished download
    // is not mistaken for a folder the user filled.
    if (model.exists(QStringLiteral(".kvt-meta")))
        return std::nullopt;
    return model;
}

zindle::Task<StoredModel> ModelDistribution::resolve(
    std::optional<QString> cacheDirectory, std::optional<QString> cacheRoot, DownloadProgressHandler progress) const
{
    return resolveWith(*this, std::move(cacheDirectory), std::move(cacheRoot), std::move(progress));
}

zindle::Task<StoredModel> ModelDistribution::install(
    std::optional<QString> cacheDirectory, std::optional<QString> cacheRoot, DownloadProgressHandler progress) const
{
    return installWith(*this, std::move(cacheDirectory), std::move(cacheRoot), std::move(progress));
}

bool ModelDistribution::isAvailable(
    const std::optional<QString>& cacheDirectory, const std::optional<QString>& cacheRoot) const
{
    // The test for placed files looks only at names, so it goes first; isInstalled hashes every
    // recorded file.
    return userPlacedFiles(cacheDirectory) || isInstalled(cacheDirectory, cacheRoot);
}

bool ModelDistribution::isInstalled(
    const std::optional<QString>& cacheDirectory, const std::optional<QString>& cacheRoot) const
{
    if (!currentFiles())
        return false;
    return ModelStore::platformDefault(cacheRoot).isDownloaded(spec(cacheDirectory));
}

StoredModel ModelDistribution::load(const QString& folder) const
{
    const StoredModel model = StoredModel::platformLocal(folder);
    const std::optional<QStringList> needed = currentFiles();
    // Tested apart from requireFiles so that a missing platform and a missing file give different
    // errors.
    if (!needed)
        throw unsupportedHere();
    model.requireFiles(*needed);
    return model;
}

QStringList ModelDistribution::installedModels(const std::optional<QString>& cacheRoot) const
{
    return ModelStore::platformDefault(cacheRoot).downloadedModels(repo);
}

QStringList ModelDistribution::downloadedRevisions(
    const RevisionRequirement& requirement, const std::optional<QString>& cacheRoot) const
{
    QStringList kept;
    for (const QString& revision : ModelStore::platformDefault(cacheRoot).downloadedRevisions(repo)) {
        // Given a single candidate, bestMatch works as a yes-or-no filter. The store's order is
        // kept, which is by text: "v1.10" comes before "v1.9".
        if (requirement.bestMatch({revision}))
            kept.append(revision);
    }
    return kept;
}

zindle::Task<ModelDistribution> ModelDistribution::resolving(
    RevisionRequirement requirement, std::optional<QString> cacheRoot) const
{
    return resolvingWith(*this, std::move(requirement), std::move(cacheRoot));
}

zindle::Task<QString> ModelStore::resolveRevision(RevisionRequirement requirement, QString repo) const
{
    return resolveRevisionWith(*this, std::move(requirement), std::move(repo));
}

} // namespace kvt
