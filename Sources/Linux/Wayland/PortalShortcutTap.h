#pragma once
// The keyboard tap on Wayland, where no app may read the keyboard: the desktop's GlobalShortcuts portal reports
// when one of our shortcuts goes down and up, and the tap turns that into the key events a keyboard would have
// given (the modifiers, then the key; on release the key, then the modifiers), so the gestures above it decide as
// they do anywhere. The portal keeps the keys of a shortcut from the focused app, so every chord is swallowed;
// a modifier alone reaches the app on its release.
//
// The shortcuts are registered in CreateSession's options (which is where KDE Plasma reads them) under one fixed
// session token, so that each start names the same component and keeps its keys; a desktop that registers
// nothing from the options is asked through BindShortcuts. A held chord repeats its activation, which reads as a
// key's repeat. A modifier held alone is registered under an id of the login session: a desktop may store its
// binding in a form that it cannot read back at the next login, while within one login the id that holds the key
// must stay the same. A shortcut that the session no longer registers, of an earlier set or an earlier login, is
// let go of where the desktop would keep it. Main thread.

#include "Platform/KeyboardTap.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <map>
#include <optional>
#include <set>

namespace zindle {

class PortalShortcutTap final : public KeyboardTap
{
    Q_OBJECT
public:
    explicit PortalShortcutTap(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalShortcutTap() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isHealthy() const override;
    QString unavailableReason() const override;
    void setSwallowable(std::vector<KeyChord> chords) override;
    void setShortcuts(std::vector<KeyChord> chords) override;
    // Nothing to do: the focused app never saw the modifier go down.
    void tapNeutralKey() override {}
    bool isKeyDown(std::int64_t key) const override;
    std::uint64_t currentFlags() const override;

    // The desktop has opened the session that holds the shortcuts.
    bool hasSession() const { return !session_.isEmpty(); }

    // The portal's name of a chord ("ALT+SPACE", "Alt_L"), and the id it is registered under; empty for a chord
    // that the portal cannot name.
    static QString triggerOf(const KeyChord& chord);
    static QString idOf(const KeyChord& chord, const QString& loneSuffix);

private Q_SLOTS:
    void activated(const QDBusMessage& signal);
    void deactivated(const QDBusMessage& signal);

private:
    std::optional<KeyChord> ourChord(const QDBusMessage& signal, QString& id) const;
    void openSession();
    void closeSession();
    void sessionOpened(uint response, const QVariantMap& results);
    void bindIfMissing(const QVariantMap& listed);
    void forgetEarlierShortcuts();
    void fail(const QString& reason);
    void press(const KeyChord& chord);
    void release(const KeyChord& chord);
    void deliver(KeyEvent::Type type, std::int64_t key, bool isRepeat = false);
    QVariant shortcutList() const;
    std::vector<KeyChord> wanted() const;

    QDBusConnection bus_;
    Handler handler_;
    std::vector<KeyChord> swallowable_;
    std::vector<KeyChord> shortcuts_;
    std::map<QString, KeyChord> registered_; // by id
    QString loneSuffix_; // the login session's
    QString session_; // the session's object path, once open
    bool started_ = false;
    bool healthy_ = false;
    QString reason_;
    std::set<QString> active_; // the ids held down
    std::uint64_t flags_ = 0;
    std::set<std::int64_t> keysDown_;
};

} // namespace zindle
