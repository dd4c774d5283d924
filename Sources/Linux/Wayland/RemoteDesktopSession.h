#pragma once
// One keyboard session of the desktop's RemoteDesktop portal, through which Zindle types the paste keys into the app
// in front, and, where the desktop has no data-control protocol, through which it reaches the clipboard. The
// desktop may ask the user before it starts one: the token it hands back then (kept in the keyring, like the other
// secrets) lets the next start open without asking. Opened when the owner first needs it, and closed when the owner is
// done with it; the token opens it again without a word. Main thread.

#include "Platform/SecretStore.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Async/Task.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace zindle {

class RemoteDesktopSession final : public QObject
{
    Q_OBJECT
public:
    enum class State {
        closed, // not asked for yet, or closed after use
        starting,
        started,
        refused, // the user, or the desktop on the user's behalf, said no
        unavailable, // no portal, or it failed
    };

    // The restore token is kept under `service` in `secrets`; `withClipboard` asks for the clipboard as well.
    RemoteDesktopSession(
        SecretStore& secrets, QString service, bool withClipboard, QDBusConnection bus = QDBusConnection::sessionBus());
    ~RemoteDesktopSession() override;

    State state() const { return state_; }
    // Opens the session, unless it is open or opening, and waits until the desktop has settled it: started, or
    // refused (which stays so), or unavailable.
    Task<State> ready();
    // Closes a started session; the next ready() opens another.
    void close();
    // The session's object path, empty until the portal made it.
    const QString& handle() const { return session_; }
    const QDBusConnection& bus() const { return bus_; }
    // Whether the desktop lets this session use the clipboard; known once started.
    bool clipboardEnabled() const { return clipboardEnabled_; }

    // A key by its kernel code, or by the symbol it must give in the active layout; each waits for the portal's
    // answer, so that the keys cannot overtake one another. False unless started, or when the portal failed.
    bool sendKeycode(int evdevCode, bool down);
    bool sendKeysym(quint32 keysym, bool down);

    static const QString tokenAccount;

Q_SIGNALS:
    // The state left `starting`.
    void settled();

private:
    void open();
    void openSession(const QString& token);
    void selectKeyboard(const QString& token);
    void requestClipboard();
    void startSession();
    void settle(State state);
    void closePortalSession();
    void keepToken(const QString& token);
    bool notify(const QString& method, QVariant key, bool down);

    SecretStore& secrets_;
    QString service_;
    bool withClipboard_;
    QDBusConnection bus_;
    QString session_;
    State state_ = State::closed;
    bool clipboardEnabled_ = false;
    bool withToken_ = false;
    int opened_ = 0; // sessions opened so far, which names each one apart
    QElapsedTimer opening_;
    // The keyring blocks: it is read and written here.
    SerialWorker keyring_{QStringLiteral("remote desktop token")};
};

} // namespace zindle
