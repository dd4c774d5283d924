#pragma once
// One entry of the clipboard history: a text the user copied somewhere, or one the app delivered. Entries that may
// persist are kept in the notes file; `persistent` false keeps one in memory only, and absent counts as true. A
// value; any thread.

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace zindle {

struct ClipboardEntry
{
    QUuid id;
    QDateTime date;
    QString text;
    QString source; // the app it was copied in, "Copied text" or "Dictation"
    std::optional<bool> persistent;

    QJsonObject toJson() const;
    static ClipboardEntry fromJson(const QJsonObject& object); // throws JsonFailure

    bool operator==(const ClipboardEntry&) const = default;
};

} // namespace zindle
