#pragma once
// The paste shortcut on Wayland, typed through the desktop's RemoteDesktop portal: Ctrl+V, or Ctrl+Shift+V for a
// terminal, into whichever app has the focus. The V is the key that gives V in the active layout (under Dvorak, the
// key that a US layout calls period), from the keymap the compositor hands out; without one, the V goes as the
// symbol, for the desktop to find its key. An Alt release goes first: a
// user who dictated with Alt may still hold it, and the desktop would otherwise read Ctrl+Alt+V. The keys go only
// while the target's process is in front. The held modifiers are those the shortcut portal last reported, the only
// ones an app can know on Wayland. The remote desktop session opens at the first paste, so that the desktop asks then,
// and closes a few seconds after the last one, so that the desktop's sign that an app may type shows only while it
// does; where the clipboard goes through the session too, it stays open for the clipboard. Main thread.

#include "Platform/PasteKeys.h"
#include "Support/Async/Clock.h"

#include <QString>

#include <functional>
#include <memory>

namespace zindle {

class RemoteDesktopSession;
class WaylandKeymap;

class PortalPasteKeys final : public PasteKeys
{
public:
    using HeldFlags = std::function<std::uint64_t()>;
    using ActivePid = std::function<qint64()>;

    // `keymap` may be null; `staysOpen` where the clipboard goes through the session too.
    PortalPasteKeys(std::shared_ptr<RemoteDesktopSession> session, std::unique_ptr<WaylandKeymap> keymap,
        HeldFlags heldFlags, ActivePid activePid, bool staysOpen = false);
    ~PortalPasteKeys() override;

    std::uint64_t modifierFlags() const override;
    Task<void> prepare() override;
    // False until the desktop has started the session, when it refused one, and when the target is not in front.
    bool sendPaste(const PasteTarget& target) override;
    QString refusal() const override;

private:
    void closeWhenIdle();

    std::shared_ptr<RemoteDesktopSession> session_;
    std::unique_ptr<WaylandKeymap> keymap_;
    HeldFlags heldFlags_;
    ActivePid activePid_;
    bool staysOpen_;
    std::optional<Clock::TimerId> closeTimer_;
};

} // namespace zindle
