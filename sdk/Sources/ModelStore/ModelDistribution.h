#pragma once
// How a model names its hub files per platform, how a revision is chosen, and resolution: a folder the user filled
// by hand is taken unchanged; otherwise the model store verifies or downloads the files into the given folder or
// the cache. Plain values, any thread; the synchronous checks hash whole models, so keep them off the main thread.

#include "ModelStore/ModelStore.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kvt {

enum class ModelPlatform { apple, android, linux, windows, web };

namespace ModelPlatforms {
inline constexpr ModelPlatform all[] = {
    ModelPlatform::apple, ModelPlatform::android, ModelPlatform::linux, ModelPlatform::windows, ModelPlatform::web};
// The platform this code runs on.
inline constexpr ModelPlatform current = ModelPlatform::linux;
QString rawValue(ModelPlatform platform);
std::optional<ModelPlatform> fromRawValue(const QString& text);
} // namespace ModelPlatforms

struct SemanticVersion
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // "v1", "1.2", "v1.2.3"; nothing for pre-release suffixes, signs, "V" or more than three numbers.
    static std::optional<SemanticVersion> fromTag(const QString& tag);
    auto operator<=>(const SemanticVersion&) const = default;
};

struct RevisionRequirement
{
    enum class Kind { exact, from };
    Kind kind = Kind::exact;
    QString text; // the revision, or the floor tag

    static RevisionRequirement exact(QString revision) { return {Kind::exact, std::move(revision)}; }
    // The highest tagged version with the floor's major number that is not below the floor.
    static RevisionRequirement from(QString floorTag) { return {Kind::from, std::move(floorTag)}; }

    std::optional<QString> exactRevision() const { return kind == Kind::exact ? std::optional(text) : std::nullopt; }
    std::optional<QString> bestMatch(const QStringList& candidates) const;
    bool operator==(const RevisionRequirement&) const = default;
};

struct ModelDistribution
{
    QString repo;
    QString revision;
    std::map<ModelPlatform, QStringList> files;

    std::optional<QStringList> currentFiles() const;

    zindle::Task<StoredModel> resolve(std::optional<QString> cacheDirectory, std::optional<QString> cacheRoot,
        DownloadProgressHandler progress) const;
    // Always through the store: a user-placed folder is verified and completed like any other.
    zindle::Task<StoredModel> install(std::optional<QString> cacheDirectory, std::optional<QString> cacheRoot,
        DownloadProgressHandler progress) const;
    // Whether resolve would succeed without the network.
    bool isAvailable(const std::optional<QString>& cacheDirectory, const std::optional<QString>& cacheRoot) const;
    bool isInstalled(const std::optional<QString>& cacheDirectory, const std::optional<QString>& cacheRoot) const;
    // A folder that must hold every file; nothing is verified or downloaded.
    StoredModel load(const QString& folder) const;
    QStringList installedModels(const std::optional<QString>& cacheRoot) const;
    QStringList downloadedRevisions(
        const RevisionRequirement& requirement, const std::optional<QString>& cacheRoot) const;
    // A copy with the revision the requirement chooses. Never fails.
    zindle::Task<ModelDistribution> resolving(RevisionRequirement requirement, std::optional<QString> cacheRoot) const;

    // A folder that holds every listed file and no ".kvt-meta": the user's, used as it is.
    std::optional<StoredModel> userPlacedFiles(const std::optional<QString>& folder) const;
    ModelSpec spec(const std::optional<QString>& cacheDirectory) const;

    bool operator==(const ModelDistribution&) const = default;
};

} // namespace kvt
