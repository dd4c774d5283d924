#pragma once
// The interface self-tests: the notch hub check, which plays a fixed script of hub states through a preview hub on
// a screen with a camera housing and judges what the hub reports of itself; the voice placement check, which
// renders the hub at every placement preset in five states; and the two editor checks, which put fixed text into a
// window of the app's own through the controller's insertion code. Each writes a JSON report to the path it is given
// and never throws. Main thread.

#include "Support/Async/Task.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace zindle {

class VerificationContext;

namespace InterfaceVerification {

// The window of the editor check now running; a later check replaces it.
inline QPointer<QWidget> window;

// 0 when every expectation held and the report was written, else 1.
Task<int> runNotch(VerificationContext& context, QString output);
// Renders into the folder `output` and writes its "report.json" there; 0 when that report was written, else 1.
Task<int> runVoicePlacements(VerificationContext& context, QString output);
// The native editor check; with `motion` it then runs the glass and motion check for about a minute.
Task<void> run(VerificationContext& context, QString output, bool motion);
// The hosted editor check in a web page; 0 when both fields got exactly the expected texts.
Task<int> runHostedEditor(VerificationContext& context, QString output);

// The files of the notch check: the report path without its last extension, then the given extension; a report
// path without one gets the extension after the whole path.
QString siblingPath(const QString& reportPath, const QString& extension);

} // namespace InterfaceVerification

} // namespace zindle
