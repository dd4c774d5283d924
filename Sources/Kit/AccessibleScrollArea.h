#pragma once
// The accessible interface of a plain scroll area. Its children, as assistive technology sees them, are the viewport
// and each scroll bar or corner that shows, so their number changes as a page grows past the window or shrinks
// back. A screen reader asks for the count and then for each child by its index, in separate calls between which
// the area lays itself out again: a child asked for by an index that no longer exists is then answered with none,
// where Qt's own interface reads past the end of its list. Text edits and item views keep Qt's interfaces.

namespace zindle {

// Registers the interface for every scroll area made from then on; once the application exists, before its first
// window. Main thread.
void installScrollAreaAccessibility();

} // namespace zindle
