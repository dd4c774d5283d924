#pragma once
// The rows and columns that the pages are built of: a layout that fills its holder edge to edge, with the spacing
// given between its items. Main thread.

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace zindle {

QHBoxLayout* rowOf(QWidget* holder, int spacing);
QVBoxLayout* columnOf(QWidget* holder, int spacing);

} // namespace zindle
