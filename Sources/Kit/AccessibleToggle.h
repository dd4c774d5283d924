#pragma once
// The accessible interface of a check box and of a Switch. Qt's own toggles one for assistive technology without the
// clicked() that a view writes its setting back from, so a screen reader's change showed on the control and never
// reached the setting. Here Toggle, like Press, clicks it, as the pointer and the Space key do.

namespace zindle {

// Registers the interface for every check box and Switch made from then on; once the application exists, before its
// first window. Main thread.
void installToggleAccessibility();

} // namespace zindle
