/*
 * Turns the events of an OpenAI realtime run into ordered text. OpenAITranscript::consume files
 * acknowledgements, deltas and completed transcripts by item id, and the order of `committed`
 * alone decides the order of the text. preview reads all three stores for display, while prefix
 * uses completed items only and supplies the final text. OpenAITranscriptProgress adds what the
 * sender knows, the number of commits and the end of the audio, to tell when that text is
 * complete.
 */
#include "Speech/Streaming/OpenAITranscript.h"

#include "Core/ZindleError.h"
#include "Speech/Streaming/ServiceText.h"
#include "Support/Text/Characters.h"

namespace zindle {
namespace {

constexpr qsizetype longestMessage = 500;
const QLatin1StringView secretKeyPrefix("sk-");

// Only ASCII letters and digits count, so an accented letter or a space ends the key.
bool isKeyCharacter(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-';
}

// Services echo what they were sent, and a key in a message would reach the screen.
QString withoutSecretKeys(const QString& message)
{
    QString shown;
    qsizetype at = 0;
    for (qsizetype found = message.indexOf(secretKeyPrefix); found >= 0; found = message.indexOf(secretKeyPrefix, at)) {
        qsizetype end = found + secretKeyPrefix.size();
        while (end < message.size() && isKeyCharacter(message.at(end)))
            ++end;
        // A bare prefix with no key characters after it is copied as it stands. Otherwise the
        // whole run is replaced: "key sk-ab bad" becomes "key [redacted] bad".
        if (end == found + secretKeyPrefix.size()) {
            shown += QStringView(message).sliced(at, end - at);
        } else {
            shown += QStringView(message).sliced(at, found - at);
            shown += QLatin1StringView("[redacted]");
        }
        // Continues after the run just handled, so the loop advances by at least the prefix length
        // each time.
        at = end;
    }
    shown += QStringView(message).sliced(at);
    return shown;
}

// Throws `missing` as the sentence when the key is absent or not a string; an empty string passes.
QString stringOf(const QJsonObject& event, QLatin1StringView key, const char* missing)
{
    const QJsonValue value = event.value(key);
    if (!value.isString())
        throw ZindleError(QString::fromUtf8(missing));
    return value.toString();
}

} // namespace

QString openAIFailureSentence(const QJsonObject& event)
{
    // A missing or malformed "error" becomes an empty object, which leads to the two fallback
    // texts below.
    const QJsonObject error = event.value(QLatin1StringView("error")).toObject();
    const QJsonValue code = error.value(QLatin1StringView("code"));
    const QJsonValue message = error.value(QLatin1StringView("message"));
    const QString shownCode =
        code.isString() ? ServiceText::wordCharacters(code.toString()) : QStringLiteral("unknown_error");
    const QString shownMessage = message.isString()
        ? message.toString()
        : QStringLiteral("Check your key, credit and model access in Processing.");
    // Both values go into one arg call, which replaces in a single pass, so a "%1" or "%2" inside
    // the service's message stays literal. Keys are removed before the text is cut to 500
    // characters.
    return QStringLiteral("OpenAI transcription failed (%1): %2")
        .arg(shownCode, leftCharacters(withoutSecretKeys(shownMessage), longestMessage));
}

void OpenAITranscript::consume(const QJsonObject& event)
{
    const QString type = event.value(QLatin1StringView("type")).toString();
    if (type == QLatin1StringView("input_audio_buffer.committed")) {
        const QString item =
            stringOf(event, QLatin1StringView("item_id"), "OpenAI returned an invalid commit acknowledgement.");
        // A repeated acknowledgement must not add the item twice, or its text would appear twice.
        if (!committed.contains(item))
            committed << item;
    } else if (type == QLatin1StringView("conversation.item.input_audio_transcription.delta")) {
        const QJsonValue item = event.value(QLatin1StringView("item_id"));
        const QJsonValue delta = event.value(QLatin1StringView("delta"));
        // Deltas only feed the preview, so a malformed one is ignored instead of ending the run,
        // and one that arrives after the completed transcript is dropped.
        if (item.isString() && delta.isString() && !completed.contains(item.toString()))
            partial[item.toString()] += delta.toString();
    } else if (type == QLatin1StringView("conversation.item.input_audio_transcription.completed")) {
        const char* incomplete = "OpenAI returned an incomplete transcript.";
        const QString item = stringOf(event, QLatin1StringView("item_id"), incomplete);
        const QString text = stringOf(event, QLatin1StringView("transcript"), incomplete);
        // An item may complete before it is acknowledged; its text then waits here until
        // `committed` names it.
        completed[item] = trimmed(text);
        partial.remove(item);
    } else if (type == QLatin1StringView("error") ||
        type == QLatin1StringView("conversation.item.input_audio_transcription.failed")) {
        throw ZindleError(openAIFailureSentence(event));
    }
}

QString OpenAITranscript::preview() const
{
    QStringList parts;
    for (const QString& item : committed) {
        // Stops at the first gap. With A, B and C committed and B still open, this shows A and B's
        // deltas but not a finished C.
        if (!completed.contains(item)) {
            parts << partial.value(item);
            return ServiceText::joinedNonEmpty(parts);
        }
        parts << completed.value(item);
    }
    // Text spoken since the last commit shows only while it is unambiguous.
    QStringList open;
    for (auto entry = partial.cbegin(); entry != partial.cend(); ++entry) {
        if (!committed.contains(entry.key()) && !completed.contains(entry.key()) && !entry.value().isEmpty())
            open << entry.value();
    }
    // The hash has no spoken order, so two or more open items could not be placed and none is
    // shown.
    if (open.size() == 1)
        parts << open.first();
    return trimmed(ServiceText::joinedNonEmpty(parts));
}

QString OpenAITranscript::prefix() const
{
    QStringList parts;
    for (const QString& item : committed) {
        if (!completed.contains(item))
            break;
        parts << completed.value(item);
    }
    return ServiceText::joinedNonEmpty(parts);
}

// Counts past gaps, unlike prefix: with A and C complete and B open the result is 2, while prefix
// gives A alone.
qsizetype OpenAITranscript::completedCommits() const
{
    return std::count_if(
        committed.cbegin(), committed.cend(), [this](const QString& item) { return completed.contains(item); });
}

std::optional<QString> OpenAITranscriptProgress::consume(
    const QJsonObject& event, const std::function<void(const QString&)>& onPause)
{
    ServiceText::consumeTellingPreview(transcript, event, onPause);
    return result();
}

std::optional<QString> OpenAITranscriptProgress::result() const
{
    // Comparing with `expected` also covers commits not yet acknowledged: two sent and one
    // acknowledged and completed is 1 of 2, so no text yet. A finished run without commits gives
    // an empty string, not nullopt.
    if (!finished || transcript.completedCommits() != expected)
        return std::nullopt;
    return transcript.prefix();
}

} // namespace zindle
