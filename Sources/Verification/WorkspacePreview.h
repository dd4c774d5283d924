#pragma once
// The workspace preview: the main window and a preview hub filled with sample notes, vocabulary, clipboard entries
// and a scratchpad, for looking at the design without touching real data. The samples are put in place without
// telling the controller's observers, so none of them is saved, and the real history is never read. It keeps running
// until the user quits. Main thread.

#include <QStringList>

namespace zindle {

class VerificationContext;

namespace WorkspacePreview {

// "--preview-shelf" opens the hub out a moment after it appears; "--preview-clipboard" then opens its clipboard.
void start(VerificationContext& context, const QStringList& arguments);

} // namespace WorkspacePreview

} // namespace zindle
