/*
 * Builds a decision from a service's JSON object, key by key, and gives up with an exception at
 * the first key that does not fit, so a caller never receives a half-filled decision.
 */
#include "Cleanup/Cloud/CloudDictationDecision.h"

#include "Support/Json/Json.h"

using namespace Qt::StringLiterals;

namespace zindle {

CloudDictationDecision CloudDictationDecision::fromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    CloudDictationDecision decision;
    const std::optional<Action> action = fromRawValue<Action>(reader.string("action"_L1));
    if (!action)
        throw JsonFailure(u"\"action\" names no known action"_s);
    decision.action = *action;
    // fromString gives a null UUID for malformed text, so the all-zero UUID is refused along with
    // it.
    const QUuid version = QUuid::fromString(reader.string("state_version"_L1));
    if (version.isNull())
        throw JsonFailure(u"\"state_version\" is not a UUID"_s);
    decision.stateVersion = version;
    decision.schemaVersion = reader.integer("schema_version"_L1);
    decision.model = reader.string("model"_L1);
    decision.latencyMilliseconds = reader.integer("latency_ms"_L1);
    // A missing key reads as undefined and an explicit null as null; both leave the evidence
    // empty. Once present, the object needs all five of its values.
    const QJsonValue evidenceValue = object.value("evidence"_L1);
    if (!evidenceValue.isUndefined() && !evidenceValue.isNull()) {
        const JsonReader evidence(reader.object("evidence"_L1));
        decision.evidence = Evidence{evidence.string("intensity"_L1), evidence.number("selected_probability"_L1),
            evidence.number("rewrite_clear"_L1), evidence.number("ambiguity"_L1),
            evidence.number("light_preserves_meaning"_L1)};
    }
    return decision;
}

} // namespace zindle
