#pragma once
// The rows and columns that the pages are built of: a layout that fills its holder edge to edge, with the spacing
// given between its items, and a row whose items sit at its two ends. Main thread.

#include <initializer_list>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace zindle {

QHBoxLayout* rowOf(QWidget* holder, int spacing);
QVBoxLayout* columnOf(QWidget* holder, int spacing);
// A row with `leading` at its start and `trailing` at its end, the room between them stretched; a negative spacing
// is the style's own.
QHBoxLayout* spreadRow(
    std::initializer_list<QWidget*> leading, std::initializer_list<QWidget*> trailing, int spacing = -1);

} // namespace zindle
