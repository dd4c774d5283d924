#pragma once
// The client of the backend's command assistant, Qarv. It sends a closed list of candidates ("commands/resolve")
// or a planning request with named slots ("commands/plan") through the product backend, races each exchange against
// its deadline, hands every body that arrives in time to the command's usage record, and reads the answers
// strictly. The assistant only ever answers with ids and numbers; what runs is decided here. Any thread of a task;
// the live transport reaches the backend client on the main thread.

#include "Commands/Device/DeviceAction.h"
#include "Support/Async/Failure.h"
#include "Support/Async/Task.h"

#include <QJsonObject>

#include <functional>
#include <map>
#include <optional>

namespace zindle {

class VeraZoduCommandError : public Failure
{
public:
    enum class Case {
        lowConfidence,
        invalidTranscript,
        invalidTimeout,
        invalidConfidenceThreshold,
        timeout,
        noMatch,
        invalidResponse,
        malformedResponse,
        invalidPlanInput,
        invalidPlanResponse,
    };

    explicit VeraZoduCommandError(Case errorCase, double confidence = 0);
    Case errorCase() const { return case_; }
    double confidence() const { return confidence_; } // of lowConfidence
    bool operator==(const VeraZoduCommandError& other) const
    {
        return case_ == other.case_ && (case_ != Case::lowConfidence || confidence_ == other.confidence_);
    }

private:
    Case case_;
    double confidence_;
};

struct VeraZoduCommandCandidate
{
    QString id; // ^[a-z][a-z0-9_]{0,63}$
    QString description;
    std::optional<DeviceAction> action; // only "none" has none
    bool operator==(const VeraZoduCommandCandidate&) const = default;
};

struct VeraZoduCommandResponse
{
    QString choice;
    double confidence = 0;
    std::map<QString, double> probabilities;
    bool operator==(const VeraZoduCommandResponse&) const = default;
};

enum class VeraZoduPlanKind { fileWorkflow, uiStep };

struct VeraZoduPlanCandidate
{
    QString id;
    QString description;
};

struct VeraZoduPlanAnswer
{
    struct Choice
    {
        QString choice;
        double confidence = 0;
        std::map<QString, double> probabilities;
    };
    std::variant<Choice, double> value; // a choice, or a bare probability

    const Choice* choice() const { return std::get_if<Choice>(&value); }
    const double* probability() const { return std::get_if<double>(&value); }
    bool isConfident(double minimum) const;
};

struct VeraZoduPlanResponse
{
    std::optional<QString> requestID;
    QString kind;
    std::map<QString, VeraZoduPlanAnswer> answers;
    std::optional<QString> model;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> latencyMilliseconds;
};

struct VeraZoduCommandClient
{
    // Sends a JSON body to a command function's path ("commands/resolve") and gives back the response's body.
    using Call = std::function<Task<QByteArray>(QString path, QJsonObject body)>;

    double timeout = 8; // seconds, within (0, 60]
    Call call;

    Task<VeraZoduCommandResponse> resolve(QString transcript, std::vector<VeraZoduCommandCandidate> candidates) const;
    Task<VeraZoduPlanResponse> plan(VeraZoduPlanKind kind, QString transcript, std::optional<QString> accessibilityText,
        std::vector<VeraZoduPlanCandidate> targetCandidates, std::vector<VeraZoduPlanCandidate> actionCandidates) const;

    static VeraZoduCommandResponse decodeResponse(const QByteArray& body);
    static VeraZoduPlanResponse decodePlanResponse(const QByteArray& body);

private:
    Task<QByteArray> dataWithTimeout(QString path, QJsonObject body) const;
};

// Whether `id` has the form of a candidate id.
bool isCandidateID(const QString& id);

} // namespace zindle
