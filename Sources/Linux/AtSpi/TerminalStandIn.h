#pragma once
// A terminal that shows no accessibility tree, presented as one: its app, the window that has the focus, and in it
// one screen that takes text only through a paste and tells nothing of what it shows. Insertion then finds a field
// in it like in any other terminal, guards it like one, and pastes into it. The elements are snapshots of the
// window's state when they were made; two of them are the same when they name the same part of the same window.
// Main thread.

#include "Platform/Accessibility.h"
#include "Platform/RunningApps.h"

namespace zindle {

class TerminalStandIn final : public AccessibleElement
{
public:
    enum class Part { application, window, screen };

    // The app's stand-in when `app` is a listed terminal whose paste shortcut takes the clipboard; nothing
    // otherwise. `active` says whether its window has the focus now.
    static ElementRef forApp(const RunningApp& app, bool active);

    TerminalStandIn(Part part, RunningApp app, bool active);

    bool same(const AccessibleElement& other) const override;
    Task<std::optional<qint64>> pid() override;
    Task<std::optional<AccessibleRole>> role() override;
    Task<QString> roleName() override;
    Task<std::optional<QString>> name() override;
    Task<std::optional<AccessibleStates>> states() override;
    Task<ElementRef> parent() override;
    Task<std::vector<ElementRef>> children() override;
    Task<ElementRef> window() override;
    Task<ElementRef> focusedElement() override;
    Task<ElementRef> focusedWindow() override;

private:
    ElementRef make(Part part) const;

    Part part_;
    RunningApp app_;
    bool active_;
};

} // namespace zindle
