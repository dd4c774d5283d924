#pragma once
// The modes that a developer launch flag starts in place of the normal start: each runs in one task on the main
// thread and, but for the workspace preview and the lasting native editor check, ends the program with its status.
// Main thread.

#include <QString>
#include <QStringList>

namespace zindle {

class VerificationContext;

namespace DeveloperModes {

// What must be set before the application object exists: the check windows of the editor modes must be
// reachable through the accessibility bus, like any other app's.
void prepareProcess(const QString& flag);

// Starts the mode of a counted flag with its operands; the context outlives it. Returns at once.
void start(const QString& flag, const QStringList& operands, VerificationContext& context);

} // namespace DeveloperModes

} // namespace zindle
