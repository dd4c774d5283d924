/*
 * Counts the words of a dictation and converts it to and from the JSON object the notes keep. The
 * two conversions mirror each other, so a key renamed or retyped in one must change in the other.
 * Required keys are always written, while the three optional ones appear only when they hold a
 * value.
 */
#include "Core/Transcript.h"

#include "Support/Json/Json.h"

namespace zindle {

qsizetype countWords(QStringView text)
{
    // A word is counted where it begins, at the step from white space to anything else, so " a  b"
    // gives 2 and an empty text 0.
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar character : text) {
        const bool space = character.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

qsizetype Transcript::wordCount() const
{
    return countWords(text);
}

QJsonObject Transcript::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), storedUuid(id)},
        {QStringLiteral("date"), storedDate(date)},
        {QStringLiteral("raw"), raw},
        {QStringLiteral("text"), text},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("mode"), rawValue(mode)},
        {QStringLiteral("appName"), appName},
        {QStringLiteral("cleaned"), cleaned},
    };
    // An unset field leaves its key out, which keeps a cleanupRequested of false distinct from one
    // that was never recorded.
    if (projectID)
        object.insert(QStringLiteral("projectID"), storedUuid(*projectID));
    if (processingSeconds)
        object.insert(QStringLiteral("processingSeconds"), *processingSeconds);
    if (cleanupRequested)
        object.insert(QStringLiteral("cleanupRequested"), *cleanupRequested);
    return object;
}

Transcript Transcript::fromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    const QString modeText = reader.string(QLatin1StringView("mode"));
    // The match is exact, so "Local" is refused. The mode is checked before the other keys are
    // read, so its failure is the one reported when several are bad.
    const std::optional<ProcessingMode> mode = fromRawValue<ProcessingMode>(modeText);
    if (!mode)
        throw JsonFailure(QStringLiteral("\"%1\" is not a processing mode").arg(modeText));
    return Transcript{
        .id = reader.uuid(QLatin1StringView("id")),
        .date = reader.date(QLatin1StringView("date")),
        .raw = reader.string(QLatin1StringView("raw")),
        .text = reader.string(QLatin1StringView("text")),
        .duration = reader.number(QLatin1StringView("duration")),
        .mode = *mode,
        .appName = reader.string(QLatin1StringView("appName")),
        .cleaned = reader.boolean(QLatin1StringView("cleaned")),
        .projectID = reader.optionalUuid(QLatin1StringView("projectID")),
        .processingSeconds = reader.optionalNumber(QLatin1StringView("processingSeconds")),
        .cleanupRequested = reader.optionalBoolean(QLatin1StringView("cleanupRequested")),
    };
}

} // namespace zindle
