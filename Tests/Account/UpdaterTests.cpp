/*
 * Checks the way to an update from the configuration through the signed feed to the result a user
 * sees. A key pair made for the test signs the release text and a loopback server hands it out.
 * The updater names a release if the signature fits the public key it was given and the version is
 * newer than its own. It has to be started before it checks, and then it checks on request or by
 * itself as the test clock advances. The tests read the outcome from the updater or through a
 * status object, which also works without an updater.
 */
#include "Account/UpdateStatus.h"
#include "Account/Updater.h"

#include "Core/ZindleError.h"
#include "Storage/SettingsFile.h"
#include "Support/Files/Files.h"
#include "Support/Json/Json.h"

#include "Doubles/LoopbackServer.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::runTask;
using testing::runUntil;

const QString notSetUp = u"Updates aren't set up for this build yet"_s;
// Every refused feed gives this one sentence, so it does not tell a bad signature from a bad page
// address.
const QString unverified = u"The update information could not be verified, so it was ignored."_s;

// An Ed25519 key pair that signs feeds the way the release tooling does.
class SigningKey
{
public:
    SigningKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        // Allocates the key, since key_ is still null. The object owns it until the destructor, so
        // pass a SigningKey by reference.
        EVP_PKEY_keygen(context, &key_);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }

    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // Holds the buffer's capacity on the way in and the written length on the way out. A raw
        // Ed25519 public key is 32 bytes.
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }

    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // No digest is named because Ed25519 does its own hashing. For the same reason the message
        // is signed in one call and not in pieces.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

    QByteArray feed(const QByteArray& release) const { return feedSignedAs(release, sign(release)); }

    // Takes the signature separately so that a test can pair a release with one that does not
    // belong to it. The release goes in as a string, not as a nested object, so parsing gives back
    // exactly the bytes that were signed.
    static QByteArray feedSignedAs(const QByteArray& release, const QByteArray& signature)
    {
        return writeJson(QJsonObject{
            {u"release"_s, QString::fromUtf8(release)}, {u"signature"_s, QString::fromLatin1(signature.toBase64())}});
    }

private:
    EVP_PKEY* key_ = nullptr;
};

const QByteArray newerRelease = R"({"page":"https://zindle.example.org/download","version":"1.5.0"})";

TEST(UpdateConfiguration, needsAnEncryptedFeedWithAHostAndAKey)
{
    const QString key = QString::fromLatin1(SigningKey().publicKey().toBase64());
    EXPECT_TRUE(UpdateConfiguration::evaluate(u"https://zindle.example.org/feed.json"_s, key).available);
    // The first three rows spoil the feed address and keep a good key, the last two keep a good
    // address and spoil the key, so each refusal has one cause.
    for (const auto& [feed, publicKey] : std::initializer_list<std::pair<QString, QString>>{{u""_s, key},
             {u"http://zindle.example.org/feed.json"_s, key}, {u"https:///feed.json"_s, key},
             {u"https://zindle.example.org/feed.json"_s, u""_s},
             {u"https://zindle.example.org/feed.json"_s, u"c2hvcnQ="_s}}) {
        const UpdateAvailability availability = UpdateConfiguration::evaluate(feed, publicKey);
        EXPECT_FALSE(availability.available) << feed.toStdString() << ' ' << publicKey.toStdString();
        EXPECT_EQ(availability.reason, notSetUp);
    }
    EXPECT_FALSE(UpdateConfiguration::current().available) << "a build sets no feed unless asked to";
}

TEST(UpdateFeed, namesANewerReleaseOnlyUnderAValidSignature)
{
    const SigningKey key;
    EXPECT_EQ(Updater::verifiedRelease(key.feed(newerRelease), key.publicKey(), u"1.4.9"_s),
        (UpdateRelease{u"1.5.0"_s, QUrl(u"https://zindle.example.org/download"_s)}));
    // The same version is not newer.
    EXPECT_EQ(Updater::verifiedRelease(key.feed(newerRelease), key.publicKey(), u"1.5.0"_s), std::nullopt);
    // Versions compare number by number: 5 is less than 10, so 1.5.0 is older than 1.10.0,
    // although as text it would sort after it.
    EXPECT_EQ(Updater::verifiedRelease(key.feed(newerRelease), key.publicKey(), u"1.10.0"_s), std::nullopt);

    QByteArray tampered = newerRelease;
    tampered.replace("1.5.0", "9.0.0");
    // The first three carry a signature that does not fit, the next four are properly signed but
    // hold an unusable release, and the last two are broken as feeds.
    const std::initializer_list<QByteArray> refused{
        SigningKey::feedSignedAs(tampered, key.sign(newerRelease)),
        SigningKey().feed(newerRelease),
        SigningKey::feedSignedAs(newerRelease, "short"),
        key.feed(R"({"page":"http://zindle.example.org/download","version":"1.5.0"})"),
        key.feed(R"({"page":"https://zindle.example.org/","version":"soon"})"),
        key.feed(R"({"version":"1.5.0"})"),
        key.feed("not json"),
        "not json",
        R"({"release":"{}"})",
    };
    for (const QByteArray& feed : refused) {
        try {
            // The running version is older than 1.5.0, so age is no reason for refusal. Returning
            // nothing is not enough either: a refused feed has to throw.
            Updater::verifiedRelease(feed, key.publicKey(), u"1.0.0"_s);
            ADD_FAILURE() << feed.toStdString();
        } catch (const ZindleError& error) {
            EXPECT_EQ(error.sentence(), unverified);
        }
    }
}

class Updates : public ::testing::Test
{
protected:
    Updates()
    {
        // Reads feed at the time of the request, so a test can swap the feed between two checks.
        server.route("GET", u"/feed.json", [this](const LoopbackRequest&) { return LoopbackResponse::json(feed); });
    }

    // Built by hand because evaluate refuses plain http. The key goes in here as raw bytes, while
    // evaluate takes it as Base64.
    UpdateAvailability availability()
    {
        // The loopback server speaks plain http, which only this computer may.
        return {.available = true, .feed = server.url(u"/feed.json"), .publicKey = key.publicKey()};
    }

    // Not passed to the updater, yet its check dates and automatic checks are expected to follow
    // this clock.
    testing::TestClock clock;
    TemporaryFolder folder{u"updates-"_s};
    SettingsFile settings{folder.filePath(u"settings.json"_s)};
    SigningKey key;
    LoopbackServer server;
    // Declared after key, which has to exist to sign it.
    QByteArray feed = key.feed(newerRelease);
};

TEST_F(Updates, checkOnlyOnceStartedAndReportTheNewerRelease)
{
    Updater updater(availability(), u"1.4.0"_s, settings);
    UpdateStatus status(&updater, availability());
    EXPECT_FALSE(status.canCheckForUpdates.get());
    EXPECT_TRUE(status.automaticallyChecksForUpdates.get());
    EXPECT_EQ(runTask(status.checkForUpdates()).sentence, u"Zindle checks for updates once it has started."_s);
    EXPECT_TRUE(server.requests().isEmpty());

    // Switched off before start, so that no automatic check runs beside the one the test asks for.
    status.setAutomaticallyChecksForUpdates(false);
    updater.start();
    EXPECT_TRUE(status.canCheckForUpdates.get());
    EXPECT_FALSE(status.automaticallyChecksForUpdates.get());
    const UpdateCheckResult result = runTask(status.checkForUpdates());
    EXPECT_EQ(result.sentence, u"Zindle 1.5.0 is available."_s);
    EXPECT_EQ(status.newer.get(), result.newer);
    EXPECT_EQ(status.lastCheckDate.get(), clock.currentDateTime());

    // The same release signed by a different key, so the signature is the one thing wrong with it.
    feed = SigningKey().feed(newerRelease);
    // Moves time on so that a date wrongly written by the failed check would differ from the first
    // one.
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(runTask(status.checkForUpdates()).sentence, unverified);
    EXPECT_EQ(status.newer.get(), result.newer) << "a feed that fails its check changes nothing";
    EXPECT_EQ(status.lastCheckDate.get(), clock.currentDateTime() - std::chrono::hours(1));
}

TEST_F(Updates, checkByThemselvesADayAfterTheLastCheck)
{
    // Runs the very version the feed offers, so the check succeeds and finds nothing newer.
    Updater updater(availability(), u"1.5.0"_s, settings);
    updater.start();
    // Waits for the date and for the updater to be free again, so the first check is over before
    // requests are counted.
    ASSERT_TRUE(runUntil([&] { return updater.lastCheckDate().has_value() && updater.canCheckForUpdates(); }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(updater.newer(), std::nullopt);
    clock.advance(Updater::automaticInterval - std::chrono::seconds(1));
    testing::runPending();
    EXPECT_EQ(server.requests().size(), 1);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; }));
    // Lets the second check finish before automatic checks are switched off.
    ASSERT_TRUE(runUntil([&] { return updater.canCheckForUpdates(); }));

    updater.setAutomaticallyChecksForUpdates(false);
    clock.advance(Updater::automaticInterval);
    testing::runPending();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(UpdateStatusWithoutUpdater, givesTheReason)
{
    // An empty feed address and key make evaluate supply the reason that the status has to repeat.
    UpdateStatus status(nullptr, UpdateConfiguration::evaluate({}, {}));
    EXPECT_FALSE(status.canCheckForUpdates.get() || status.hasUpdater());
    EXPECT_EQ(runTask(status.checkForUpdates()).sentence, notSetUp);
}

} // namespace
} // namespace zindle
