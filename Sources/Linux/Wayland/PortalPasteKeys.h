#pragma once
// The paste shortcut on Wayland, typed through the desktop's RemoteDesktop portal (a keyboard-only session, started
// once when the keys are first built): Ctrl+V, or Ctrl+Shift+V for a terminal, into whichever app has the focus.
// An Alt release goes first: a user who dictated with Alt may still hold it, and the desktop would otherwise read
// Ctrl+Alt+V. The keys go only while the target's process is in front. The held modifiers are those the shortcut
// portal last reported, the only ones an app can know on Wayland. Main thread.

#include "Platform/PasteKeys.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace zindle {

class PortalPasteKeys final : public QObject, public PasteKeys
{
    Q_OBJECT
public:
    using HeldFlags = std::function<std::uint64_t()>;
    using ActivePid = std::function<qint64()>;

    PortalPasteKeys(HeldFlags heldFlags, ActivePid activePid, QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalPasteKeys() override;

    std::uint64_t modifierFlags() const override;
    // False until the desktop has started the session, when it refused one, and when the target is not in front.
    bool sendPaste(const PasteTarget& target) override;

    bool isReady() const { return !session_.isEmpty() && started_; }

private:
    void openSession();
    void selectKeyboard();
    void startSession();
    bool sendKey(int evdevCode, bool down);

    HeldFlags heldFlags_;
    ActivePid activePid_;
    QDBusConnection bus_;
    QString session_;
    bool started_ = false;
};

} // namespace zindle
