/*
 * Converts the whole note library to one JSON object and back. Two templates carry the lists,
 * calling each record type's own conversion pair, so notes, projects and clipboard entries follow
 * one path. Optional fields are written only when set, and an exception from one record leaves the
 * caller with no partial library.
 */
#include "Core/NoteLibrary.h"

#include "Support/Json/Json.h"

#include <QJsonArray>

namespace zindle {
namespace {

template <class Record>
QJsonArray toJsonArray(const std::vector<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

// Serves any type with a static fromJson that takes a JSON object. Order is kept, and a throw part
// way discards the records read so far.
template <class Record>
std::vector<Record> fromJsonArray(const QJsonArray& array)
{
    std::vector<Record> records;
    records.reserve(array.size());
    for (const QJsonObject& object : jsonObjects(array))
        records.push_back(Record::fromJson(object));
    return records;
}

} // namespace

QJsonObject NoteProject::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), storedUuid(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), storedDate(createdAt)},
    };
    // An open project without a summary therefore stores just its id, name and creation date.
    if (summary)
        object.insert(QStringLiteral("summary"), *summary);
    if (finishedAt)
        object.insert(QStringLiteral("finishedAt"), storedDate(*finishedAt));
    return object;
}

NoteProject NoteProject::fromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    return NoteProject{
        .id = reader.uuid(QLatin1StringView("id")),
        .name = reader.string(QLatin1StringView("name")),
        .createdAt = reader.date(QLatin1StringView("createdAt")),
        .summary = reader.optionalString(QLatin1StringView("summary")),
        .finishedAt = reader.optionalDate(QLatin1StringView("finishedAt")),
    };
}

QJsonObject NoteLibrary::toJson() const
{
    QJsonObject object{
        {QStringLiteral("transcripts"), toJsonArray(transcripts)},
        {QStringLiteral("projects"), toJsonArray(projects)},
    };
    if (activeProjectID)
        object.insert(QStringLiteral("activeProjectID"), storedUuid(*activeProjectID));
    if (scratchpad)
        object.insert(QStringLiteral("scratchpad"), *scratchpad);
    // An empty list is written as an empty array, so it stays distinct from an absent one.
    if (clipboard)
        object.insert(QStringLiteral("clipboard"), toJsonArray(*clipboard));
    return object;
}

NoteLibrary NoteLibrary::fromJson(const QJsonObject& object)
{
    const JsonReader reader(object);
    NoteLibrary library{
        .transcripts = fromJsonArray<Transcript>(reader.array(QLatin1StringView("transcripts"))),
        .projects = fromJsonArray<NoteProject>(reader.array(QLatin1StringView("projects"))),
        .activeProjectID = reader.optionalUuid(QLatin1StringView("activeProjectID")),
        .scratchpad = reader.optionalString(QLatin1StringView("scratchpad")),
        .clipboard = std::nullopt,
    };
    // Absent and null both leave the list unset; any other value goes to the array reader, so an
    // empty array yields a list with no entries.
    const QJsonValue clipboard = object.value(QLatin1StringView("clipboard"));
    if (!clipboard.isUndefined() && !clipboard.isNull())
        library.clipboard = fromJsonArray<ClipboardEntry>(reader.array(QLatin1StringView("clipboard")));
    return library;
}

} // namespace zindle
