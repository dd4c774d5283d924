#pragma once
// The result of a deadline-bounded cloud cleanup, and the types of a gating decision that could choose what to do
// with it. Every result this app builds comes from a direct cleanup: action rewrite, no decision times, no evidence.
// Values; any thread.

#include "Core/RawValue.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace zindle {

struct CloudDictationDecision
{
    enum class Action { light, raw, rewrite, local };

    struct Evidence
    {
        QString intensity;
        double selectedProbability = 0;
        double rewriteClear = 0;
        double ambiguity = 0;
        double lightPreservesMeaning = 0;
        bool operator==(const Evidence&) const = default;
    };

    Action action = Action::rewrite;
    QUuid stateVersion;
    qint64 schemaVersion = 0;
    QString model;
    qint64 latencyMilliseconds = 0;
    std::optional<Evidence> evidence;

    // Throws JsonFailure for a missing or mistyped key, or an unknown action; "evidence" may be missing or null.
    static CloudDictationDecision fromJson(const QJsonObject& object);
};

template <>
struct RawValues<CloudDictationDecision::Action>
{
    static constexpr std::array cases{
        std::pair{CloudDictationDecision::Action::light, u"light"},
        std::pair{CloudDictationDecision::Action::raw, u"raw"},
        std::pair{CloudDictationDecision::Action::rewrite, u"rewrite"},
        std::pair{CloudDictationDecision::Action::local, u"local"},
    };
};

struct GatedCleanupResult
{
    QString text;
    CloudDictationDecision::Action action = CloudDictationDecision::Action::rewrite;
    qint64 decisionMilliseconds = 0;
    std::optional<CloudDictationDecision::Evidence> evidence;
    qint64 decisionRoundTripMilliseconds = 0;
    bool operator==(const GatedCleanupResult&) const = default;

    // A direct cleanup's text, which no decision model judged.
    static GatedCleanupResult direct(QString text) { return {std::move(text)}; }
};

} // namespace zindle
