#pragma once
// Carries out one spoken app-control goal against the frontmost app: observe, ask the planner for one step, check
// that the app, the window and the target are still the ones the planner saw, ask the user before a step that
// sends, deletes or buys, execute, and wait until the driver sees the effect, until the planner says the goal is
// reached or a limit, a refusal or an error ends the run. Nothing outlives a run. Main thread; the waits between
// verifications are awaited on the current clock, so the loop keeps turning.

#include "Commands/AppControl/AppCommandModel.h"

namespace zindle {

class AppCommandAutomation
{
public:
    static constexpr qsizetype longestGoal = 2000; // characters
    static constexpr int verificationAttempts = 9;
    static constexpr auto verificationPause = std::chrono::milliseconds(80);

    // Without a confirmation handler no step with a consequence may run.
    AppCommandAutomation(AppCommandAXDriver& driver, AppCommandAutomationConfiguration configuration,
        AppCommandConfirmationHandler confirmationHandler = {});

    // Throws AppCommandAutomationError, or what the driver threw after the first checks.
    Task<AppCommandRunResult> run(QString goal, AppCommandPlanner planner);

    // What a step would do that cannot be undone, from the whole words of the control.
    static std::optional<AppCommandConsequence> consequence(const AppCommandControl& control);

private:
    Task<AppCommandAXObservation> observeMapped();
    Task<void> confirmIfNeeded(AppCommandStep step, QString goal, AppAccessibilitySnapshot snapshot);
    void validate(const AppCommandStep& step, const AppAccessibilitySnapshot& expected,
        const AppAccessibilitySnapshot& current) const;

    AppCommandAXDriver& driver_;
    AppCommandAutomationConfiguration configuration_;
    AppCommandConfirmationHandler confirmationHandler_;
};

} // namespace zindle
