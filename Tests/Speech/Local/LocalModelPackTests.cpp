// The pack download against the loopback model hub: resumed and reused files, cut and altered transfers, the
// checks by size and digest, and the progress of two packs.

#include "Speech/Local/LocalModelPack.h"

#include "Core/ZindleError.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Files/FileDigest.h"
#include "Support/Files/Files.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/ModelHub.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::runTask;

namespace {

// The hub files and the packs' manifest entries share this revision, so a request built from a
// pack finds what `addFile` put on the hub.
const QString revision = QStringLiteral("0123456789abcdef");

// Lowercase hex of the SHA-256. It serves as the manifest's digest for the weights and, in the
// last test, as the reference for `fileSha256`.
QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class PackDownload : public ::testing::Test
{
protected:
    // Puts two files on the hub and returns the pack that describes them exactly. A test that
    // wants a mismatch changes one side afterwards. `config.json` has no digest, so only its two
    // bytes of size can be compared. The weights stay at index 1, which one test overwrites.
    LocalModelPack servedPack(const QString& role, const QString& repo, const QByteArray& weights)
    {
        hub.addFile(repo, revision, QStringLiteral("config.json"), "{}");
        hub.addFile(repo, revision, QStringLiteral("weights.bin"), weights);
        return {role, repo, revision,
            {{QStringLiteral("config.json"), 2, std::nullopt},
                {QStringLiteral("weights.bin"), weights.size(), digest(weights)}}};
    }

    // Runs the whole download before it returns and lets its failure out as an exception, which
    // the tests catch or expect. Calling it again in one test is a retry over the same folder.
    void download(std::vector<LocalModelPack> packs, PackProgress progress = {})
    {
        runTask(downloadPacks(std::move(packs), root.path(), QUrl(hub.endpoint()), &hashing, std::move(progress)));
    }

    QString fileOf(const LocalModelPack& pack, const QString& path) const
    {
        return pack.folder(root.path()) + QLatin1Char('/') + path;
    }

    // The partial file of the pack's weights, as an earlier try left it holding `content`; its path.
    QString leavePart(const LocalModelPack& pack, const QByteArray& content) const
    {
        // Nothing has been downloaded when a test calls this, so the pack's folder must be made
        // before the part can be written.
        const QString part = fileOf(pack, QStringLiteral("weights.bin.part"));
        QDir().mkpath(QFileInfo(part).absolutePath());
        writeFileAtomically(part, content);
        return part;
    }

    // `hub` is built on `server`, so `server` must be declared first: members are constructed in
    // this order and destroyed in reverse.
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub{server};
    TemporaryFolder root{QStringLiteral("pack-")};
    SerialWorker hashing{QStringLiteral("hashing")};
    // 300,003 bytes. The different tail makes a file with a wrong or missing end differ from the
    // right one in content as well as in length.
    QByteArray weights = QByteArray(300'000, 'w') + QByteArray("end");
};

TEST_F(PackDownload, PlacesEveryFileUnderItsRepositoryAndReusesCompleteFiles)
{
    const LocalModelPack pack = servedPack(QStringLiteral("speech"), QStringLiteral("owner/speech"), weights);
    download({pack});
    EXPECT_EQ(readWholeFile(fileOf(pack, QStringLiteral("weights.bin"))), weights);
    EXPECT_FALSE(QFile::exists(fileOf(pack, QStringLiteral("weights.bin.part"))));

    // The count of one after a second run shows that the complete file was taken from disk and not
    // requested again.
    download({pack});
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("weights.bin")), 1);
}

TEST_F(PackDownload, ACutTransferFailsAndTheNextTryContinuesIt)
{
    const LocalModelPack pack = servedPack(QStringLiteral("speech"), QStringLiteral("owner/speech"), weights);
    // The hub breaks off after 100,000 of 300,003 bytes. The final name must stay free, because a
    // file under that name counts as complete.
    hub.cutAfter(QStringLiteral("weights.bin"), 100'000);
    EXPECT_THROW(download({pack}), Failure);
    EXPECT_FALSE(QFile::exists(fileOf(pack, QStringLiteral("weights.bin"))));
    ASSERT_TRUE(QFile::exists(fileOf(pack, QStringLiteral("weights.bin.part"))));

    hub.clearFaults();
    download({pack});
    EXPECT_EQ(readWholeFile(fileOf(pack, QStringLiteral("weights.bin"))), weights);
    // One resume shows that the second try asked for the remainder. The content check alone would
    // also pass if it had started from byte 0.
    EXPECT_EQ(hub.resumesOf(QStringLiteral("weights.bin")), 1);
}

TEST_F(PackDownload, AnAnswerThatEndsShortIsContinuedByTheNextTry)
{
    // As a connection closed early can read: a complete answer, short of the file's size.
    LocalModelPack pack = servedPack(QStringLiteral("speech"), QStringLiteral("owner/speech"), weights.left(100'000));
    // The hub holds only the first 100,000 bytes, while the manifest now promises all 300,003 and
    // their digest. The answer is whole as HTTP sees it, so only the comparison with the
    // manifest's size can tell that it is short.
    pack.files[1] = {QStringLiteral("weights.bin"), weights.size(), digest(weights)};
    EXPECT_THROW(download({pack}), Failure);
    EXPECT_FALSE(QFile::exists(fileOf(pack, QStringLiteral("weights.bin"))));
    ASSERT_TRUE(QFile::exists(fileOf(pack, QStringLiteral("weights.bin.part"))));

    // The hub now has the full file, whose first 100,000 bytes equal the part on disk, so the
    // continued file matches the digest.
    hub.addFile(QStringLiteral("owner/speech"), revision, QStringLiteral("weights.bin"), weights);
    download({pack});
    EXPECT_EQ(readWholeFile(fileOf(pack, QStringLiteral("weights.bin"))), weights);
    EXPECT_EQ(hub.resumesOf(QStringLiteral("weights.bin")), 1);
}

TEST_F(PackDownload, AFileThatFailsItsCheckIsDeletedSoThatTheNextTryFetchesItAgain)
{
    struct Case
    {
        const char* name;
        QByteArray served;
        const char* sentence;
    };
    // The first case keeps the length of 300,003 and turns the first `w` into `x`, so the size
    // agrees and only the digest can catch it. The second serves 300,002 bytes and is caught by
    // its size. Each has its own sentence.
    const std::vector<Case> cases{
        {"one byte changed", QByteArray(weights).replace(0, 1, "x"),
            "The speech model failed its integrity check. Please download it again."},
        {"one byte short", weights.chopped(1),
            "The speech download is incomplete. Please download the local models again."},
    };
    for (const Case& fault : cases) {
        SCOPED_TRACE(fault.name);
        const LocalModelPack pack = servedPack(QStringLiteral("speech"), QStringLiteral("owner/speech"), weights);
        // The cases share one folder, and the first ends with a complete file. Left there, it
        // would be reused and the second fault never fetched.
        QFile::remove(fileOf(pack, QStringLiteral("weights.bin")));
        hub.serveInstead(QStringLiteral("weights.bin"), fault.served);
        try {
            download({pack});
            ADD_FAILURE() << "the download passed";
        } catch (const ZindleError& error) {
            EXPECT_EQ(error.sentence(), QString::fromUtf8(fault.sentence));
        }
        EXPECT_FALSE(QFile::exists(fileOf(pack, QStringLiteral("weights.bin"))));

        hub.clearFaults();
        download({pack});
        EXPECT_EQ(readWholeFile(fileOf(pack, QStringLiteral("weights.bin"))), weights);
    }
}

TEST_F(PackDownload, TwoPacksShareTheProgressByTheirBytesUpToNineTenths)
{
    const LocalModelPack speech = servedPack(QStringLiteral("speech"), QStringLiteral("owner/speech"), weights);
    const LocalModelPack cleanup =
        servedPack(QStringLiteral("cleanup"), QStringLiteral("owner/cleanup"), weights + weights + weights);
    // The speech pack has 300,005 bytes and the cleanup pack 900,011, so the share is about a
    // quarter of 0.9, or 0.225.
    const double speechShare = double(speech.bytes()) / double(speech.bytes() + cleanup.bytes()) * 0.9;
    std::vector<std::pair<QString, double>> reports;
    download({speech, cleanup}, [&](QString label, double value) { reports.emplace_back(label, value); });

    ASSERT_FALSE(reports.empty());
    double last = 0;
    for (const auto& [label, value] : reports) {
        // Progress may pause but not go back. The tiny allowance is for rounding in the
        // floating-point sums.
        EXPECT_GE(value, last - 1e-9);
        last = value;
        EXPECT_TRUE(
            label == QLatin1String("Downloading speech model") || label == QLatin1String("Downloading cleanup model"));
        // Speech reports stay at or below the share and cleanup reports at or above it, so the
        // first pack's part of the bar is full before the second one's begins.
        if (label == QLatin1String("Downloading speech model"))
            EXPECT_LE(value, speechShare + 1e-9);
        else
            EXPECT_GE(value, speechShare - 1e-9);
    }
    EXPECT_NEAR(last, 0.9, 1e-9);
}

// A resumed file counts the bytes already on disk once: the progress follows what is really there over the whole.
TEST_F(PackDownload, TheProgressOfAResumedFileFollowsTheBytesOnDisk)
{
    zindle::testing::TestClock clock;
    const LocalModelPack pack = servedPack(QStringLiteral("cleanup"), QStringLiteral("owner/cleanup"), weights);
    // About half of the weights is on disk before the download starts.
    const QString part = leavePart(pack, weights.left(150'000));
    hub.pace(QStringLiteral("weights.bin"), 3);
    // Measures progress independently of the downloader. A file lies under its final name or its
    // `.part` name, and a missing one has size 0, so the larger of the two counts it once.
    const auto onDisk = [&] {
        qint64 there = 0;
        for (const QString& name : {QStringLiteral("config.json"), QStringLiteral("weights.bin")})
            there += std::max(
                QFileInfo(fileOf(pack, name)).size(), QFileInfo(fileOf(pack, name + QStringLiteral(".part"))).size());
        return double(there) / double(pack.bytes()) * 0.9;
    };
    std::vector<std::pair<double, double>> reports; // reported, on disk then
    // Spawned rather than run through `download`, because the test has to move the clock while the
    // transfer is under way.
    Spawned<void> fetching =
        spawn(downloadPacks({pack}, root.path(), QUrl(hub.endpoint()), &hashing, [&](QString label, double value) {
            EXPECT_EQ(label, QStringLiteral("Downloading cleanup model"));
            reports.emplace_back(value, onDisk());
        }));
    // Each check of the condition moves the test clock on by a second, so whatever waits on that
    // clock can go on.
    ASSERT_TRUE(zindle::testing::runUntil([&] {
        clock.advance(std::chrono::seconds(1));
        return fetching.isDone();
    }));
    // Rethrows a failure of the download, which `isDone` alone would hide.
    fetching.result();

    EXPECT_EQ(hub.resumesOf(QStringLiteral("weights.bin")), 1);
    ASSERT_GE(reports.size(), 3u);
    // 150,000 of 300,005 bytes, times 0.9, is about 0.45. The two bytes of `config.json` are not
    // in it yet.
    EXPECT_NEAR(reports.front().first, double(150'000) / double(pack.bytes()) * 0.9, 1e-9)
        << "the part is counted, and the pack named, before a byte arrives";
    // Each report was paired with the disk's state inside the callback, so bytes must have reached
    // the file before they are reported.
    for (const auto& [reported, there] : reports)
        EXPECT_NEAR(reported, there, 1e-9);
    EXPECT_NEAR(reports.back().first, 0.9, 1e-9);
}

// A part that the hub's copy cannot continue (HTTP 416: it is as long as the copy or longer) starts the file again,
// so that a retry does not repeat the same refusal for ever.
TEST_F(PackDownload, ARangeTheHubCannotServeStartsTheFileAgain)
{
    const LocalModelPack pack = servedPack(QStringLiteral("cleanup"), QStringLiteral("owner/cleanup"), weights);
    // Longer than the hub's copy: the manifest's file was longer when the part was written.
    hub.addFile(QStringLiteral("owner/cleanup"), revision, QStringLiteral("weights.bin"), weights.left(200'000));
    // 250,000 bytes is less than the manifest's 300,003, so the part looks as if it could be
    // continued, yet the range would begin beyond the hub's 200,000.
    const QString part = leavePart(pack, QByteArray(250'000, 'p'));
    // The restarted file still fails, since 200,000 bytes fall short of the manifest's size.
    EXPECT_THROW(download({pack}), ZindleError);
    EXPECT_EQ(QFileInfo(part).size(), 200'000) << "the part holds the hub's whole copy, fetched afresh";

    hub.addFile(QStringLiteral("owner/cleanup"), revision, QStringLiteral("weights.bin"), weights);
    download({pack});
    // A single `p` left over from the old part would have broken the digest.
    EXPECT_EQ(readWholeFile(fileOf(pack, QStringLiteral("weights.bin"))), weights);
}

// A hub that sends the headers and then nothing: the transfer ends after the bound with a sentence that says so,
// and what arrived stays for the next try, which continues it.
TEST_F(PackDownload, ATransferThatBringsNothingEndsAndKeepsThePart)
{
    zindle::testing::TestClock clock;
    const LocalModelPack pack = servedPack(QStringLiteral("cleanup"), QStringLiteral("owner/cleanup"), weights);
    const QString part = leavePart(pack, weights.left(100'000));
    hub.stall(QStringLiteral("weights.bin"));
    Spawned<void> fetching = spawn(downloadPacks({pack}, root.path(), QUrl(hub.endpoint()), &hashing, {}));
    // Time may move only once the hub has received the request for the rest; otherwise the wait
    // would not be measured against a running transfer.
    ASSERT_TRUE(zindle::testing::runUntil([&] { return hub.resumesOf(QStringLiteral("weights.bin")) == 1; }));
    zindle::testing::runPending();
    // 29 seconds stay within the bound of 30, and the two added below make 31, just past it.
    // Together they pin the limit from both sides.
    clock.advance(std::chrono::seconds(29));
    zindle::testing::runPending();
    EXPECT_FALSE(fetching.isDone()) << "ended before the bound";
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(zindle::testing::runUntil([&] { return fetching.isDone(); }));
    try {
        fetching.result();
        ADD_FAILURE() << "a stalled download passed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(),
            QStringLiteral("The connection to 127.0.0.1 stalled: nothing arrived for 30 seconds. The cleanup model's "
                           "download stopped; what arrived is kept, and the next download continues from there."));
    }
    // The part keeps exactly the length it had: the stall added nothing and took nothing away.
    EXPECT_EQ(QFileInfo(part).size(), 100'000);

    hub.clearFaults();
    download({pack});
    EXPECT_EQ(readWholeFile(fileOf(pack, QStringLiteral("weights.bin"))), weights);
    // The stalled try was the first resume and the retry is the second, so neither started from
    // byte 0.
    EXPECT_EQ(hub.resumesOf(QStringLiteral("weights.bin")), 2);
}

TEST_F(PackDownload, WhatIsLeftToFetchCountsCompleteFilesAndPartsOnDisk)
{
    const LocalModelPack pack = servedPack(QStringLiteral("cleanup"), QStringLiteral("owner/cleanup"), weights);
    EXPECT_EQ(pack.bytesToFetch(root.path()), pack.bytes());
    const QString part = leavePart(pack, weights.left(100'000));
    writeFileAtomically(fileOf(pack, QStringLiteral("config.json")), "{}");
    // `config.json` is complete and adds nothing, which leaves 300,003 - 100,000 = 200,003 bytes.
    EXPECT_EQ(pack.bytesToFetch(root.path()), weights.size() - 100'000);
    // A part longer than its file is not counted: it is fetched again.
    writeFileAtomically(part, weights + "more");
    // The part now has 300,007 bytes. Subtracting it would give -4; instead the weights count in
    // full.
    EXPECT_EQ(pack.bytesToFetch(root.path()), weights.size());
    download({pack});
    EXPECT_EQ(pack.bytesToFetch(root.path()), 0);
}

TEST_F(PackDownload, NoHubIsAFailureWithASentence)
{
    const LocalModelPack pack = servedPack(QStringLiteral("speech"), QStringLiteral("owner/speech"), weights);
    try {
        // Calls `downloadPacks` directly because `download` always uses the loopback hub's
        // endpoint. The wording of the failure is left open; it only must not be empty.
        runTask(downloadPacks({pack}, root.path(), QUrl(QStringLiteral("http://127.0.0.1:9")), &hashing, {}));
        ADD_FAILURE() << "the download passed";
    } catch (const Failure& failure) {
        EXPECT_FALSE(failure.sentence().isEmpty());
    }
}

TEST(PackManifest, ReadsThePacksAndRefusesPathsThatLeaveTheModelsFolder)
{
    TemporaryFolder folder(QStringLiteral("manifest-"));
    const QString path = folder.filePath(QStringLiteral("LocalModelPack.json"));
    try {
        LocalModelPack::readManifest(path);
        ADD_FAILURE() << "a missing manifest was read";
    } catch (const ZindleError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The local model manifest is missing. Reinstall the app."));
    }

    // Accepted input: an unknown key, a null digest, an absent digest and a file of 0 bytes. The
    // pack's total is then 3 + 0 = 3.
    writeFileAtomically(path, R"([{"role": "speech", "repo": "a/b", "revision": "r", "extra": 1,
        "files": [{"path": "x/y.bin", "bytes": 3, "sha256": null}, {"path": "z", "bytes": 0}]}])");
    const std::vector<LocalModelPack> packs = LocalModelPack::readManifest(path);
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0].files.size(), 2u);
    EXPECT_FALSE(packs[0].files[0].sha256);
    EXPECT_EQ(packs[0].bytes(), 3);

    // A parent step in a file's path, a parent step in the repository's name, and an absolute
    // path. The repository is part of the folder on disk, so it is refused even when the pack
    // lists no files.
    for (const char* hostile :
        {R"([{"role": "s", "repo": "a/b", "revision": "r", "files": [{"path": "../x", "bytes": 1}]}])",
            R"([{"role": "s", "repo": "../b", "revision": "r", "files": []}])",
            R"([{"role": "s", "repo": "a/b", "revision": "r", "files": [{"path": "/etc/x", "bytes": 1}]}])"}) {
        writeFileAtomically(path, hostile);
        EXPECT_THROW(LocalModelPack::readManifest(path), Failure) << hostile;
    }
}

TEST(PackManifest, TheProgramsManifestNamesTheSpeechAndCleanupRepositories)
{
    // Reads the manifest from the source tree, so `ZINDLE_SOURCE_DIR` must be set when the tests
    // run. Unset, it gives an empty prefix and a path at the root of the disk.
    const auto packs = LocalModelPack::readManifest(
        qEnvironmentVariable("ZINDLE_SOURCE_DIR") + QStringLiteral("/Resources/LocalModelPack.json"));
    ASSERT_EQ(packs.size(), 2u);
    // The order is checked too: speech first, cleanup second.
    EXPECT_EQ(packs[0].repo, QStringLiteral("nvidia/parakeet-tdt-0.6b-v3"));
    EXPECT_EQ(packs[1].repo, QStringLiteral("Qwen/Qwen2.5-1.5B-Instruct-GGUF"));
    // Decimal gigabytes: the two packs together must come to between 3.55 and 3.65 billion bytes.
    EXPECT_NEAR(double(packs[0].bytes() + packs[1].bytes()) / 1e9, 3.6, 0.05);
}

TEST(FileDigest, HashesFilesOfEveryLengthAsOneShotDoes)
{
    TemporaryFolder folder(QStringLiteral("digest-"));
    const qsizetype mebibytes4 = 4 * 1024 * 1024;
    // Nothing, one byte, exact multiples of 4 MiB and a multiple with a tail of 7: the lengths at
    // which hashing a file in blocks could lose or repeat data.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), mebibytes4, 2 * mebibytes4, mebibytes4 + 7}) {
        QByteArray content(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide 4 MiB, so blocks that are
        // swapped or read twice change the digest. The loop must fill every byte, as the array
        // starts uninitialised.
        for (qsizetype i = 0; i < size; ++i)
            content[i] = char(i * 31 % 251);
        const QString path = folder.filePath(QStringLiteral("file"));
        writeFileAtomically(path, content);
        EXPECT_EQ(fileSha256(path), digest(content)) << size;
    }
}

} // namespace
