#pragma once
// The workspace preview: the main window on its dictionary page and the hub, filled with sample notes, dictionary
// entries, clipboard entries and a scratchpad, for looking at the design without touching real data. The samples are
// put in place without telling the controller's observers, so none of them is saved, the preferences stay in memory
// even when the user edits them in the preview, and the store is never started, so the real history is neither read
// nor written. It keeps running until the user quits. Main thread.

#include <QStringList>

namespace zindle {

class AppStore;
class VerificationContext;

namespace WorkspacePreview {

// Puts the samples in the controller and keeps its preferences from being stored from now on.
void fill(AppStore& store);

// "--preview-shelf" makes the hub a preview one and opens it out a moment after it appears; "--preview-clipboard"
// then shows its clipboard history alone.
void start(VerificationContext& context, const QStringList& arguments);

} // namespace WorkspacePreview

} // namespace zindle
