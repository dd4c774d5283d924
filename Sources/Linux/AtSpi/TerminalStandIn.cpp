/*
 * Presents one RunningApp value and a focus flag as a three-level tree: application, window,
 * screen. forApp gives out the root or a null reference, and from there parent, children, window
 * and the focus queries reach the other levels through make, which creates a new element with the
 * same app and flag. No element stores a link to another, so elements must be compared with same,
 * not by pointer.
 */
#include "Linux/AtSpi/TerminalStandIn.h"

#include "Core/AppCatalog.h"

namespace zindle {
namespace {

// These paste only the primary selection from the keyboard, and turn Ctrl+Shift+V into a control character: they
// give no target, and their dictation is copied.
bool pastesOnlyThePrimarySelection(const QString& bundleID)
{
    static const QString terminals[] = {
        QStringLiteral("debian-xterm.desktop"),
        QStringLiteral("debian-uxterm.desktop"),
        QStringLiteral("xterm.desktop"),
        QStringLiteral("rxvt-unicode.desktop"),
    };
    // The whole ID must match, case included, so an entry needs its ".desktop" suffix.
    return std::find(std::begin(terminals), std::end(terminals), bundleID) != std::end(terminals);
}

} // namespace

ElementRef TerminalStandIn::forApp(const RunningApp& app, bool active)
{
    // The window number is what same uses to tell windows apart, so an app with window 0 gets no
    // tree.
    if (app.window == 0 || !AppCatalog::is(app.bundleID, AppKind::terminal) ||
        pastesOnlyThePrimarySelection(app.bundleID))
        return nullptr;
    return std::make_shared<TerminalStandIn>(Part::application, app, active);
}

TerminalStandIn::TerminalStandIn(Part part, RunningApp app, bool active)
    : part_(part), app_(std::move(app)), active_(active)
{}

ElementRef TerminalStandIn::make(Part part) const
{
    return std::make_shared<TerminalStandIn>(part, app_, active_);
}

bool TerminalStandIn::same(const AccessibleElement& other) const
{
    const auto* standIn = dynamic_cast<const TerminalStandIn*>(&other);
    // The application part ignores the window: for one pid with windows 1 and 2, the roots are the
    // same but the screens differ. active_ is not compared, so an element still matches one made
    // after the focus moved.
    return standIn && standIn->part_ == part_ && standIn->app_.pid == app_.pid &&
        (part_ == Part::application || standIn->app_.window == app_.window);
}

Task<std::optional<qint64>> TerminalStandIn::pid()
{
    co_return app_.pid;
}

Task<std::optional<AccessibleRole>> TerminalStandIn::role()
{
    switch (part_) {
    case Part::application:
        co_return AccessibleRole::application;
    case Part::window:
        co_return AccessibleRole::window;
    case Part::screen:
        co_return AccessibleRole::terminal;
    }
    co_return std::nullopt;
}

Task<QString> TerminalStandIn::roleName()
{
    switch (part_) {
    case Part::application:
        co_return QStringLiteral("application");
    case Part::window:
        co_return QStringLiteral("frame");
    case Part::screen:
        co_return QStringLiteral("terminal");
    }
    co_return QString();
}

Task<std::optional<QString>> TerminalStandIn::name()
{
    co_return app_.name;
}

Task<std::optional<AccessibleStates>> TerminalStandIn::states()
{
    AccessibleStates states = AccessibleState::enabled;
    if (part_ != Part::application)
        states |= AccessibleState::showing;
    if (active_ && part_ == Part::window)
        states |= AccessibleState::active;
    // An active screen ends with enabled, showing, focusable, multiLine and focused; an inactive
    // one lacks only focused.
    if (part_ == Part::screen) {
        states |= AccessibleState::focusable | AccessibleState::multiLine;
        if (active_)
            states |= AccessibleState::focused;
    }
    co_return states;
}

Task<ElementRef> TerminalStandIn::parent()
{
    switch (part_) {
    case Part::application:
        co_return nullptr;
    case Part::window:
        co_return make(Part::application);
    case Part::screen:
        co_return make(Part::window);
    }
    co_return nullptr;
}

Task<std::vector<ElementRef>> TerminalStandIn::children()
{
    switch (part_) {
    case Part::application:
        co_return std::vector<ElementRef>{make(Part::window)};
    case Part::window:
        co_return std::vector<ElementRef>{make(Part::screen)};
    case Part::screen:
        co_return std::vector<ElementRef>{};
    }
    co_return std::vector<ElementRef>{};
}

Task<ElementRef> TerminalStandIn::window()
{
    // A window answers with a new element equal to itself, not null.
    co_return part_ == Part::application ? nullptr : make(Part::window);
}

Task<ElementRef> TerminalStandIn::focusedElement()
{
    // The search looks below the element, so a focused screen itself gives null.
    co_return active_&& part_ != Part::screen ? make(Part::screen) : nullptr;
}

Task<ElementRef> TerminalStandIn::focusedWindow()
{
    co_return active_&& part_ == Part::application ? make(Part::window) : nullptr;
}

} // namespace zindle
