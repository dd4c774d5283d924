/*
 * Turns a clipboard entry into its JSON object and back, both ways using the same five keys.
 */
#include "Core/ClipboardEntry.h"

#include "Support/Json/Json.h"

namespace zindle {

QJsonObject ClipboardEntry::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), storedUuid(id)},
        {QStringLiteral("date"), storedDate(date)},
        {QStringLiteral("text"), text},
        {QStringLiteral("source"), source},
    };
    // A missing flag writes no key, so absence survives a round trip apart from a stored false or
    // true.
    if (persistent)
        object.insert(QStringLiteral("persistent"), *persistent);
    return object;
}

ClipboardEntry ClipboardEntry::fromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    return ClipboardEntry{
        .id = reader.uuid(QLatin1StringView("id")),
        .date = reader.date(QLatin1StringView("date")),
        .text = reader.string(QLatin1StringView("text")),
        .source = reader.string(QLatin1StringView("source")),
        .persistent = reader.optionalBoolean(QLatin1StringView("persistent")),
    };
}

} // namespace zindle
