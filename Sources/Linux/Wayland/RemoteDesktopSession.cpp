/*
 * Opens a keyboard session with the RemoteDesktop portal and sends key events through it. ready()
 * starts the opening: a token is read from the keyring on a worker, then CreateSession,
 * SelectDevices and Start follow one another, each sent from the answer to the one before. A
 * failed step and the final success alike end in settle(), which sets state_ and emits settled()
 * to wake whoever awaits ready(). session_ carries the portal's path through the later calls until
 * closePortalSession() empties it, and keys go out only while state_ is started.
 */
#include "Linux/Wayland/RemoteDesktopSession.h"

#include "Linux/Wayland/PortalRequest.h"
#include "Support/Async/Signal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QPointer>

namespace zindle {
namespace {

Q_LOGGING_CATEGORY(remoteDesktopLog, "zindle.remotedesktop")

const QString remoteInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString clipboardInterface = QStringLiteral("org.freedesktop.portal.Clipboard");
constexpr uint keyboardDevice = 1;
// Until the user revokes it, not only for this login.
constexpr uint persistentGrant = 2;
constexpr uint userCancelled = 1;
constexpr int keyTimeoutMs = 500;

// The portal's interface gives session_handle as a string, though it names an object path; both
// forms are taken, because toString() on a variant that holds a QDBusObjectPath would yield
// nothing.
QString pathOf(const QVariant& handle)
{
    if (handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

} // namespace

const QString RemoteDesktopSession::tokenAccount = QStringLiteral("remote-desktop-token");

RemoteDesktopSession::RemoteDesktopSession(
    SecretStore& secrets, QString service, bool withClipboard, QDBusConnection bus)
    : secrets_(secrets), service_(std::move(service)), withClipboard_(withClipboard), bus_(std::move(bus))
{}

RemoteDesktopSession::~RemoteDesktopSession()
{
    closePortalSession();
}

// A caller that comes during an opening waits for the same settled() and starts no second one,
// because open() sets `starting` at once. Only `closed` leads to open(), and only close() on a
// started session brings `closed` back, so after refused or unavailable each call returns that
// answer without asking the desktop again.
Task<RemoteDesktopSession::State> RemoteDesktopSession::ready()
{
    if (state_ == State::closed)
        open();
    if (state_ == State::starting)
        co_await nextSignal(this, &RemoteDesktopSession::settled);
    co_return state_;
}

void RemoteDesktopSession::close()
{
    // An opening under way is left to run on, since its later steps still need session_.
    if (state_ != State::started)
        return;
    closePortalSession();
    clipboardEnabled_ = false;
    state_ = State::closed;
    qCInfo(remoteDesktopLog, "Remote desktop session closed");
}

// The call does not wait for an answer, so the destructor is not held up by the portal. Clearing
// session_ makes a second call do nothing, as when the object is destroyed after close().
void RemoteDesktopSession::closePortalSession()
{
    if (session_.isEmpty())
        return;
    bus_.call(QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service), session_,
                  QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
        QDBus::NoBlock);
    session_.clear();
}

void RemoteDesktopSession::open()
{
    state_ = State::starting;
    opening_.start();
    // The token goes back to this object's own thread before any portal call is made. No stored
    // token and a failed read both give an empty one, so the opening goes on either way.
    keyring_.post([this, self = QPointer(this)] {
        QString token;
        try {
            token = QString::fromUtf8(secrets_.read(service_, tokenAccount, false).value_or(QByteArray()));
        } catch (const SecretFailure&) {
            // Without the keyring the desktop asks again, as on a first start.
        }
        QMetaObject::invokeMethod(self, [this, self, token] {
            if (self)
                openSession(token);
        });
    });
}

void RemoteDesktopSession::openSession(const QString& token)
{
    withToken_ = !token.isEmpty();
    // A name of its own for each: the desktop may still be closing the one before.
    PortalRequest::start(bus_, remoteInterface, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("zindlepaste%1").arg(++opened_)}}, this,
        [this, token](uint response, const QVariantMap& results) {
            if (response != 0)
                return settle(State::unavailable);
            session_ = pathOf(results.value(QStringLiteral("session_handle")));
            selectKeyboard(token);
        });
}

void RemoteDesktopSession::selectKeyboard(const QString& token)
{
    QVariantMap options{{QStringLiteral("types"), keyboardDevice}, {QStringLiteral("persist_mode"), persistentGrant}};
    if (!token.isEmpty())
        options.insert(QStringLiteral("restore_token"), token);
    PortalRequest::start(bus_, remoteInterface, QStringLiteral("SelectDevices"),
        {QVariant::fromValue(QDBusObjectPath(session_))}, options, this, [this](uint response, const QVariantMap&) {
            if (response != 0)
                return settle(State::unavailable);
            if (withClipboard_)
                requestClipboard();
            startSession();
        });
}

// Asked for before the start, as the portal wants; a desktop that cannot share its clipboard starts without it.
void RemoteDesktopSession::requestClipboard()
{
    // A plain call, not a request with a later response. Its reply is dropped, because Start
    // reports in clipboard_enabled what was granted; the wait for it is bounded by the key
    // timeout.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Portal::service),
        QString::fromLatin1(Portal::path), clipboardInterface, QStringLiteral("RequestClipboard"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()});
    bus_.call(call, QDBus::Block, keyTimeoutMs);
}

void RemoteDesktopSession::startSession()
{
    PortalRequest::start(bus_, remoteInterface, QStringLiteral("Start"),
        {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {}, this,
        [this](uint response, const QVariantMap& results) {
            if (response == userCancelled)
                return settle(State::refused);
            // `devices` is a bit mask of what was granted: 3 & 1 gives a keyboard, 2 & 1 does not.
            // A start that succeeds without the keyboard bit counts as refused, while any other
            // failure but a cancel counts as unavailable.
            const bool keyboard = results.value(QStringLiteral("devices")).toUInt() & keyboardDevice;
            if (response != 0 || !keyboard)
                return settle(response == 0 ? State::refused : State::unavailable);
            clipboardEnabled_ = results.value(QStringLiteral("clipboard_enabled")).toBool();
            if (const QString token = results.value(QStringLiteral("restore_token")).toString(); !token.isEmpty())
                keepToken(token);
            settle(State::started);
        });
}

void RemoteDesktopSession::settle(State state)
{
    // Set before the signal goes out, because a resumed ready() returns state_ as it then stands.
    state_ = state;
    if (state == State::started) {
        qCInfo(remoteDesktopLog, "Remote desktop session started in %lld ms, %s", qint64(opening_.elapsed()),
            withToken_ ? "with a restore token" : "without a restore token");
    } else {
        // A step after CreateSession may have failed, so the portal can still hold a session; if
        // none was made, this does nothing.
        closePortalSession();
        qCInfo(remoteDesktopLog, "Remote desktop session not started: %s",
            state == State::refused ? "refused" : "unavailable");
    }
    Q_EMIT settled();
}

// Each start hands back the token for the next one.
void RemoteDesktopSession::keepToken(const QString& token)
{
    keyring_.post([this, bytes = token.toUtf8()] {
        try {
            secrets_.write(service_, tokenAccount, bytes, false);
        } catch (const SecretFailure&) {
            // The desktop asks again at the next start.
        }
    });
}

bool RemoteDesktopSession::sendKeycode(int evdevCode, bool down)
{
    return notify(QStringLiteral("NotifyKeyboardKeycode"), evdevCode, down);
}

bool RemoteDesktopSession::sendKeysym(quint32 keysym, bool down)
{
    // D-Bus matches argument types exactly, and the portal takes the symbol as a signed integer:
    // v, 0x76, goes out as 118.
    return notify(QStringLiteral("NotifyKeyboardKeysym"), int(keysym), down);
}

// The portal hands the keys on to the compositor in calls of its own, which could otherwise overtake one another,
// turning Ctrl+V into a plain V.
bool RemoteDesktopSession::notify(const QString& method, QVariant key, bool down)
{
    if (state_ != State::started)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(Portal::service), QString::fromLatin1(Portal::path), remoteInterface, method);
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap(), key, uint(down ? 1 : 0)});
    // An error reply and a timeout both come back as an error message, hence false.
    return bus_.call(call, QDBus::Block, keyTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace zindle
