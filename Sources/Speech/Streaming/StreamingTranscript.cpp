/*
 * Turns each message of the stream into a small reading and gathers the final segments in a map
 * ordered by their start. `consume` looks at the message's type first and at its fields only for
 * results, so a type it does not know passes without effect. `text` joins whatever has been
 * gathered so far and can be asked at any moment.
 */
#include "Speech/Streaming/StreamingTranscript.h"

#include "Core/ZindleError.h"
#include "Speech/Streaming/ServiceText.h"
#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"

#include <QJsonArray>

namespace zindle {
namespace {

ZindleError incomplete()
{
    return ZindleError(QStringLiteral("Incomplete streaming speech response."));
}

} // namespace

StreamingTranscript::Reading StreamingTranscript::consume(QByteArrayView message)
{
    const QJsonValue value = ServiceText::readMessage(message);
    const QJsonValue type = value.toObject().value(QLatin1StringView("type"));
    if (!value.isObject() || !type.isString())
        throw ZindleError(QStringLiteral("Invalid streaming speech response."));
    if (type.toString() == QLatin1StringView("Error"))
        throw ZindleError(QStringLiteral("Deepgram rejected the speech stream. Check your key and account credit."));
    if (type.toString() == QLatin1StringView("Metadata"))
        return {.finished = true};
    if (type.toString() != QLatin1StringView("Results"))
        return {};

    const QJsonObject results = value.toObject();
    const QJsonValue channel = results.value(QLatin1StringView("channel"));
    const QJsonValue alternatives = channel.toObject().value(QLatin1StringView("alternatives"));
    const QJsonArray choices = alternatives.toArray();
    const QJsonValue first = choices.isEmpty() ? QJsonValue() : choices.at(0);
    const QJsonValue transcript = first.toObject().value(QLatin1StringView("transcript"));
    const QJsonValue start = results.value(QLatin1StringView("start"));
    // Checked before `is_final`, so an interim result with a missing field throws too. The lookups
    // above cannot fail by themselves: a value of the wrong type reads as an empty object or
    // array.
    if (!channel.isObject() || !alternatives.isArray() || !first.isObject() || !transcript.isString() ||
        !start.isDouble())
        throw incomplete();
    if (results.value(QLatin1StringView("is_final")) != QJsonValue(true))
        return {};
    // An empty final segment is stored as well, since it may replace an earlier one with the same
    // start; `text` skips it.
    segments_[start.toDouble()] = trimmed(transcript.toString());
    return {.pause = results.value(QLatin1StringView("speech_final")) == QJsonValue(true)};
}

QString StreamingTranscript::text() const
{
    QStringList parts;
    for (const auto& [start, segment] : segments_) {
        if (!segment.isEmpty())
            parts << segment;
    }
    return parts.join(u' ');
}

} // namespace zindle
