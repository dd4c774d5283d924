#pragma once
// One finished dictation as the notes library keeps it, and its JSON form inside the notes file. A value: copies
// are independent and any thread may hold them.

#include "Core/ProcessingMode.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace zindle {

struct Transcript
{
    QUuid id;
    QDateTime date; // when processing ended
    QString raw; // as recognised, before cleanup
    QString text; // as delivered
    double duration = 0; // seconds recorded
    ProcessingMode mode = ProcessingMode::local;
    QString appName;
    bool cleaned = false; // `text` is a cleaned version of `raw`
    // Notes written before these existed lack them.
    std::optional<QUuid> projectID;
    std::optional<double> processingSeconds;
    std::optional<bool> cleanupRequested;

    // The pieces of `text` between runs of white space.
    qsizetype wordCount() const;

    QJsonObject toJson() const;
    // Throws JsonFailure for a missing or mistyped key, a malformed UUID or an unknown mode.
    static Transcript fromJson(const QJsonObject& object);

    bool operator==(const Transcript&) const = default;
};

// The number of maximal runs of characters that are not white space (any Unicode white space, line breaks too).
qsizetype countWords(QStringView text);

} // namespace zindle
