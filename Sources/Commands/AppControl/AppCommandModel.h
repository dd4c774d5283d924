#pragma once
// The values of app control, which drives another app step by step through its accessibility tree: the app and its
// usable controls as a snapshot, the observation behind it (with the elements to act on), the steps and plans, the
// results, the confirmation asked before a step that sends, deletes or buys, the driver's and the planner's shapes,
// and the error with the sentences the user sees. Also the matcher that turns a spoken phrase into one control and
// the fingerprint of an observed state. Roles are named as the platform-neutral "AX…" strings that the planners
// match and the cloud planner is sent. Values; any thread. The driver is used from the main thread.

#include "Platform/Accessibility.h"
#include "Platform/KeyTyping.h"
#include "Support/Async/Failure.h"
#include "Support/Async/Task.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace zindle {

struct AppCommandApplication
{
    qint64 pid = 0;
    QString bundleID; // the desktop id, else the WM_CLASS
    QString name;
    bool operator==(const AppCommandApplication&) const = default;
};

struct AppCommandControl
{
    QString id; // the element's path in the observed tree: "ax.root", "ax.0.1"
    QString role; // "AXButton", "AXTextField"…
    std::optional<QString> subrole;
    std::optional<QString> title;
    std::optional<QString> label;
    std::optional<QString> help;
    bool enabled = true;
    bool visible = true;
    bool focused = false;
    bool editable = false;
    bool secure = false;
    bool supportsPress = false;
    bool supportsTextEntry = false;
    bool supportsScroll = false;
    int depth = 0;
    std::optional<QString> stateDescription; // "on", "off", "selected", "value 50.0"…

    // "AXButton | title: Send | help: Send message | pressable", for the cloud planner.
    QString semanticDescription() const;
    // Title, label, help, subrole and role, for matching.
    QString semanticText() const;
    bool operator==(const AppCommandControl&) const = default;
};

struct AppAccessibilitySnapshot
{
    AppCommandApplication application;
    std::vector<AppCommandControl> controls;
    std::optional<QString> focusedControlID;
    QDateTime observedAt;

    const AppCommandControl* control(const QString& id) const;
    const AppCommandControl* focusedControl() const;
    // The one control a spoken phrase names; throws AppCommandAutomationError (noSemanticMatch, ambiguousTarget).
    const AppCommandControl& selectControl(const QString& query) const;
    bool operator==(const AppAccessibilitySnapshot&) const = default;
};

struct AppCommandAXObservation
{
    AppAccessibilitySnapshot snapshot;
    ElementRef appElement;
    ElementRef windowElement; // null without a focused window
    std::map<QString, ElementRef> nativeControls;
    std::map<QString, QString> valueFingerprints; // the values' fingerprints, never their text
    QString stateFingerprint;
    std::optional<QString> documentFingerprint;

    static QString stateFingerprintOf(
        const AppAccessibilitySnapshot& snapshot, const std::optional<QString>& documentFingerprint);
};

// The UTF-8 byte count, ":", and a 64-bit FNV-style hash of the bytes in lower-case hexadecimal.
QString valueFingerprint(const QString& text);

enum class AppCommandScrollDirection { up, down, left, right };
QString directionName(AppCommandScrollDirection direction);
QString chordName(AppCommandKeyChord chord);

struct AppCommandStep
{
    struct Click
    {
        QString controlID;
        bool operator==(const Click&) const = default;
    };
    struct Press
    {
        QString controlID;
        bool operator==(const Press&) const = default;
    };
    struct EnterText
    {
        QString controlID;
        QString text;
        bool operator==(const EnterText&) const = default;
    };
    struct Scroll
    {
        QString controlID;
        AppCommandScrollDirection direction;
        int pages = 1;
        bool operator==(const Scroll&) const = default;
    };
    struct KeyNavigation
    {
        std::optional<QString> fromControlID;
        AppCommandKeyChord chord;
        bool operator==(const KeyNavigation&) const = default;
    };

    std::variant<Click, Press, EnterText, Scroll, KeyNavigation> value;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }
    // The control of a click, press, text entry or scroll; nothing for keys.
    std::optional<QString> targetID() const;
    bool operator==(const AppCommandStep&) const = default;
};

// A planner's answer: a step, or nothing more to do.
struct AppCommandPlan
{
    std::optional<AppCommandStep> step; // absent: complete

    static AppCommandPlan complete() { return {}; }
    static AppCommandPlan next(AppCommandStep step) { return {std::move(step)}; }
    bool isComplete() const { return !step; }
    bool operator==(const AppCommandPlan&) const = default;
};

enum class AppCommandConsequence { send, deletion, purchase }; // `delete` is a C++ keyword
QString consequenceName(AppCommandConsequence consequence); // "send", "delete", "purchase"

struct AppCommandStepResult
{
    int index = 0;
    AppCommandStep step;
    QString summary;
    bool verified = false;
    bool operator==(const AppCommandStepResult&) const = default;
};

struct AppCommandRunResult
{
    AppCommandApplication application;
    std::vector<AppCommandStepResult> steps;
    AppAccessibilitySnapshot finalSnapshot;
};

struct AppCommandPlannerInput
{
    QString goal;
    AppAccessibilitySnapshot snapshot;
    std::optional<AppCommandStepResult> previousStep;
    std::vector<AppCommandStepResult> history;
    int stepIndex = 0;
};

struct AppCommandConfirmationRequest
{
    AppCommandApplication application;
    AppCommandControl control;
    AppCommandConsequence consequence;
    QString goal;
    bool operator==(const AppCommandConfirmationRequest&) const = default;
};

struct AppCommandAutomationConfiguration
{
    int maxSteps = 12;
    int maxControls = 128;
    int maxDepth = 12;
    int maxTextLength = 20000;
};

// What executing one step did, for its verification.
struct AppCommandAXExecution
{
    QString summary;
    bool performed = true;
    std::optional<QString> expectedValueFingerprint; // text entry only
};

class AppCommandAutomationError : public Failure
{
public:
    enum class Case {
        noAXControls,
        appChanged,
        targetNotFound,
        ambiguousTarget,
        noSemanticMatch,
        unsupportedAction,
        confirmationRequired,
        confirmationDenied,
        verificationFailed,
        plannerFailed,
        maxStepsExceeded,
        invalidGoal,
        accessibilityUnavailable,
        noFrontmostApplication,
        staleObservation,
        focusChanged,
        secureInput,
        cancelled,
    };

    static AppCommandAutomationError noAXControls(const QString& appName);
    static AppCommandAutomationError appChanged(AppCommandApplication expected, AppCommandApplication actual);
    static AppCommandAutomationError targetNotFound(const QString& controlID);
    static AppCommandAutomationError ambiguousTarget(const QStringList& controlIDs);
    static AppCommandAutomationError noSemanticMatch(const QString& phrase);
    static AppCommandAutomationError unsupportedAction(const QString& action);
    static AppCommandAutomationError confirmationRequired(AppCommandConsequence consequence);
    static AppCommandAutomationError confirmationDenied(AppCommandConsequence consequence);
    static AppCommandAutomationError verificationFailed(const QString& summary);
    static AppCommandAutomationError plannerFailed(const QString& description);
    static AppCommandAutomationError maxStepsExceeded(int limit);
    static AppCommandAutomationError simple(Case errorCase); // the cases without a payload

    Case errorCase() const { return case_; }
    // The payload as text (an id list joined by ", "), for equality and tests.
    const QString& payload() const { return payload_; }
    bool operator==(const AppCommandAutomationError& other) const
    {
        return case_ == other.case_ && payload_ == other.payload_;
    }

private:
    AppCommandAutomationError(Case errorCase, QString payload, QString sentence)
        : Failure(std::move(sentence)), case_(errorCase), payload_(std::move(payload))
    {}
    Case case_;
    QString payload_;
};

// Observes the frontmost app, carries out one step and tells whether its effect shows. Main thread; each call
// awaits the accessibility service and never blocks the loop.
class AppCommandAXDriver
{
public:
    virtual ~AppCommandAXDriver() = default;
    virtual Task<AppCommandAXObservation> observe() = 0;
    virtual Task<AppCommandAXExecution> execute(AppCommandStep step, AppCommandAXObservation observation) = 0;
    virtual Task<bool> verify(AppCommandStep step, AppCommandAXObservation before, AppCommandAXObservation after,
        AppCommandAXExecution execution) = 0;
};

using AppCommandPlanner = std::function<Task<AppCommandPlan>(AppCommandPlannerInput)>;
using AppCommandConfirmationHandler = std::function<Task<bool>(AppCommandConfirmationRequest)>;

} // namespace zindle
