/*
 * Mirrors the backend client's session and the backend's configuration into published values, each
 * of whose changes emits changed(). start() restores the saved session, then reads the
 * configuration, while a timer repeats that reading. Signing in takes two steps joined by
 * codeSentTo: sendCode() sets it and verifyCode() needs it. Neither verifyCode() nor signOut()
 * sets signedIn itself; that follows from the client's sessionChanged signal.
 */
#include "Account/CustomerAccount.h"

#include "Account/CustomerAPI.h"
#include "Account/ProductAnalytics.h"

#include "Core/OnboardingInput.h"
#include "Core/ZindleError.h"
#include "Support/Json/Json.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(accountLog, "zindle.account")

const QString unreadableAnswer = u"The Zindle service sent an answer that could not be read. Please try again."_s;

} // namespace

CustomerAccount::CustomerAccount(CustomerAPI& api, ProductAnalytics& analytics) : api_(api), analytics_(analytics)
{
    const auto announce = [this](const auto&) { Q_EMIT changed(); };
    signedIn.observe(this, announce);
    restoring.observe(this, announce);
    onboardingCloudReady.observe(this, announce);
    qarvReady.observe(this, announce);
    backendAnswers.observe(this, announce);
    email.observe(this, announce);
    codeSentTo.observe(this, announce);
    connect(&api_, &CustomerAPI::sessionChanged, this, &CustomerAccount::followSession);
}

CustomerAccount::~CustomerAccount()
{
    // The timer's callback and both tasks use this object, so all are cancelled before its members
    // go.
    if (refreshTimer_)
        Clock::current().cancel(refreshTimer_);
    startUp_.cancel();
    periodicRefresh_.cancel();
}

bool CustomerAccount::hasBackend() const
{
    return api_.hasBackend();
}

void CustomerAccount::start()
{
    if (std::exchange(started_, true))
        return;
    analytics_.start();
    // Set before the task is spawned, so an observer can tell a session still being restored from
    // being signed out.
    restoring = true;
    scheduleRefresh();
    startUp_ = spawn(startUp());
}

Task<void> CustomerAccount::startUp()
{
    co_await api_.restoreSession();
    // Cleared whether or not a session was found, and before the configuration is read, so a slow
    // backend does not prolong it.
    restoring = false;
    co_await refresh();
}

void CustomerAccount::scheduleRefresh()
{
    refreshTimer_ = Clock::current().schedule(refreshInterval, [this] {
        // Each firing sets the next timer first, so a failed or slow reading does not stop the
        // cycle. If the previous periodic reading is still running after 900 s, this turn starts
        // no second one.
        scheduleRefresh();
        if (!periodicRefresh_ || periodicRefresh_.isDone())
            periodicRefresh_ = spawn(refresh());
    });
}

Task<void> CustomerAccount::refresh()
{
    // A build without a backend has no configuration to read: that is its normal state, and says nothing.
    if (!api_.hasBackend())
        co_return;
    try {
        const JsonReader config(parseJsonObject(co_await api_.request(BackendPath::config)));
        // Both values are read before either is published, so a failure on the second leaves both
        // flags as they were.
        const bool qarv = config.boolean("qarv_ready"_L1);
        const bool preview = config.boolean("onboarding_cloud_ready"_L1);
        qarvReady = qarv;
        onboardingCloudReady = preview;
        backendAnswers = true;
    } catch (const Failure& failure) {
        qCInfo(accountLog) << "The backend's configuration was not read:" << failure.sentence();
        backendAnswers = false;
    }
}

Task<void> CustomerAccount::sendCode(QString address)
{
    address = address.trimmed();
    if (!OnboardingInput::validEmail(address))
        throw ZindleError(u"Please enter a valid email address."_s);
    co_await api_.request(BackendPath::sendCode, QJsonObject{{u"email"_s, address}});
    // Set once the backend has accepted the request; a failed one keeps the earlier address, whose
    // code can still be entered.
    codeSentTo = address;
}

Task<void> CustomerAccount::verifyCode(QString code)
{
    // A copy, so the check and the request use one address even if codeSentTo changes during the
    // wait.
    const QString address = codeSentTo;
    code = code.trimmed();
    if (address.isEmpty() || code.isEmpty())
        throw ZindleError(u"Please check your sign-in code, or request a new one."_s);
    const QByteArray answer =
        co_await api_.request(BackendPath::verifyCode, QJsonObject{{u"email"_s, address}, {u"code"_s, code}});
    std::optional<CustomerSession> session;
    try {
        session = CustomerSession::fromJson(answer);
    } catch (const JsonFailure& failure) {
        qCWarning(accountLog) << "The sign-in answer could not be read:" << failure.sentence();
        throw ZindleError(unreadableAnswer);
    }
    // Cleared after the answer has been read, so a mistyped code leaves the address in place for
    // another try.
    codeSentTo = QString();
    co_await api_.signIn(std::move(*session));
}

Task<void> CustomerAccount::signOut()
{
    // Cleared first, so a pending code is forgotten even when removing the keyring item throws.
    codeSentTo = QString();
    co_await api_.signOut();
}

// Runs for refreshed sessions too, not just for sign-in and sign-out; without a session the email
// becomes empty.
void CustomerAccount::followSession()
{
    signedIn = api_.signedIn();
    email = api_.session() ? api_.session()->user.email : QString();
}

} // namespace zindle
