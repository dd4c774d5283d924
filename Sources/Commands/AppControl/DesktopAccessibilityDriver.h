#pragma once
// App control's driver over the desktop's accessibility service. observe() walks the frontmost app's tree
// breadth-first from its focused window, skipping what is not showing and passing through unnamed filler
// containers, and turns the usable elements into controls named with the "AX…" roles that the planners match,
// identified by their position paths. execute() presses, fills and keys; verify() tells from two observations
// whether the step's effect shows. Main thread; every call into the apps is awaited, never blocking the loop.

#include "Commands/AppControl/AppCommandModel.h"

#include <set>

namespace zindle {

class Accessibility;
class RunningApps;
struct RunningApp;

class DesktopAccessibilityDriver final : public AppCommandAXDriver
{
public:
    DesktopAccessibilityDriver(Accessibility& accessibility, RunningApps& apps, KeyTyping* keys, int maxControls = 128,
        int maxDepth = 12, int maxNodes = 512);

    Task<AppCommandAXObservation> observe() override;
    Task<AppCommandAXExecution> execute(AppCommandStep step, AppCommandAXObservation observation) override;
    Task<bool> verify(AppCommandStep step, AppCommandAXObservation before, AppCommandAXObservation after,
        AppCommandAXExecution execution) override;

    // The toolkit's role name ("push button") as the "AX…" role, which for some roles depends on the states;
    // "AXUnknown" for the rest.
    static QString axRole(const QString& roleName, AccessibleStates states);
    // A slider's state: "value " and its value in the shortest form that reads back the same, always with a
    // fractional part ("value 50.0", "value 0.25").
    static QString sliderState(double value);
    // Apps that build their tree only when asked (Chromium and Electron builds).
    static bool buildsTreeOnDemand(const QString& bundleID);
    // Browsers, whose fields are filled by typing, never by replacing their selection.
    static bool typesKeysOnly(const QString& bundleID);
    // A browser's address bar, as its title, label or help call it.
    static bool isBrowserAddressBar(const AppCommandControl& control);

    static constexpr qsizetype typedChunk = 64;

private:
    Task<AppCommandAXExecution> press(const AppCommandStep& step, const AppCommandAXObservation& observation);
    Task<AppCommandAXExecution> enterText(AppCommandStep::EnterText step, AppCommandAXObservation observation);
    Task<AppCommandAXExecution> keyNavigation(AppCommandStep::KeyNavigation step, AppCommandAXObservation observation);
    Task<AppCommandAXExecution> scroll(AppCommandStep::Scroll step, const AppCommandAXObservation& observation);
    // The frontmost app, when the accessibility service can reach it; else the error that says why not.
    RunningApp frontmostForObservation() const;
    // Asks an app that builds its tree on demand to build it, once for each process, and gives it time to.
    Task<void> wakeTree(qint64 pid, QString bundleID);
    // Turns the usable elements under the observed window into the snapshot's controls.
    Task<void> walk(AppCommandAXObservation& observation) const;
    void checkFront(const AppCommandAXObservation& observation) const;
    // The observed app is in front and `expected` has its focus; else focusChanged.
    Task<void> ensureForegroundAndFocus(const AppCommandAXObservation& observation, const ElementRef& expected) const;
    Task<void> selectAddressBar(const AppCommandAXObservation& observation, const ElementRef& field);
    Task<void> sendLiteral(QString text, const AppCommandAXObservation& observation, const ElementRef& field);

    Accessibility& accessibility_;
    RunningApps& apps_;
    KeyTyping* keys_;
    int maxControls_;
    int maxDepth_;
    int maxNodes_;
    std::set<qint64> wokenPIDs_; // apps asked to build their tree during this task
};

} // namespace zindle
