/*
 * Fetches the signed feed, verifies it and tells whether it names a newer version. Manual and
 * automatic checks both go through checkForUpdates(), where checking_ admits one at a time;
 * check() makes the request and turns failures into sentences, and verifiedRelease() decides on
 * the bytes. The automatic side is a chain: a timer spawns a check, whose end sets the next timer.
 * Nothing is checked or scheduled before start().
 */
#include "Account/Updater.h"

#include "Core/ZindleError.h"
#include "Storage/SettingsFile.h"
#include "Support/Json/Json.h"

#include <QLoggingCategory>
#include <QVersionNumber>

#include <openssl/evp.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(updatesLog, "zindle.updates")

constexpr auto automaticKey = "updates.automatic.v1"_L1;
constexpr auto lastCheckKey = "updates.lastCheck.v1"_L1;
constexpr Clock::Duration feedLimit = std::chrono::seconds(30);

const QString unverified = u"The update information could not be verified, so it was ignored."_s;

bool signatureHolds(QByteArrayView message, QByteArrayView signature, const QByteArray& publicKey)
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char*>(publicKey.constData()), size_t(publicKey.size())),
        EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes the message itself, so no digest is named here, and the whole message is
    // verified in one call.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
               size_t(message.size())) == 1;
}

} // namespace

Updater::Updater(UpdateAvailability availability, QString currentVersion, SettingsFile& settings)
    : availability_(std::move(availability)), currentVersion_(std::move(currentVersion)), settings_(settings)
{}

Updater::~Updater()
{
    if (timer_)
        Clock::current().cancel(timer_);
    automatic_.cancel();
}

void Updater::start()
{
    // A second call would set another timer over the first, whose id would then be lost to the
    // destructor.
    if (std::exchange(started_, true))
        return;
    Q_EMIT changed();
    scheduleAutomaticCheck();
}

bool Updater::automaticallyChecksForUpdates() const
{
    return settings_.boolean(automaticKey).value_or(true);
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    settings_.setBoolean(automaticKey, on);
    Q_EMIT changed();
    // No timer is left if it fired while automatic checks were off, which ended the chain, so
    // switching on starts it anew. One still pending is kept, so that two chains never run side by
    // side.
    if (on && started_ && !timer_)
        scheduleAutomaticCheck();
}

std::optional<QDateTime> Updater::lastCheckDate() const
{
    const std::optional<double> stored = settings_.number(lastCheckKey);
    return stored ? std::optional(dateFromStored(*stored)) : std::nullopt;
}

// The first check is due a day after the last one, or at once when there was none; then one a day.
void Updater::scheduleAutomaticCheck()
{
    const QDateTime now = Clock::current().currentDateTime();
    const std::optional<QDateTime> last = lastCheckDate();
    // In milliseconds: a check 10 hours ago leaves 86400000 - 36000000 = 50400000, or 14 hours. A
    // stored date in the future counts as just now and gives a full day.
    const qint64 sinceLast = last ? std::max<qint64>(0, last->msecsTo(now)) : automaticInterval.count();
    scheduleAutomaticCheck(Clock::Duration(std::max<qint64>(0, automaticInterval.count() - sinceLast)));
}

void Updater::scheduleAutomaticCheck(Clock::Duration wait)
{
    timer_ = Clock::current().schedule(wait, [this] {
        timer_ = 0;
        if (automaticallyChecksForUpdates())
            automatic_ = spawn(checkAutomatically());
    });
}

Task<void> Updater::checkAutomatically()
{
    co_await checkForUpdates();
    // Reached after a failed check too, which therefore waits a day like a good one, unless the
    // app is started again sooner and reads the older stored date.
    if (!timer_)
        scheduleAutomaticCheck(automaticInterval);
}

Task<UpdateCheckResult> Updater::checkForUpdates()
{
    if (!started_)
        co_return UpdateCheckResult{.sentence = u"Zindle checks for updates once it has started."_s};
    if (checking_)
        co_return UpdateCheckResult{.sentence = u"Zindle is already checking for updates."_s};
    checking_ = true;
    Q_EMIT changed();
    UpdateCheckResult result;
    try {
        result = co_await check();
    } catch (const TaskCancelled&) {
        // Without this reset a cancelled check would leave every later one refused as already
        // running.
        checking_ = false;
        throw;
    }
    checking_ = false;
    Q_EMIT changed();
    co_return result;
}

Task<UpdateCheckResult> Updater::check()
{
    try {
        const HttpResponse response = co_await http_.send({.url = availability_.feed, .timeout = feedLimit});
        if (!response.isSuccess())
            throw ZindleError(
                u"Zindle could not check for updates (HTTP %1). Please try again later."_s.arg(response.status));
        // A throw here leaves the release found earlier in place; a verified feed with nothing
        // newer clears it.
        newer_ = verifiedRelease(response.body, availability_.publicKey, currentVersion_);
    } catch (const Failure& failure) {
        qCInfo(updatesLog) << "The update check failed:" << failure.sentence();
        co_return UpdateCheckResult{.sentence = failure.sentence()};
    }
    // Reached only after a verified feed, so a failed check leaves the stored date as it was.
    settings_.setNumber(lastCheckKey, storedDate(Clock::current().currentDateTime()));
    if (!newer_)
        co_return UpdateCheckResult{.sentence = u"Zindle %1 is the newest version."_s.arg(currentVersion_)};
    co_return UpdateCheckResult{.sentence = u"Zindle %1 is available."_s.arg(newer_->version), .newer = newer_};
}

std::optional<UpdateRelease> Updater::verifiedRelease(
    QByteArrayView feed, const QByteArray& publicKey, const QString& currentVersion)
{
    UpdateRelease release;
    try {
        const JsonReader signedFeed(parseJsonObject(feed));
        // The release is itself JSON text inside a string, so the signature covers its exact
        // bytes. Its fields are read only after the signature holds.
        const QByteArray text = signedFeed.string("release"_L1).toUtf8();
        const auto signature = QByteArray::fromBase64Encoding(
            signedFeed.string("signature"_L1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!signature || !signatureHolds(text, *signature, publicKey))
            throw ZindleError(unverified);
        const JsonReader fields(parseJsonObject(text));
        release = {.version = fields.string("version"_L1), .page = QUrl(fields.string("page"_L1), QUrl::StrictMode)};
    } catch (const JsonFailure& failure) {
        qCInfo(updatesLog) << "The update feed does not read:" << failure.sentence();
        throw ZindleError(unverified);
    }
    const QVersionNumber offered = QVersionNumber::fromString(release.version);
    if (offered.isNull() || !release.page.isValid() || release.page.scheme() != "https"_L1)
        throw ZindleError(unverified);
    // Parts compare as numbers: for a running 1.4.2, an offered 1.4.10 is newer because 10 is
    // above 2, while 1.4.2 or 1.4.1 gives none.
    if (QVersionNumber::compare(offered, QVersionNumber::fromString(currentVersion)) <= 0)
        return std::nullopt;
    return release;
}

} // namespace zindle
