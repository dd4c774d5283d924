#pragma once
// The insertion check: after a pause in which the developer puts the keyboard focus into another app's text field,
// it shows a hub through a recording, puts a fixed sentence into that field with the controller's insertion code,
// and reports whether the sentence arrived and whether the clipboard was given back. Main thread.

#include "Support/Async/Task.h"

#include <QString>

namespace zindle {

class VerificationContext;

namespace InsertionVerification {

inline const QString insertedText = QStringLiteral("Zindle insertion check.");

// 0 when the sentence was delivered, else 1, whether or not the report could be written. Never throws.
Task<int> run(VerificationContext& context, QString outputPath);

} // namespace InsertionVerification

} // namespace zindle
