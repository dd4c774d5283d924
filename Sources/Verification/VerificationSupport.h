#pragma once
// What the self-tests and the research harness share: waits that a cancellation only shortens, the reports' JSON
// form (pretty-printed, keys sorted) and how it reaches its file, and the process's memory readings. Main thread for
// the waits; the rest on any thread.

#include "Support/Async/Task.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace zindle {
class LocalModels;
}

namespace zindle::Verification {

// Sleeps on the current clock; a cancelled sleep simply ends the wait.
Task<void> pause(double seconds);

QByteArray reportText(const QJsonObject& report);
// Replaces the file at `path` with the report; false when it could not be written.
bool writeReport(const QString& path, const QJsonObject& report);
// The same through a temporary file that replaces the old one only when complete; throws FileFailure.
void writeReportAtomically(const QString& path, const QJsonObject& report);

// Waits for the warm-up that the program runs at its start, as a user's first dictation does: a warm-up that fails
// leaves the work that follows to load what it needs and to fail only for its own reasons.
Task<void> awaitWarmUp(LocalModels& models);

// The answer of `call`, also kept in `*answer`, which must outlive the task.
Task<QString> keepingAnswer(Task<QString> call, QString* answer);

// Seconds since a reading of the wall clock, the way the reports time things.
double secondsSince(std::int64_t startMilliseconds);
std::int64_t wallMilliseconds();

// One line on standard output, flushed at once so that a harness reading the pipe sees it before the exit.
void printLine(const QString& line);

} // namespace zindle::Verification
