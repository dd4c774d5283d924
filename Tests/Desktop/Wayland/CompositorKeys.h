#pragma once
// The session under test and its keyboard: which desktop it is, and keys pressed inside it as a keyboard would
// press them, with the kernel's key codes. On KWin they go through its fake input; on GNOME, through the pipe that
// the session script reads and types from on the compositor's own remote desktop session. Main thread.

#include "Platform/Accessibility.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <memory>

namespace zindle {
class AtSpiAccessibility;
class PortalShortcutTap;
} // namespace zindle

namespace zindle::testing {

class InjectedKeys;

enum class SessionDesktop { plasma5, plasma6, gnome };
SessionDesktop sessionDesktop();
const char* sessionName();

// Presses keys inside the compositor, as the session's own keyboard would, whichever desktop it is.
class CompositorKeys
{
public:
    CompositorKeys();
    ~CompositorKeys();
    CompositorKeys(const CompositorKeys&) = delete;
    CompositorKeys& operator=(const CompositorKeys&) = delete;

    // Empty when the keys can be pressed.
    QString failure() const { return failure_; }

    void down(int key);
    void up(int key);

private:
    std::unique_ptr<InjectedKeys> injected_;
    QFile pipe_;
    QString failure_;
};

// Waits until the desktop has bound the tap's shortcuts, answering the desktop's own window that asks the user for
// them as a user would, if one shows ("Add" on GNOME); whether they were bound in time.
bool awaitBound(const PortalShortcutTap& tap, AtSpiAccessibility& accessibility, std::chrono::milliseconds patience);

// Presses "Add" in GNOME's window that asks for an app's shortcuts, once it shows; whether it did in time.
bool answerShortcutRequest(AtSpiAccessibility& accessibility, std::chrono::milliseconds patience);

// Installs Zindle's desktop entry in the session's home, as a package installs it for the system: GNOME binds
// shortcuts only for an app that it can find so.
void installDesktopEntry();

} // namespace zindle::testing
