/*
 * Talks to the command assistant in two exchanges, one that picks a single candidate and one that
 * fills named slots for a plan. Both build a JSON body, pass it through the shared deadline and
 * usage step, and only then decode what came back. Decoding turns a JsonFailure into the error
 * case of its exchange, so callers see a VeraZoduCommandError for a body of the wrong shape. The
 * client holds no state between calls. Whether a choice was among the offered candidates, or is
 * confident enough, is left to the caller.
 */
#include "Commands/Cloud/VeraZoduCommandClient.h"

#include "Commands/Device/CommandModelUsage.h"
#include "Support/Async/Group.h"
#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QJsonArray>

#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

using Error = VeraZoduCommandError;

const QString oneActionHint = u"Try one action at a time, such as ‘Mute sound’ or ‘Open Downloads’."_s;

QString sentenceOf(Error::Case errorCase)
{
    switch (errorCase) {
    case Error::Case::lowConfidence:
        return u"That command was not clear enough to run. "_s + oneActionHint;
    case Error::Case::invalidTranscript:
        return u"That command could not be sent for interpretation."_s;
    case Error::Case::invalidTimeout:
        return u"The command interpreter timeout is invalid."_s;
    case Error::Case::invalidConfidenceThreshold:
        return u"The command confidence threshold is invalid."_s;
    case Error::Case::timeout:
        return u"The command interpreter timed out."_s;
    case Error::Case::noMatch:
        return u"I’m not sure which action you meant. "_s + oneActionHint;
    case Error::Case::invalidResponse:
        return u"The command interpreter returned an invalid response."_s;
    case Error::Case::malformedResponse:
        return u"The command interpreter returned an incomplete response."_s;
    case Error::Case::invalidPlanInput:
        return u"That natural action request could not be sent for interpretation."_s;
    case Error::Case::invalidPlanResponse:
        return u"The natural action interpreter returned an invalid response."_s;
    }
    return {};
}

// The comparisons include both ends, so 0 and 1 pass, while NaN and the infinities fail.
bool inUnitRange(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// A JSON object of numbers; absent or null is empty.
std::map<QString, double> numbersOf(const JsonReader& reader, QLatin1StringView key)
{
    std::map<QString, double> numbers;
    if (!reader.has(key) || reader.object().value(key).isNull())
        return numbers;
    const QJsonObject object = reader.object(key);
    const JsonReader values(object);
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The view passed to number() borrows these bytes, so they need a name that lives until
        // the call returns.
        const QByteArray name = it.key().toUtf8();
        numbers[it.key()] = values.number(QLatin1StringView(name));
    }
    return numbers;
}

// Either kind of candidate goes to the interpreter as its id and description alone.
template <typename Candidate>
QJsonArray candidatesJson(const std::vector<Candidate>& candidates)
{
    QJsonArray array;
    for (const Candidate& candidate : candidates)
        array.append(QJsonObject{{u"id"_s, candidate.id}, {u"description"_s, candidate.description}});
    return array;
}

// Accepts 1 to 24 candidates. The id "none" is refused here, although the resolve exchange uses it
// as a regular candidate. The insert stands last in the condition, and its false result on a
// repeated id is what rejects duplicates, which would make an answer ambiguous.
bool validPlanCandidates(const std::vector<VeraZoduPlanCandidate>& candidates)
{
    if (candidates.empty() || candidates.size() > 24)
        return false;
    std::set<QString> seen;
    for (const VeraZoduPlanCandidate& candidate : candidates) {
        if (!isCandidateID(candidate.id) || candidate.id == "none"_L1 || trimmed(candidate.description).isEmpty() ||
            characterCount(candidate.description) > 300 || candidate.description.contains(QChar(0)) ||
            !seen.insert(candidate.id).second)
            return false;
    }
    return true;
}

} // namespace

VeraZoduCommandError::VeraZoduCommandError(Case errorCase, double confidence)
    : Failure(sentenceOf(errorCase)), case_(errorCase), confidence_(confidence)
{}

// One lowercase letter and up to 63 further characters give a length of 1 to 64. "mute_on" passes;
// "2nd" and "Mute" fail on their first character.
bool isCandidateID(const QString& id)
{
    static const Pattern form(u"[a-z][a-z0-9_]{0,63}"_s);
    return form.matchesWhole(id);
}

// The one way out for both exchanges. It throws invalidTimeout before the call is even created,
// and the timeout case when the deadline wins the race.
Task<QByteArray> VeraZoduCommandClient::dataWithTimeout(QString path, QJsonObject body) const
{
    // Checked here too, so that no caller can hand the race a deadline it cannot count.
    if (!std::isfinite(timeout) || timeout <= 0 || timeout > 60)
        throw Error(Error::Case::invalidTimeout);
    // Seconds become whole milliseconds, with any rest cut off: 8 gives 8000 and 0.25 gives 250.
    // The check above keeps the product at 60000 or less.
    const auto limit = std::chrono::milliseconds(qint64(timeout * 1000));
    QByteArray bytes = co_await withTimeout(limit, call(std::move(path), std::move(body)), Error(Error::Case::timeout));
    // Runs before any decoding, so usage is captured even from a body that the decoder then
    // rejects.
    co_await CommandModelUsage::capture(bytes);
    co_return bytes;
}

Task<VeraZoduCommandResponse> VeraZoduCommandClient::resolve(
    QString transcript, std::vector<VeraZoduCommandCandidate> candidates) const
{
    // A task already cancelled sends nothing; the second check below keeps a late answer from
    // being decoded.
    co_await throwIfCancelled();
    const QByteArray bytes = co_await dataWithTimeout(u"commands/resolve"_s,
        QJsonObject{{u"transcript"_s, transcript}, {u"candidates"_s, candidatesJson(candidates)}});
    co_await throwIfCancelled();
    co_return decodeResponse(bytes);
}

// Accepts the fields either at the top level or inside an "answer" object. A null "answer" counts
// as absent, so the top level is read then. Missing probabilities become an empty map, not an
// error.
VeraZoduCommandResponse VeraZoduCommandClient::decodeResponse(const QByteArray& body)
{
    try {
        const JsonReader top(parseJsonObject(body));
        const bool nested = top.has("answer"_L1) && !top.object().value("answer"_L1).isNull();
        const JsonReader reader = nested ? JsonReader(top.object("answer"_L1)) : top;
        return {reader.string("choice"_L1), reader.number("confidence"_L1), numbersOf(reader, "probabilities"_L1)};
    } catch (const JsonFailure&) {
        throw Error(Error::Case::malformedResponse);
    }
}

Task<VeraZoduPlanResponse> VeraZoduCommandClient::plan(VeraZoduPlanKind kind, QString transcript,
    std::optional<QString> accessibilityText, std::vector<VeraZoduPlanCandidate> targetCandidates,
    std::vector<VeraZoduPlanCandidate> actionCandidates) const
{
    // The trimmed text is both what is measured and what is sent, so surrounding blanks or line
    // breaks do not count against the limit of 500 characters.
    const QString text = trimmed(transcript);
    bool valid = !text.isEmpty() && characterCount(text) <= 500 && !text.contains(QChar(0)) && !text.contains(u'\n') &&
        !text.contains(u'\r') && !text.contains(u';');
    // The two kinds exclude each other's input: a UI step needs the screen text and both candidate
    // lists, while a file workflow must come with none of them. Passing a list with the wrong kind
    // throws invalidPlanInput and sends nothing.
    if (kind == VeraZoduPlanKind::uiStep) {
        valid = valid && accessibilityText && !trimmed(*accessibilityText).isEmpty() &&
            characterCount(*accessibilityText) <= 6000 && !accessibilityText->contains(QChar(0)) &&
            validPlanCandidates(targetCandidates) && validPlanCandidates(actionCandidates);
    } else {
        valid = valid && !accessibilityText && targetCandidates.empty() && actionCandidates.empty();
    }
    if (!valid)
        throw Error(Error::Case::invalidPlanInput);
    const QString kindName = kind == VeraZoduPlanKind::uiStep ? u"ui_step"_s : u"file_workflow"_s;
    QJsonObject body{{u"kind"_s, kindName}, {u"transcript"_s, text}};
    if (kind == VeraZoduPlanKind::uiStep) {
        body.insert(u"accessibility_text"_s, *accessibilityText);
        body.insert(u"target_candidates"_s, candidatesJson(targetCandidates));
        body.insert(u"action_candidates"_s, candidatesJson(actionCandidates));
    }
    const QByteArray bytes = co_await dataWithTimeout(u"commands/plan"_s, body);
    co_await throwIfCancelled();
    VeraZoduPlanResponse response = decodePlanResponse(bytes);
    // The response has to name the kind that was asked for; otherwise slots of one kind could be
    // read as answers to the other.
    if (response.kind != kindName)
        throw Error(Error::Case::invalidPlanResponse);
    co_return response;
}

// Reads every answer or fails as a whole: one malformed slot gives invalidPlanResponse, and no
// partial plan is returned. Which slots are present is not checked here, so a caller has to look
// for those it needs.
VeraZoduPlanResponse VeraZoduCommandClient::decodePlanResponse(const QByteArray& body)
{
    try {
        const JsonReader reader(parseJsonObject(body));
        VeraZoduPlanResponse response;
        response.requestID = reader.optionalString("request_id"_L1);
        response.kind = reader.string("kind"_L1);
        const QJsonObject answers = reader.object("answers"_L1);
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (!it.value().isObject())
                throw JsonFailure(u"An answer is no object"_s);
            const JsonReader answer(it.value().toObject());
            const QString type = answer.string("type"_L1);
            if (type == "choice"_L1) {
                // The key must be present for a choice, but numbersOf turns a null or empty value
                // into an empty map, which isConfident later refuses.
                if (!answer.has("probabilities"_L1))
                    throw JsonFailure(u"probabilities"_s);
                response.answers.insert_or_assign(it.key(),
                    VeraZoduPlanAnswer{VeraZoduPlanAnswer::Choice{answer.string("choice"_L1),
                        answer.number("confidence"_L1), numbersOf(answer, "probabilities"_L1)}});
            } else if (type == "probability"_L1) {
                response.answers.insert_or_assign(it.key(), VeraZoduPlanAnswer{answer.number("probability"_L1)});
            } else {
                // An unknown type is an error and not skipped, so a caller cannot mistake such a
                // slot for one left unanswered.
                throw JsonFailure(u"Unknown plan answer type"_s);
            }
        }
        response.model = reader.optionalString("model"_L1);
        if (reader.has("usage"_L1) && !reader.object().value("usage"_L1).isNull()) {
            const JsonReader usage(reader.object("usage"_L1));
            response.inputTokens = usage.optionalInteger("input_tokens"_L1);
            response.outputTokens = usage.optionalInteger("output_tokens"_L1);
        }
        response.latencyMilliseconds = reader.optionalInteger("latency_ms"_L1);
        return response;
    } catch (const JsonFailure&) {
        throw Error(Error::Case::invalidPlanResponse);
    }
}

// Judges certainty, not agreement. A bare probability is confident when it is far enough from the
// middle on either side: with a minimum of 0.7, 0.1 passes because 1 - 0.1 is 0.9, and 0.5 fails.
// The caller still has to read which way it points.
bool VeraZoduPlanAnswer::isConfident(double minimum) const
{
    if (!inUnitRange(minimum))
        return false;
    if (const double* p = probability())
        return inUnitRange(*p) && std::max(*p, 1 - *p) >= minimum;
    // The variant has two alternatives and the probability was ruled out above, so this pointer is
    // not null.
    const Choice& answer = *choice();
    // A choice without probabilities is not confident, whatever confidence it states.
    if (!inUnitRange(answer.confidence) || answer.probabilities.empty())
        return false;
    if (!std::all_of(answer.probabilities.begin(), answer.probabilities.end(),
            [](const auto& entry) { return inUnitRange(entry.second); }))
        return false;
    return answer.confidence >= minimum;
}

} // namespace zindle
