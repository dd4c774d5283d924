/*
 * Keeps one signed-in session and sends the backend's requests with it. call() gets a token from
 * accessToken(), which refreshes a session near its end, and passes it to request(); both the
 * refresh and request() send through exchange(). Sign-in, sign-out and a refused refresh each
 * raise generation_, and work that began under an older generation drops its result after its
 * wait. Session changes go through adopt(), which also signals them, while the keyring copy is
 * written or removed separately and may fail without undoing the change in memory.
 */
#include "Account/CustomerAPI.h"

#include "Core/ZindleError.h"
#include "Storage/KeychainStore.h"
#include "Support/Json/Json.h"

#include "Platform/SecretStore.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(accountLog, "zindle.account")

const QString signInFirst = u"Sign in to use cloud dictation."_s;
const QString signInAgain = u"Please sign in again to use cloud dictation."_s;
const QString cloudUnavailable = u"Cloud is temporarily unavailable. You can use local dictation."_s;

// A token this close to its end may expire on the way; it is refreshed first.
constexpr qint64 tokenMarginMilliseconds = 60'000;

// Chooses the sentence for an unsuccessful answer by path and status: 429 from "commands/resolve"
// speaks of the command limit, 429 elsewhere asks for a moment's wait, and 503 elsewhere reports
// the cloud as unavailable. A number outside 100 to 599 is no HTTP status and reads as a failed
// connection.
ZindleError refusal(const QString& path, int status)
{
    if (status < 100 || status > 599)
        return ZindleError(u"Couldn't connect. Please try again."_s);
    if (path.endsWith("commands/resolve"_L1)) {
        if (status == 401)
            return ZindleError(u"Sign in again to use Qarv command understanding."_s);
        if (status == 429)
            return ZindleError(
                u"Your command usage limit has been reached. Exact commands still work; try Qarv again later."_s);
        return ZindleError(u"Qarv command understanding is temporarily unavailable. Try an exact command."_s);
    }
    if (status == 400 || status == 401)
        return ZindleError(u"Please check your sign-in code, or request a new one."_s);
    if (status == 429)
        return ZindleError(u"Please wait a moment before trying again."_s);
    return ZindleError(cloudUnavailable);
}

// The refresh token is refused for good: a new sign-in is the only way on.
bool refusesSession(int status)
{
    return status == 400 || status == 401;
}

} // namespace

CustomerAPI::CustomerAPI(ServiceEndpoints endpoints, KeychainStore& keychain)
    : endpoints_(std::move(endpoints)), keychain_(keychain)
{}

CustomerAPI::~CustomerAPI()
{
    // The refresh runs as a spawned task that uses this object's members, so it must not outlive
    // them.
    refreshing_.cancel();
}

Task<QString> CustomerAPI::accessToken()
{
    if (!session_)
        throw ZindleError(signInFirst);
    const QDateTime now = Clock::current().currentDateTime();
    // With 61 s left the token is returned as it is; with exactly 60 s left, or already expired,
    // it is refreshed.
    if (now.msecsTo(session_->expiresAt) > tokenMarginMilliseconds)
        co_return session_->accessToken;
    // A running refresh is joined instead of starting a second one with the same refresh token. A
    // finished one is replaced, so a failure is not handed to later callers.
    if (!refreshing_ || refreshing_.isDone())
        refreshing_ = spawn(refreshSession(*session_, generation_));
    // A handle of its own keeps this wait on the same refresh even if a later caller replaces
    // refreshing_ meanwhile.
    const Spawned<CustomerSession> refresh = refreshing_;
    co_return (co_await refresh).accessToken;
}

Task<QByteArray> CustomerAPI::request(
    QString path, std::optional<QJsonObject> body, QString token, BackendTransport transport)
{
    const HttpResponse response = co_await exchange(path, std::move(body), std::move(token), transport);
    if (!response.isSuccess()) {
        qCInfo(accountLog) << "The backend refused" << path << "with HTTP" << response.status;
        throw refusal(path, response.status);
    }
    co_return response.body;
}

Task<QByteArray> CustomerAPI::call(QString path, QJsonObject body)
{
    QString token = co_await accessToken();
    co_return co_await request(std::move(path), std::move(body), std::move(token));
}

Task<HttpResponse> CustomerAPI::exchange(
    QString path, std::optional<QJsonObject> body, QString token, BackendTransport transport)
{
    if (!hasBackend())
        throw ZindleError(cloudUnavailable);
    HttpRequest request{.url = endpoints_.backend,
        .timeout = transport.timeout,
        .idleTimeout = transport.idleTimeout,
        .credentialHeaders = {"apikey"}};
    // setPath replaces any path the backend address has, so "auth/v1/otp" is sent to
    // "/auth/v1/otp" at its root.
    request.url.setPath(u'/' + path);
    request.headers = {{"apikey", endpoints_.backendKey.toUtf8()}, {"Content-Type", "application/json"}};
    if (!token.isEmpty())
        request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    if (body) {
        request.method = "POST";
        request.body = writeJson(*body);
    }
    HttpClient& session = transport.session ? *transport.session : http_;
    co_return co_await session.send(std::move(request));
}

// Takes the session and generation by value, as they were when the refresh began, since both
// members can change while it waits.
Task<CustomerSession> CustomerAPI::refreshSession(CustomerSession stale, quint64 generation)
{
    std::optional<HttpResponse> response;
    try {
        // Uses exchange() rather than request() because the status itself decides below whether
        // the session is dropped. The empty token leaves out the Authorization header.
        response =
            co_await exchange(BackendPath::refreshToken, QJsonObject{{u"refresh_token"_s, stale.refreshToken}}, {}, {});
    } catch (const Failure& failure) {
        qCWarning(accountLog) << "The session could not be refreshed:" << failure.sentence();
        throw ZindleError(signInAgain);
    }
    // Checked before the answer is used: a sign-out or a new sign-in during the wait must not be
    // overwritten by the old session's result.
    if (generation != generation_)
        throw ZindleError(signInAgain);
    if (!response->isSuccess()) {
        qCWarning(accountLog) << "The backend refused to refresh the session with HTTP" << response->status;
        // A 400 or 401 ends the session here and in the keyring. Another status, such as 500,
        // keeps it, so the next accessToken() tries again.
        if (refusesSession(response->status)) {
            ++generation_;
            adopt(std::nullopt);
            try {
                co_await keychain_.perform(
                    [keychain = &keychain_] { keychain->remove(KeychainAccount::customerSession); });
            } catch (const SecretFailure& failure) {
                qCWarning(accountLog) << "The refused session stays in the keyring:" << failure.sentence();
            }
        }
        throw ZindleError(signInAgain);
    }
    std::optional<CustomerSession> fresh;
    try {
        fresh = CustomerSession::fromJson(response->body);
    } catch (const JsonFailure& failure) {
        qCWarning(accountLog) << "The refreshed session could not be read:" << failure.sentence();
        throw ZindleError(signInAgain);
    }
    // The generation stays the same, as this is still the same sign-in. Waiting callers get the
    // token once the keyring write has ended, and a refused write is logged in store() without
    // failing them.
    adopt(fresh);
    co_await store(*fresh);
    co_return *fresh;
}

Task<void> CustomerAPI::restoreSession()
{
    if (!hasBackend())
        co_return;
    // Taken before the keyring is read, so that a sign-in or sign-out finishing first wins over
    // the stored session.
    const quint64 generation = generation_;
    std::optional<QByteArray> stored;
    try {
        stored = co_await keychain_.perform(
            [keychain = &keychain_] { return keychain->read(KeychainAccount::customerSession, false); });
    } catch (const SecretFailure& failure) {
        qCInfo(accountLog) << "The saved session was not read:" << failure.sentence();
        co_return;
    }
    if (!stored || generation != generation_)
        co_return;
    try {
        // Decoding comes before adopt(), so an unreadable item changes nothing and signals
        // nothing.
        adopt(CustomerSession::fromJson(*stored));
    } catch (const JsonFailure& failure) {
        qCWarning(accountLog) << "The saved session could not be read, and stays until the next sign-in:"
                              << failure.sentence();
    }
}

Task<void> CustomerAPI::signIn(CustomerSession session)
{
    // Raised before anything waits, so a restore or refresh still running cannot replace the new
    // session. The session is usable before the keyring write ends.
    ++generation_;
    adopt(session);
    co_await store(std::move(session));
}

Task<void> CustomerAPI::signOut()
{
    // Copied before adopt() clears it, since telling the backend still needs its access token;
    // accessToken() would throw by then.
    const std::optional<CustomerSession> leaving = session_;
    ++generation_;
    adopt(std::nullopt);
    // The failure is held until the end so that the backend is still told, and because co_await is
    // not allowed inside a catch handler.
    std::exception_ptr removal;
    try {
        co_await keychain_.perform([keychain = &keychain_] { keychain->remove(KeychainAccount::customerSession); });
    } catch (const SecretFailure&) {
        removal = std::current_exception();
    }
    if (leaving && hasBackend()) {
        try {
            co_await request(BackendPath::signOut, QJsonObject{}, leaving->accessToken);
        } catch (const Failure& failure) {
            qCInfo(accountLog) << "The backend did not hear of the sign-out:" << failure.sentence();
        }
    }
    if (removal)
        std::rethrow_exception(removal);
}

void CustomerAPI::adopt(std::optional<CustomerSession> session)
{
    // Set before the signal, so that slots reading session() or signedIn() see the new state.
    session_ = std::move(session);
    Q_EMIT sessionChanged();
}

Task<void> CustomerAPI::store(CustomerSession session)
{
    try {
        // The JSON is made here and moves into the closure, so the keyring work needs neither this
        // object nor the session.
        co_await keychain_.perform([keychain = &keychain_, bytes = session.toJson()] {
            keychain->write(KeychainAccount::customerSession, bytes, true);
        });
    } catch (const SecretFailure& failure) {
        qCWarning(accountLog) << "The session could not be kept in the keyring:" << failure.sentence();
    }
}

} // namespace zindle
