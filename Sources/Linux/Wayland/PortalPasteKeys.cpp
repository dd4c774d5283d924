#include "Linux/Wayland/PortalPasteKeys.h"

#include "Linux/Wayland/RemoteDesktopSession.h"
#include "Linux/Wayland/WaylandKeymap.h"

namespace zindle {
namespace {

// The kernel's key codes, which the portal takes; the modifiers stand where they do in every layout.
namespace Evdev {
constexpr int leftAlt = 56;
constexpr int rightAlt = 100;
constexpr int leftControl = 29;
constexpr int leftShift = 42;
} // namespace Evdev

constexpr quint32 letterVSymbol = 0x76;
// Long after a paste's clipboard was given back, and short enough that the desktop's sign that an app may type goes
// soon after the dictation; a dictation after it opens the session again in tens of milliseconds, with its token.
constexpr Clock::Duration idleBeforeClose = std::chrono::seconds(5);

} // namespace

PortalPasteKeys::PortalPasteKeys(std::shared_ptr<RemoteDesktopSession> session, std::unique_ptr<WaylandKeymap> keymap,
    HeldFlags heldFlags, ActivePid activePid, bool staysOpen)
    : session_(std::move(session)),
      keymap_(std::move(keymap)),
      heldFlags_(std::move(heldFlags)),
      activePid_(std::move(activePid)),
      staysOpen_(staysOpen)
{}

PortalPasteKeys::~PortalPasteKeys()
{
    if (closeTimer_)
        Clock::current().cancel(*closeTimer_);
}

Task<void> PortalPasteKeys::prepare()
{
    if (closeTimer_)
        Clock::current().cancel(*std::exchange(closeTimer_, std::nullopt));
    // Whatever comes of the paste, the session closes again.
    if (co_await session_->ready() == RemoteDesktopSession::State::started)
        closeWhenIdle();
}

void PortalPasteKeys::closeWhenIdle()
{
    if (staysOpen_)
        return;
    if (closeTimer_)
        Clock::current().cancel(*closeTimer_);
    closeTimer_ = Clock::current().schedule(idleBeforeClose, [this] {
        closeTimer_.reset();
        session_->close();
    });
}

std::uint64_t PortalPasteKeys::modifierFlags() const
{
    return heldFlags_ ? heldFlags_() : 0;
}

QString PortalPasteKeys::refusal() const
{
    if (session_->state() == RemoteDesktopSession::State::refused)
        return QStringLiteral("The desktop didn't allow Zindle to type the paste keys.");
    return {};
}

bool PortalPasteKeys::sendPaste(const PasteTarget& target)
{
    RemoteDesktopSession& keys = *session_;
    if (keys.state() != RemoteDesktopSession::State::started)
        return false;
    closeWhenIdle();
    if (activePid_() != target.pid)
        return false;
    // Some desktops turn a symbol into the key that a US layout gives it (KDE Plasma 5.27): the key comes from the
    // active layout wherever it is known.
    const std::optional<int> v = keymap_ ? keymap_->keyFor(letterVSymbol) : std::nullopt;
    const auto sendV = [&](bool down) { return v ? keys.sendKeycode(*v, down) : keys.sendKeysym(letterVSymbol, down); };
    // A user who dictated with Alt may still hold it.
    bool sent = keys.sendKeycode(Evdev::leftAlt, false) && keys.sendKeycode(Evdev::rightAlt, false) &&
        keys.sendKeycode(Evdev::leftControl, true);
    if (sent && target.terminal)
        sent = keys.sendKeycode(Evdev::leftShift, true);
    sent = sent && sendV(true);
    // Every key that went down comes up again, whatever failed.
    sendV(false);
    if (target.terminal)
        keys.sendKeycode(Evdev::leftShift, false);
    keys.sendKeycode(Evdev::leftControl, false);
    return sent;
}

} // namespace zindle
