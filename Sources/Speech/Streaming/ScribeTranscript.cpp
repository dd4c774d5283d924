/*
 * Builds one run's transcript from the service's messages: each partial text replaces the last,
 * and each committed text is appended and clears it. The commit counts and the end flag are only
 * read here, so the owner must raise `expected` before the answer to that commit is consumed, or
 * the answer is refused as unexpected.
 */
#include "Speech/Streaming/ScribeTranscript.h"

#include "Core/ZindleError.h"
#include "Speech/Streaming/ServiceText.h"
#include "Support/Text/Characters.h"

namespace zindle {
namespace {

constexpr qsizetype shownTypeLength = 80;

QString shownType(const QString& type)
{
    // Stripping comes before the cut, so the 80 characters are all ones that may be shown.
    return leftCharacters(ServiceText::wordCharacters(type), shownTypeLength);
}

} // namespace

void ScribeTranscript::consume(const QJsonObject& message)
{
    const QJsonValue typeValue = message.value(QLatin1StringView("message_type"));
    if (!typeValue.isString())
        throw ZindleError(QStringLiteral("Invalid Scribe response."));
    const QString type = typeValue.toString();
    if (type == QLatin1StringView("session_started") || type == QLatin1StringView("warning") ||
        type == QLatin1StringView("committed_transcript_with_timestamps"))
        return;
    const bool committed = type == QLatin1StringView("committed_transcript");
    // Every type not named above counts as a failure, an unknown one included, and ends up in the
    // sentence.
    if (!committed && type != QLatin1StringView("partial_transcript")) {
        throw ZindleError(
            QStringLiteral("ElevenLabs Scribe failed (%1). Check your key, account credit and Scribe access.")
                .arg(shownType(type)));
    }
    const QJsonValue text = message.value(QLatin1StringView("text"));
    if (!text.isString())
        throw ZindleError(QStringLiteral("Scribe returned incomplete text."));
    if (!committed) {
        partial = trimmed(text.toString());
        return;
    }
    // With `expected` at 2, a third committed text throws here, before anything has changed.
    if (segments.size() >= expected)
        throw ZindleError(QStringLiteral("Scribe returned an unexpected segment. No partial text was inserted."));
    // An empty text is appended too, because result() compares counts: dropping the answer to a
    // silent segment would leave the run incomplete for good.
    segments << trimmed(text.toString());
    partial.clear();
}

QString ScribeTranscript::preview() const
{
    return ServiceText::joinedNonEmpty(segments + QStringList{partial});
}

std::optional<QString> ScribeTranscript::result() const
{
    // Two commits with one answer give nothing, and so do two answers while the audio is still
    // running.
    if (!finished || segments.size() != expected)
        return std::nullopt;
    return ServiceText::joinedNonEmpty(segments);
}

std::optional<QString> ScribeProgress::consume(
    const QJsonObject& message, const std::function<void(const QString&)>& update)
{
    ServiceText::consumeTellingPreview(transcript, message, update);
    return transcript.result();
}

} // namespace zindle
