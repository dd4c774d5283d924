#pragma once
// ModelDeclaration: every model the SDK can fetch and run is described once, statically, by a type that derives
// from ModelDeclaration<Itself> and is never instantiated. It states
//
//     static QString id();          // within the SDK maker's hub organisation ("quomi")
//     static QString product();     // the name users see, and the usage identity's ("Quomi")
//     static QString revision();    // the pinned repository revision ("v0.1.0")
//     static QString sdkVersion();
//     static QString summary();
//     static std::map<ModelPlatform, QStringList> files(); // a path ending in "/" names a folder
//     static QString artifact(ModelPlatform platform);     // the main artifact on that platform
//     static OSFloor osFloor();     // optional: packageFloor when not stated
//
// and gets its hub repository, distribution, usage record, and the one-call resolution and availability check.
// Pure functions of those constants, any thread; resolve() runs on the awaiting thread.

#include "ModelCatalog/OSFloor.h"
#include "ModelStore/ModelDistribution.h"
#include "Usage/Ingest.h"

namespace kvt {

template <class Declaration>
struct ModelDeclaration
{
    static OSFloor osFloor() { return OSFloor::packageFloor; }

    // Always under the SDK maker's organisation: a declaration cannot choose another.
    static QString repo() { return QStringLiteral("kelvatra-labs/") + Declaration::id(); }
    static ModelDistribution distribution() { return {repo(), Declaration::revision(), Declaration::files()}; }
    static SDKInfo sdkInfo() { return {Declaration::product(), Declaration::sdkVersion()}; }
    // The main artifact on the platform this code runs on.
    static QString currentArtifact() { return Declaration::artifact(ModelPlatforms::current); }
    // True when the files name the platform, even with an empty list.
    static bool supports(ModelPlatform platform) { return Declaration::files().contains(platform); }

    static zindle::Task<StoredModel> resolve(
        std::optional<QString> directory, std::optional<QString> cacheRoot, DownloadProgressHandler progress)
    {
        return distribution().resolve(std::move(directory), std::move(cacheRoot), std::move(progress));
    }
    static bool isAvailable(const std::optional<QString>& directory, const std::optional<QString>& cacheRoot)
    {
        return distribution().isAvailable(directory, cacheRoot);
    }
};

} // namespace kvt
