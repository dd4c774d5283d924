/*
 * Runs a real download in two stages: a probe of the repository listing decides whether the hub
 * can be used, and only then does the store fetch the files into a temporary folder. The checks
 * then cover the last progress report, the content read back and the store's own answer.
 */
#include "ModelStore/ModelDistribution.h"
#include "ModelStore/ModelStoreError.h"
#include "ModelStore/SHA256.h"

#include "Doubles/RunLoop.h"

#include "Support/Files/Files.h"
#include "Support/Net/Http.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kvt {
namespace {

// A published repository at its pinned commit, fetched from the public hub through the store, as users get models.
TEST(PublishedModel, FetchesWhisperTinyAtItsPinnedRevision)
{
    const ModelStore store = ModelStore::platformDefault(std::nullopt);
    const ModelSpec spec{QStringLiteral("openai/whisper-tiny"),
        QStringLiteral("169d4a4341b33bc18d8881c4b69c2e104e1cc0af"),
        {QStringLiteral("config.json"), QStringLiteral("model.safetensors")}, std::nullopt};
    // A status other than 200 is thrown as NetworkFailure too, so a hub that answers with an error
    // counts as one that cannot be reached: a failure where CI is exactly "true", a skip
    // elsewhere.
    try {
        zindle::HttpRequest probe;
        probe.url = QUrl(store.treeUrl(spec));
        probe.timeout = std::chrono::seconds(20);
        zindle::HttpClient client;
        if (zindle::testing::runTask(client.send(probe)).status != 200)
            throw zindle::NetworkFailure(QStringLiteral("The hub did not list the repository."));
    } catch (const zindle::NetworkFailure& failure) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << failure.what();
        GTEST_SKIP() << "the model hub cannot be reached: " << failure.what();
    }
    const zindle::TemporaryFolder folder(QStringLiteral("kvt-published"));
    ModelSpec into = spec;
    into.cacheDirectory = folder.filePath(QStringLiteral("whisper-tiny"));
    DownloadProgress last;
    const StoredModel model = zindle::testing::runTask(
        store.download(into, [&last](DownloadProgress progress) { last = progress; }), std::chrono::minutes(10));
    EXPECT_EQ(last.completedBytes, last.totalBytes);
    // The total has to include the weights: config.json alone comes nowhere near 100 MB.
    EXPECT_GT(last.totalBytes, 100'000'000);
    EXPECT_TRUE(model.readString(QStringLiteral("config.json")).contains(QLatin1String("\"d_model\": 384")));
    EXPECT_TRUE(store.isDownloaded(into));
}

} // namespace
} // namespace kvt
