#pragma once
// Everything the notes file holds: the notes, the projects, the active project, the scratchpad and the clipboard
// entries that persist, with the JSON form that the notes store seals. Values; any thread.

#include "Core/ClipboardEntry.h"
#include "Core/Transcript.h"

#include <vector>

namespace zindle {

// A named group of notes.
struct NoteProject
{
    QUuid id;
    QString name;
    QDateTime createdAt;
    std::optional<QString> summary; // written when the project is finished
    std::optional<QDateTime> finishedAt; // absent while it is open

    QJsonObject toJson() const;
    static NoteProject fromJson(const QJsonObject& object); // throws JsonFailure

    bool operator==(const NoteProject&) const = default;
};

struct NoteLibrary
{
    std::vector<Transcript> transcripts; // newest first
    std::vector<NoteProject> projects;
    std::optional<QUuid> activeProjectID;
    std::optional<QString> scratchpad;
    std::optional<std::vector<ClipboardEntry>> clipboard;

    QJsonObject toJson() const;
    // All or nothing: a failure in any note, project or entry fails the library with JsonFailure.
    static NoteLibrary fromJson(const QJsonObject& object);

    bool operator==(const NoteLibrary&) const = default;
};

} // namespace zindle
