#pragma once
// The keyboard tap on Wayland, where no app may read the keyboard: the desktop's GlobalShortcuts portal reports
// when one of our shortcuts goes down and up, and the tap turns that into the key events a keyboard would have
// given (the modifiers, then the key; on release the key, then the modifiers), so the gestures above it decide as
// they do anywhere. The portal keeps the keys of a shortcut from the focused app, so every chord is swallowed;
// a modifier alone reaches the app on its release.
//
// Desktops take the shortcuts in one of two ways. KDE Plasma 5.27 registers those given in CreateSession's options
// under the session token, reports a modifier held alone at its press and its release, and would open its settings
// on BindShortcuts. The others (Plasma 6, GNOME) register only what BindShortcuts gives them, and report a lone
// modifier at its release only, or never its release: there only chords can be held (canHold), and the owner picks
// one before anything is bound, so that a desktop that asks the user asks once, for the shortcut that will be used.
// A shortcut counts as bound only when the desktop lists it with a trigger; GNOME answers BindShortcuts with 2 even
// when it bound them.
//
// GNOME binds shortcuts only for an app that it can name: the tap registers the app's desktop-file id with the
// portal first, on a bus connection of its own, whose first call to the portal that must be.
//
// The same fixed session token names the same component at each start, so it keeps its keys. A modifier held alone
// is registered under an id of the login session: Plasma 5.27 stores its binding in a form that it cannot read back
// at the next login, while within one login the id that holds the key must stay the same. A shortcut that the
// session no longer registers, of an earlier set or an earlier login, is let go of where the desktop would keep it.
//
// A held chord repeats its activation like a key. Where the release may never be reported (GNOME says nothing when a
// modifier goes up before the key; KDE Plasma always tells it), the end of the repeats ends the hold: a chord whose
// activation is not repeated within the desktop's repeat delay, or whose repeats stop, is up. Where the desktop
// repeats no keys at all, a second activation during a hold is a second press and ends it.
//
// When the portal's service goes away (it is started on demand, and may be restarted), the shortcut is gone with it:
// a hold ends, the tap says so, starts the service again and binds once more when it is back. Main thread.

#include "Platform/KeyboardTap.h"
#include "Support/Async/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QDBusServiceWatcher;

namespace zindle {

class PortalShortcutTap final : public KeyboardTap
{
    Q_OBJECT
public:
    // How the desktop repeats a held key; the hub's X server mirrors the compositor's settings.
    struct KeyRepeat
    {
        bool enabled = true;
        int delayMs = 600;
        int intervalMs = 40;
    };
    using RepeatReader = std::function<std::optional<KeyRepeat>()>;

    struct Options
    {
        // The desktop-file id of the app, without ".desktop".
        QString appId;
        // Read at each press; none: the longest delay that the measured desktops use.
        RepeatReader repeat;
    };

    PortalShortcutTap();
    explicit PortalShortcutTap(Options options);
    ~PortalShortcutTap() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isHealthy() const override;
    bool isBound() const override;
    QString unavailableReason() const override;
    QString waitingReason() const override;
    bool canHold(const KeyChord& chord) const override;
    void setSwallowable(std::vector<KeyChord> chords) override;
    void setShortcuts(std::vector<KeyChord> chords) override;
    // Nothing to do: the focused app never saw the modifier go down.
    void tapNeutralKey() override {}
    bool isKeyDown(std::int64_t key) const override;
    std::uint64_t currentFlags() const override;

    // The desktop has opened the session that holds the shortcuts.
    bool hasSession() const { return !session_.isEmpty(); }

    // The portal's name of a chord ("ALT+space", "Alt_L"), and the id it is registered under; empty for a chord
    // that the portal cannot name.
    static QString triggerOf(const KeyChord& chord);
    static QString idOf(const KeyChord& chord, const QString& loneSuffix);

private Q_SLOTS:
    void activated(const QDBusMessage& signal);
    void deactivated(const QDBusMessage& signal);
    void shortcutsChanged(const QDBusMessage& signal);

private:
    struct Hold
    {
        Clock::TimePoint pressed;
        Clock::TimePoint last; // the press or its latest repeat
        int repeats = 0;
        KeyRepeat repeat;
    };

    void connectBus();
    std::optional<KeyChord> ourChord(const QDBusMessage& signal, QString& id) const;
    void openSession();
    void registerApp(int attempt);
    void closeSession();
    void sessionOpened(uint response, const QVariantMap& results);
    void listed(const QVariantMap& results);
    void bind();
    QString notTakenReason() const;
    void bindAnswered(uint response, const QVariantMap& results);
    void noteBound(const QVariant& shortcuts);
    void forgetEarlierShortcuts();
    void fail(const QString& reason);
    void portalLeft();
    void portalReturned();
    void closeStaleSession();
    void wakePortal();
    void press(const QString& id, const KeyChord& chord);
    void release(const KeyChord& chord);
    void letGo(const QString& id);
    void watchRelease();
    void checkRelease();
    std::optional<Clock::TimePoint> releaseDeadline(const Hold& hold, const KeyChord& chord) const;
    void deliver(KeyEvent::Type type, std::int64_t key, bool isRepeat = false);
    QVariant shortcutList() const;
    std::vector<KeyChord> wanted() const;

    QDBusConnection bus_;
    Options options_;
    Handler handler_;
    std::vector<KeyChord> swallowable_;
    std::vector<KeyChord> shortcuts_;
    std::map<QString, KeyChord> registered_; // by id
    QString loneSuffix_; // the login session's
    QString session_; // the session's object path, once open
    bool started_ = false;
    bool healthy_ = false;
    QString reason_;
    QString waiting_;
    // Whether the desktop registers the shortcuts of CreateSession's options (Plasma 5.27), or binds them.
    bool takesSessionShortcuts_ = false;
    // Whether the desktop may say nothing when a held chord goes up (GNOME, when a modifier goes up first); KDE Plasma
    // says it every time.
    bool releasesMayGoUntold_ = false;
    bool appRegistered_ = false;
    bool bindAsked_ = false;
    std::set<QString> bound_; // the ids that the desktop lists with a trigger
    bool portalAway_ = false;
    QString staleSession_; // the session that the portal had opened when it went away
    int wakeAttempts_ = 0;
    std::optional<Clock::TimerId> wakeTimer_;
    QDBusServiceWatcher* portalWatcher_ = nullptr;
    std::set<QString> active_; // the ids held down
    std::map<QString, Hold> holds_;
    std::optional<Clock::TimerId> releaseTimer_;
    bool releaseCheckPending_ = false;
    std::uint64_t flags_ = 0;
    std::set<std::int64_t> keysDown_;
};

} // namespace zindle
