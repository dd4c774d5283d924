#pragma once
// Small rows the settings pages share: a switch with its title, and a segmented picker with its label beside it.
// Main thread.

#include <QWidget>

class QLabel;
class QSlider;

namespace zindle {

class Switch;
class SegmentedPicker;

// The title at the leading edge and the switch at the trailing one; clicking the title toggles too.
class SwitchRow final : public QWidget
{
    Q_OBJECT
public:
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);
    Switch* toggle() const { return switch_; }

private:
    Switch* switch_;
};

// "Label" and the segments on one line.
QWidget* labelledPicker(const QString& label, SegmentedPicker* picker);

QWidget* hairlineDivider();

// A slider in the brand's colours: an accent track up to the handle, a hairline track after it.
void styleSlider(QSlider* slider);

} // namespace zindle
