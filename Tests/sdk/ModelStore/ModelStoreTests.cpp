/*
 * Downloads models from a loopback hub through the real transport and checks what ends up on disk.
 * The fixture fills a hub with one small repo, and its tests run over both file systems: a first
 * download, reuse, repair after damage, failed transfers, bad listings, invalid specs and the
 * choice of a revision. The manifest in the model folder ties these together, since a complete one
 * lets the store answer without the hub. The tests after the fixture cover transport errors and
 * folders that a user filled by hand.
 */
#include "ModelStore/FoundationFileSystem.h"
#include "ModelStore/FoundationTransport.h"
#include "ModelStore/Manifest.h"
#include "ModelStore/ModelDistribution.h"
#include "ModelStore/ModelStoreError.h"
#include "ModelStore/POSIXFileSystem.h"
#include "ModelStore/SHA256.h"

#include "Doubles/ModelHub.h"
#include "Doubles/RunLoop.h"

#include "Support/Files/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <mutex>

namespace kvt {
namespace {

using zindle::testing::runTask;

const QString repo = QStringLiteral("owner/model");
const QString revision = QStringLiteral("v1");

// Makes repeatable content without files: each byte is seven more than the last, wrapped to a
// char, so seed 3 starts 3, 10, 17. Two seeds give different bytes at the same size, which is what
// the digest mismatch test needs.
QByteArray bytesOf(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Fails every write of the manifest, as a full disk would.
class FullDisk final : public FileSystem
{
public:
    // Shares the wrapped file system, so an ordinary store over the same one sees the folder
    // exactly as this one left it.
    explicit FullDisk(std::shared_ptr<FileSystem> inner) : inner_(std::move(inner)) {}
    bool exists(const QString& path) const override { return inner_->exists(path); }
    std::optional<qint64> size(const QString& path) const override { return inner_->size(path); }
    QByteArray read(const QString& path) const override { return inner_->read(path); }
    void write(const QString& path, QByteArrayView bytes) const override
    {
        // The one call that differs from the wrapped file system; it throws before anything
        // reaches the disk.
        throw ModelStoreError::io(QStringLiteral("write(%1)").arg(path));
    }
    void makeDirectory(const QString& path) const override { inner_->makeDirectory(path); }
    void move(const QString& source, const QString& destination) const override { inner_->move(source, destination); }
    void remove(const QString& path) const override { inner_->remove(path); }
    QString defaultCacheRoot() const override { return inner_->defaultCacheRoot(); }
    FileDigest digest(const QString& path) const override { return inner_->digest(path); }

private:
    std::shared_ptr<FileSystem> inner_;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty cache and a fresh
// hub. The disk and the hub are the state that tests share with the stores they make.
class ModelStoreOverHttp : public ::testing::TestWithParam<const char*>
{
protected:
    ModelStoreOverHttp()
    {
        if (GetParam() == std::string("posix"))
            fs = std::make_shared<POSIXFileSystem>(cache.path());
        else
            fs = std::make_shared<FoundationFileSystem>(cache.path());
        hub.addFile(repo, revision, QStringLiteral("encoder.openvino/model.xml"), bytesOf(3000, 1));
        hub.addFile(repo, revision, QStringLiteral("encoder.openvino/model.bin"), bytesOf(700'000, 2));
        hub.addFile(repo, revision, QStringLiteral("vocab.json"), bytesOf(1024, 3));
        // The false leaves this file's digest out of the listing, so its size is all there is to
        // check it by.
        hub.addFile(repo, revision, QStringLiteral("meta.json"), bytesOf(10, 4), false);
        // Never named in spec(), so it must not be fetched along with the others.
        hub.addFile(repo, revision, QStringLiteral("unrelated.txt"), "x");
    }

    // Each call makes a new store, so an answer such as isDownloaded can't come from what an
    // earlier store object remembered.
    ModelStore store() const { return ModelStore(std::make_shared<FoundationTransport>(), fs, hub.endpoint()); }
    // The trailing slash asks for everything under that folder; the other two names are single
    // files. The empty last field names no folder, so the store uses its default one, which
    // modelFolder() spells out.
    ModelSpec spec() const
    {
        return {repo, revision,
            {QStringLiteral("encoder.openvino/"), QStringLiteral("vocab.json"), QStringLiteral("meta.json")}, {}};
    }
    QString modelFolder() const { return cache.path() + QStringLiteral("/kelvatra-models/owner/model/v1"); }

    std::vector<DownloadProgress> download(const ModelSpec& wanted)
    {
        // The callback holds a share of the list and locks it while adding, so it may run on
        // another thread and the list lives as long as the callback does.
        auto seen = std::make_shared<std::pair<std::mutex, std::vector<DownloadProgress>>>();
        runTask(store().download(wanted, [seen](DownloadProgress progress) {
            std::lock_guard lock(seen->first);
            seen->second.push_back(progress);
        }));
        return seen->second;
    }

    // Runs a download that must fail and hands back its error for the caller to inspect.
    // Exceptions of other types pass through and fail the test by themselves.
    ModelStoreError downloadFailure(const ModelSpec& wanted)
    {
        try {
            runTask(store().download(wanted, [](DownloadProgress) {}));
        } catch (const ModelStoreError& error) {
            return error;
        }
        // FAIL can't be used here, because it returns without a value. This records the failure
        // and goes on, and the error below merely gives the function something to return.
        ADD_FAILURE() << "the download succeeded";
        return ModelStoreError::invalidSpec();
    }

    // Order matters: members are built from the top down, so the server exists before the hub that
    // is given it, and all of them before the constructor body uses them.
    zindle::TemporaryFolder cache{QStringLiteral("kvt-store")};
    std::shared_ptr<FileSystem> fs;
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub{server};
};

TEST_P(ModelStoreOverHttp, DownloadsVerifiesAndThenAnswersFromTheManifestAlone)
{
    const std::vector<DownloadProgress> progress = download(spec());
    // 704,034 bytes, the sum of the four requested files; unrelated.txt is not counted.
    const qint64 total = 3000 + 700'000 + 1024 + 10;
    ASSERT_FALSE(progress.empty());
    // The total is known before the first byte arrives, so progress opens at 0 of the full sum and
    // closes with both numbers equal.
    EXPECT_EQ(progress.front(), (DownloadProgress{0, total}));
    EXPECT_EQ(progress.back(), (DownloadProgress{total, total}));
    EXPECT_EQ(QFile(modelFolder() + QStringLiteral("/encoder.openvino/model.bin")).size(), 700'000);
    EXPECT_FALSE(QFile::exists(modelFolder() + QStringLiteral("/unrelated.txt")));
    EXPECT_TRUE(store().isDownloaded(spec()));

    const auto manifest = Manifest::parse(fs->read(modelFolder() + QStringLiteral("/.kvt-meta/manifest")));
    ASSERT_TRUE(manifest);
    // The manifest keeps the request as it was written, folder name and order included, while its
    // entries hold the four files that the request came to.
    EXPECT_EQ(manifest->requested, spec().files);
    ASSERT_EQ(manifest->entries.size(), 4u);
    // A file listed without a digest is taken on its size, and the manifest records the digest made here.
    EXPECT_EQ(manifest->entries[3].sha256, SHA256::hexDigest(bytesOf(10, 4)));

    // Taken after the first download, so the later comparison shows that the second one asked for
    // no listing. Its single report is already complete.
    const int listings = hub.listingsServed();
    EXPECT_EQ(download(spec()), (std::vector<DownloadProgress>{{total, total}}));
    EXPECT_EQ(hub.listingsServed(), listings);
}

TEST_P(ModelStoreOverHttp, ADamagedFolderFetchesOnlyWhatNoLongerMatches)
{
    download(spec());
    // Removed behind the store's back while the manifest still lists it, so isDownloaded has to
    // look at the files as well.
    QFile::remove(modelFolder() + QStringLiteral("/vocab.json"));
    EXPECT_FALSE(store().isDownloaded(spec()));
    download(spec());
    // Each file was fetched once by the first download. The repair fetches the missing vocab.json
    // again and keeps model.bin, whose digest still matches the listing.
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("vocab.json")), 2);
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("encoder.openvino/model.bin")), 1);
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("meta.json")), 2); // no digest to reuse it by
    EXPECT_TRUE(store().isDownloaded(spec()));

    ModelSpec reordered = spec();
    // Moves the folder from first to last. The same names in another order count as another
    // request, so the folder no longer answers for it.
    reordered.files.move(0, 2);
    EXPECT_FALSE(store().isDownloaded(reordered));
}

TEST_P(ModelStoreOverHttp, AFailedFileLeavesNoCompleteFolderAndTheNextTryFinishes)
{
    const QString vocab = QStringLiteral("vocab.json");
    // 24 bytes short of the listed 1024, so the size check reports it and the digest isn't
    // mentioned.
    hub.serveInstead(vocab, bytesOf(1000, 3));
    EXPECT_EQ(downloadFailure(spec()).description(),
        QStringLiteral("integrity check failed for vocab.json: size 1000 != 1024"));
    EXPECT_FALSE(QFile::exists(modelFolder() + QStringLiteral("/vocab.json")));

    // The right size but the wrong seed, so the digest is what gives it away.
    hub.serveInstead(vocab, bytesOf(1024, 9));
    EXPECT_EQ(downloadFailure(spec()).description(),
        QStringLiteral("integrity check failed for vocab.json: sha256 mismatch"));

    hub.clearFaults();
    // Here 500 is a count of bytes, after which the connection is cut; in failWith below it is the
    // HTTP status. The exception's type is left open, but the partial file must be gone.
    hub.cutAfter(vocab, 500);
    EXPECT_THROW(runTask(store().download(spec(), [](DownloadProgress) {})), std::exception);
    EXPECT_FALSE(store().isDownloaded(spec()));
    EXPECT_FALSE(QFile::exists(modelFolder() + QStringLiteral("/.kvt-meta/vocab.json.part")));

    hub.clearFaults();
    hub.failWith(vocab, 500);
    EXPECT_EQ(downloadFailure(spec()).description(),
        QStringLiteral("GET %1/owner/model/resolve/v1/vocab.json: HTTP 500").arg(hub.endpoint()));

    hub.clearFaults();
    download(spec());
    EXPECT_TRUE(store().isDownloaded(spec()));
    // Five downloads ran in this test, four failed and one complete, yet this file was fetched
    // once: failures in vocab.json don't throw away files that passed their check.
    EXPECT_EQ(hub.downloadsOf(QStringLiteral("encoder.openvino/model.xml")), 1); // verified and reused each time
}

TEST_P(ModelStoreOverHttp, AFullDiskOrAKillLeavesTheFolderIncompleteUntilTheNextTry)
{
    // Uses the same folder and hub as store(), so the next check, made through an ordinary store,
    // sees what the failed one left behind.
    const ModelStore full(std::make_shared<FoundationTransport>(), std::make_shared<FullDisk>(fs), hub.endpoint());
    EXPECT_THROW(runTask(full.download(spec(), [](DownloadProgress) {})), ModelStoreError);
    EXPECT_FALSE(store().isDownloaded(spec()));

    // As if the process had died mid-file: the file is missing and a partial one is left behind.
    QFile::remove(modelFolder() + QStringLiteral("/vocab.json"));
    // Left where the store keeps its own partial files. The next download must neither take it for
    // finished content nor leave it there.
    fs->write(modelFolder() + QStringLiteral("/.kvt-meta/vocab.json.part"), "half");
    download(spec());
    EXPECT_TRUE(store().isDownloaded(spec()));
    EXPECT_FALSE(QFile::exists(modelFolder() + QStringLiteral("/.kvt-meta/vocab.json.part")));
}

TEST_P(ModelStoreOverHttp, AHostileListingWritesNothingOutsideTheModelFolder)
{
    // These paths all begin with the requested folder's name, so matching by prefix alone would
    // accept them. The first would climb from v1/encoder.openvino to owner/escape, two levels
    // above the model folder; the last hides its parent step before a NUL.
    for (const QString& path :
        {QStringLiteral("encoder.openvino/../../../escape"), QStringLiteral("encoder.openvino//x"),
            QStringLiteral("encoder.openvino/..") + QChar(u'\0') + QStringLiteral("x")}) {
        const QJsonArray listing{QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
            {QStringLiteral("path"), path}, {QStringLiteral("size"), 1}}};
        hub.setListing(repo, revision, listing);
        const ModelStoreError error = downloadFailure({repo, revision, {QStringLiteral("encoder.openvino/")}, {}});
        EXPECT_EQ(error.description(), QStringLiteral("unsafe tree entry: ") + path);
    }
    // Two bad entries in one listing: an absolute path that no request below asks for, and a file
    // "a" with a negative size.
    const QJsonArray absolute{QJsonObject{{QStringLiteral("type"), QStringLiteral("file")},
                                  {QStringLiteral("path"), QStringLiteral("/etc/x")}, {QStringLiteral("size"), 1}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("path"), QStringLiteral("a")},
            {QStringLiteral("size"), -1}}};
    hub.setListing(repo, revision, absolute);
    // The error names "a" although "/etc/x" comes first in the listing, so an entry outside the
    // request does not stop it. Asking for "b" gets past both entries and ends in a plain
    // not-found error.
    EXPECT_EQ(downloadFailure({repo, revision, {QStringLiteral("a")}, {}}).description(),
        QStringLiteral("unsafe tree entry: a"));
    EXPECT_EQ(downloadFailure({repo, revision, {QStringLiteral("b")}, {}}).description(),
        QStringLiteral("owner/model/b is not in the repo at that revision"));

    // Hidden entries are included so that files under .kvt-meta would be seen too. Folders may
    // remain after the failures, files may not.
    QDirIterator everything(
        cache.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (everything.hasNext())
        EXPECT_TRUE(QFileInfo(everything.next()).isDir()) << everything.filePath().toStdString();
}

TEST_P(ModelStoreOverHttp, RefusesInvalidSpecsBeforeTouchingAnything)
{
    const QString folder = cache.filePath(QStringLiteral("named"));
    // In turn: no files at all, a revision that is a parent step, a file path with an empty part,
    // and a repo that starts with a slash. They all name the same folder, so one check afterwards
    // covers the four.
    for (const ModelSpec& invalid :
        {ModelSpec{repo, revision, {}, folder}, ModelSpec{repo, QStringLiteral(".."), {QStringLiteral("a")}, folder},
            ModelSpec{repo, revision, {QStringLiteral("a//b")}, folder},
            ModelSpec{QStringLiteral("/owner/model"), revision, {QStringLiteral("a")}, folder}}) {
        EXPECT_EQ(downloadFailure(invalid).kind(), ModelStoreError::Kind::invalidSpec);
        // The same specs that make a download throw simply count as not downloaded here.
        EXPECT_FALSE(store().isDownloaded(invalid));
    }
    EXPECT_FALSE(QFile::exists(folder));
    // The specs were refused before the hub was asked for anything, not after a failed listing.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(ModelStoreOverHttp, ListsInPagesEncodesPathsAndFillsANamedFolder)
{
    // The five wanted files can't fit on one page of two, so the download succeeds only if the
    // later pages are read as well.
    hub.setPageSize(2);
    // Unencoded, the # would begin a URL fragment and the ? a query, and the hub would be asked
    // for another path. On disk the name stays as written.
    hub.addFile(repo, revision, QStringLiteral("odd names/a b#c?.txt"), "odd");
    const QString folder = cache.filePath(QStringLiteral("named"));
    ModelSpec named = spec();
    named.files.append(QStringLiteral("odd names/a b#c?.txt"));
    // With a folder named, files go straight into it, without the kelvatra-models/owner/model/v1
    // levels, and the manifest sits beside them.
    named.cacheDirectory = folder;
    download(named);
    EXPECT_EQ(zindle::readWholeFile(folder + QStringLiteral("/odd names/a b#c?.txt")), QByteArray("odd"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.kvt-meta/manifest")));
}

TEST_P(ModelStoreOverHttp, ChoosesRevisionsFromTagsThenFromTheCache)
{
    hub.addTag(repo, QStringLiteral("v1.2.0"));
    hub.addTag(repo, QStringLiteral("v1.4.1"));
    hub.addTag(repo, QStringLiteral("v2.0.0"));
    const auto from = RevisionRequirement::from(QStringLiteral("v1.2"));
    // v1.4.1 is the highest tag from 1.2 up within major version 1; v2.0.0 is out of range.
    EXPECT_EQ(runTask(store().resolveRevision(from, repo)), QStringLiteral("v1.4.1"));
    // With no tags and nothing cached for this repo, the minimum itself is used as the revision.
    EXPECT_EQ(runTask(store().resolveRevision(from, QStringLiteral("owner/untagged"))), QStringLiteral("v1.2"));
    EXPECT_EQ(runTask(store().resolveRevision(RevisionRequirement::exact(QStringLiteral("main")), repo)),
        QStringLiteral("main"));

    download(spec());
    // A second revision, so that the cache holds one below the 1.2 minimum (v1, read as 1.0.0) and
    // one above it.
    hub.addFile(repo, QStringLiteral("v1.3"), QStringLiteral("vocab.json"), "3");
    download({repo, QStringLiteral("v1.3"), {QStringLiteral("vocab.json")}, {}});
    // The POSIX file system lists no folders, so it finds no cached revisions.
    const bool lists = GetParam() != std::string("posix");
    const QStringList cached = lists ? QStringList{QStringLiteral("v1"), QStringLiteral("v1.3")} : QStringList();
    EXPECT_EQ(store().downloadedRevisions(repo), cached);
    // The hub's refs are down: the cache decides.
    const ModelStore offline(std::make_shared<FoundationTransport>(), fs, QStringLiteral("http://127.0.0.1:1"));
    // Where folders can be listed, the cached v1.3 meets the minimum. Where they can't, there is
    // nothing to choose from and the minimum's own text comes back.
    EXPECT_EQ(runTask(offline.resolveRevision(from, repo)), lists ? QStringLiteral("v1.3") : QStringLiteral("v1.2"));
    // Both cached revisions are below 1.5, so the two file systems agree on the fallback.
    EXPECT_EQ(runTask(offline.resolveRevision(RevisionRequirement::from(QStringLiteral("v1.5")), repo)),
        QStringLiteral("v1.5"));
}

INSTANTIATE_TEST_SUITE_P(, ModelStoreOverHttp, ::testing::Values("posix", "platform"));

TEST(FoundationTransport, ReportsListingFailuresWithTheirUrl)
{
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub(server);
    FoundationTransport transport;
    // The hub was given no such repo, so it answers 404, and the error must carry the whole URL,
    // query included.
    const QString url = hub.endpoint() + QStringLiteral("/api/models/no/such/tree/main?recursive=true");
    try {
        runTask(transport.tree(url));
        FAIL();
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("tree ") + url + QStringLiteral(": HTTP 404"));
    }
    try {
        runTask(transport.tree(QStringLiteral("not a url")));
        FAIL();
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("bad url: not a url"));
    }
}

TEST(FoundationTransport, AListingItCannotReadIsToldWithoutTheParsersDetail)
{
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub(server);
    // Well-formed JSON whose one entry has no path, so the failure lies in reading the entry and
    // not in parsing the text.
    hub.setListing(QStringLiteral("owner/model"), QStringLiteral("main"),
        QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("size"), 1}}});
    FoundationTransport transport;
    try {
        runTask(transport.tree(hub.endpoint() + QStringLiteral("/api/models/owner/model/tree/main?recursive=true")));
        FAIL();
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error.kind(), ModelStoreError::Kind::invalidResponse);
        EXPECT_EQ(error.description(), QStringLiteral("The model hub sent a listing Zindle could not read."));
    }
}

TEST(ModelDistribution, UsesAUserPlacedFolderAsItIsAndAManagedOneThroughTheStore)
{
    const zindle::TemporaryFolder folder(QStringLiteral("kvt-placed"));
    const ModelDistribution distribution{
        repo, revision, {{ModelPlatform::linux, {QStringLiteral("encoder.openvino/"), QStringLiteral("vocab.json")}}}};
    // One of the two required names is there, which is not enough for the folder to count as
    // placed by the user.
    QDir(folder.path()).mkpath(QStringLiteral("encoder.openvino"));
    EXPECT_FALSE(distribution.userPlacedFiles(folder.path()));
    // The content is arbitrary: a user's files are taken by their presence, with no digest or
    // manifest to check them against.
    zindle::writeFileAtomically(folder.filePath(QStringLiteral("vocab.json")), "anything");
    const auto placed = distribution.userPlacedFiles(folder.path());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->rootPath(), folder.path());
    EXPECT_TRUE(distribution.isAvailable(folder.path(), std::nullopt));
    EXPECT_EQ(
        runTask(distribution.resolve(folder.path(), std::nullopt, [](DownloadProgress) {})).rootPath(), folder.path());

    // The metadata folder marks this as the store's own, so the same files no longer count as
    // user-placed. There is no manifest to show a complete download either, so the model is not
    // available.
    QDir(folder.path()).mkpath(QStringLiteral(".kvt-meta"));
    EXPECT_FALSE(distribution.userPlacedFiles(folder.path()));
    EXPECT_FALSE(distribution.isAvailable(folder.path(), std::nullopt));

    // Lists files for apple alone, so loading on linux fails over the platform, although
    // vocab.json is in the folder.
    const ModelDistribution elsewhere{repo, revision, {{ModelPlatform::apple, {QStringLiteral("vocab.json")}}}};
    try {
        elsewhere.load(folder.path());
        FAIL();
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("model does not support linux"));
    }
    try {
        // This folder was never made. The error names the first required entry, without the
        // trailing slash it was declared with.
        distribution.load(folder.filePath(QStringLiteral("empty")));
        FAIL();
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("required local model file is missing: ") +
                folder.filePath(QStringLiteral("empty/encoder.openvino")));
    }
}

} // namespace
} // namespace kvt
