/*
 * Checks how a model's static constants become its hub facts, and how a loaded model is fetched
 * and built. The declaration tests need no server: they compare the derived repo, platforms,
 * system floor and distribution with literal values. The loading test puts a file into a folder
 * from a loopback hub, lets the model load from that folder, then counts builds while several
 * callers ask for the value. A last test builds from a plain factory, with nothing to download.
 */
#include "ModelCatalog/LoadedModel.h"
#include "ModelCatalog/ModelDeclaration.h"
#include "ModelStore/FoundationFileSystem.h"

#include "Doubles/ModelHub.h"
#include "Doubles/RunLoop.h"

#include "Support/Files/Files.h"

#include <gtest/gtest.h>

namespace kvt {
namespace {

using zindle::testing::runTask;
using zindle::testing::runUntil;

// Passes itself to its base as the template argument, which is how the base's static functions
// reach the constants given here.
struct SampleModel : ModelDeclaration<SampleModel>
{
    static QString id() { return QStringLiteral("quomi"); }
    static QString product() { return QStringLiteral("Quomi"); }
    static QString revision() { return QStringLiteral("v0.1.0"); }
    static QString sdkVersion() { return QStringLiteral("3.1.0"); }
    static QString summary() { return QStringLiteral("A sample."); }
    static std::map<ModelPlatform, QStringList> files()
    {
        // A platform counts as supported by having a key, even with an empty file list: linux is
        // supported below, web is not.
        return {{ModelPlatform::linux, {}}, {ModelPlatform::apple, {QStringLiteral("encoder.mlmodelc/")}}};
    }
    static QString artifact(ModelPlatform) { return QStringLiteral("encoder.openvino"); }
};

// The base it inherits is still ModelDeclaration<SampleModel>, tied to SampleModel's id. The test
// therefore names ModelDeclaration<UnnamedModel> to see the empty id, which leaves the repo as the
// owner and a bare slash.
struct UnnamedModel : SampleModel
{
    static QString id() { return QString(); }
    static OSFloor osFloor() { return OSFloor::mlx; }
};

TEST(ModelDeclaration, DerivesItsHubFactsFromItsConstants)
{
    EXPECT_EQ(SampleModel::repo(), QStringLiteral("kelvatra-labs/quomi"));
    EXPECT_EQ(ModelDeclaration<UnnamedModel>::repo(), QStringLiteral("kelvatra-labs/"));
    EXPECT_TRUE(SampleModel::supports(ModelPlatform::linux));
    EXPECT_FALSE(SampleModel::supports(ModelPlatform::web));
    EXPECT_EQ(SampleModel::osFloor(), OSFloor::packageFloor);
    EXPECT_EQ(SampleModel::osFloor(), (OSFloor{16, 13, 16, 1, 9}));
    EXPECT_EQ(SampleModel::sdkInfo(), (SDKInfo{QStringLiteral("Quomi"), QStringLiteral("3.1.0")}));
    EXPECT_EQ(SampleModel::currentArtifact(), QStringLiteral("encoder.openvino"));
    EXPECT_EQ(SampleModel::distribution().files.size(), 2u);
    EXPECT_FALSE(UnnamedModel::osFloor().unmetReason(QStringLiteral("X")));
    EXPECT_EQ(UnnamedModel::osFloor().tooOldSentence(QStringLiteral("X")),
        QStringLiteral("X needs iOS 17 / macOS 14 / tvOS 17 / visionOS 1 / watchOS 11; this system is older"));
}

TEST(LoadedModel, DownloadsAndBuildsOnceWithTwoPhasesOfProgress)
{
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub(server);
    hub.addFile(QStringLiteral("o/m"), QStringLiteral("v1"), QStringLiteral("weights.bin"), QByteArray(2'000'000, 'w'));
    const zindle::TemporaryFolder folder(QStringLiteral("kvt-loaded"));
    // Captured by reference in the build step, so it is declared before the model and outlives it.
    int builds = 0;
    const auto resolve = []() -> zindle::Task<ModelDistribution> {
        co_return ModelDistribution{
            QStringLiteral("o/m"), QStringLiteral("v1"), {{ModelPlatform::linux, {QStringLiteral("weights.bin")}}}};
    };
    // The distribution's platform store talks to the public hub, so this model's store is ours: the resolve step
    // downloads from the loopback hub first, as a host with its own hub would.
    const QString directory = folder.filePath(QStringLiteral("m"));
    const ModelStore store(ModelStore::platformTransport(), std::make_shared<FoundationFileSystem>(), hub.endpoint());
    runTask(store.download({QStringLiteral("o/m"), QStringLiteral("v1"), {QStringLiteral("weights.bin")}, directory},
        [](DownloadProgress) {}));
    const LoadedModel<int> model(
        resolve, [] { return false; }, directory, std::nullopt,
        [&builds](StoredModel stored, ModelDistribution) -> zindle::Task<int> {
            ++builds;
            co_return int(stored.read(QStringLiteral("weights.bin")).size());
        });
    std::vector<ModelLoadProgress> seen;
    runTask(model.load([&](ModelLoadProgress progress) { seen.push_back(progress); }));
    EXPECT_EQ(seen.front(), (ModelLoadProgress{ModelLoadPhase::downloading, 0}));
    EXPECT_EQ(seen.back(), (ModelLoadProgress{ModelLoadPhase::preparing, 1}));
    // Both tasks are started before the loop waits for either, so the calls overlap. One build has
    // to serve them and the earlier load: builds stays 1, and the result is the 2,000,000 bytes
    // read from the file.
    auto first = zindle::spawn(model.value());
    auto second = zindle::spawn(model.value());
    ASSERT_TRUE(runUntil([&] { return first.isDone() && second.isDone(); }));
    EXPECT_EQ(first.result(), 2'000'000);
    EXPECT_EQ(builds, 1);
    std::vector<double> downloaded;
    // Asking for the download again after the build still reports progress, ending at 1.0.
    runTask(model.download([&](double fraction) { downloaded.push_back(fraction); }));
    EXPECT_EQ(downloaded.back(), 1.0);
}

TEST(LoadedModel, AFactoryNeedsNoDownload)
{
    int made = 0;
    // The factory returns its own call count. Zero after construction and isDownloaded shows that
    // neither runs it; the 1 from value shows a single run.
    const LoadedModel<int> model(std::function<int()>([&] { return ++made; }));
    EXPECT_TRUE(model.isDownloaded());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(runTask(model.value()), 1);
}

} // namespace
} // namespace kvt
