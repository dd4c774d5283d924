#pragma once
// The two planners on the assistant's slot-filling call. The file planner turns a spoken file request into one
// FileWorkflowRequest from six confident slots; the app planner offers the snapshot's usable controls and a fixed
// menu of actions under ids that exist only for one request, and rebuilds the chosen step locally, so the cloud can
// only touch a control the snapshot showed as enabled, visible and not secure. Any thread of a task.

#include "Commands/AppControl/AppCommandModel.h"
#include "Commands/Cloud/VeraZoduCommandClient.h"
#include "Commands/Files/FileWorkflowRequest.h"

namespace zindle {

class QarvFileWorkflowPlanningError : public Failure
{
public:
    enum class Case { lowConfidence, unsupportedRequest, invalidResponse };
    explicit QarvFileWorkflowPlanningError(Case errorCase, QString slot = {});
    Case errorCase() const { return case_; }
    const QString& slot() const { return slot_; } // of lowConfidence

private:
    Case case_;
    QString slot_;
};

struct QarvFileWorkflowPlanner
{
    VeraZoduCommandClient client;
    double confidenceThreshold = 0.7;

    Task<FileWorkflowRequest> resolve(QString transcript) const;

    static std::optional<int> count(const QString& value);
    static std::optional<FileWorkflowFileType> fileType(const QString& value);
};

struct QarvAppCommandPlanner
{
    VeraZoduCommandClient client;
    double confidenceThreshold = 0.7;

    Task<AppCommandPlan> plan(AppCommandPlannerInput input) const;

    // What a request carries, in the order sent.
    struct Target
    {
        VeraZoduPlanCandidate candidate;
        AppCommandControl control;
    };
    static std::vector<Target> targetCandidates(const AppCommandPlannerInput& input);
    static std::vector<VeraZoduPlanCandidate> actionCandidates(
        const AppCommandPlannerInput& input, const std::vector<Target>& targets);
    static QString accessibilityText(const AppCommandPlannerInput& input, const std::vector<Target>& targets);
    static QString sanitizedDescription(const QString& text);
    static std::optional<QString> extractLiteral(const QString& goal);
};

} // namespace zindle
