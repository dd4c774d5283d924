#pragma once
// Small rows the settings pages share: a switch with its title, a segmented picker with its label beside it, a
// rounded text field, a link that opens a page in the browser, and the one way the window opens outside addresses.
// Main thread.

#include <QWidget>

#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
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

// A text field in the window's colours with rounded corners; `placeholder` is its title and accessible name.
QLineEdit* roundedField(const QString& placeholder);
// The same with its text masked, for a key.
QLineEdit* secretField(const QString& placeholder);

// A flat button drawn as a link in the accent's text colour, at `size` points.
QPushButton* linkButton(const QString& title, double size = 12);
// A flat button in the window's ink, or in red for a destructive action.
QPushButton* plainButton(const QString& title, bool destructive = false, double size = 12);

// Opens an address (a web page, a folder) with the desktop's handler for it. Tests put their own opener in place.
void openExternally(const QUrl& url);
void setExternalOpener(std::function<void(const QUrl&)> opener);
// Shows a local file in the file manager, selected where the file manager can select it; without a revealer of the
// desktop's own, its folder is opened. The program puts the desktop's revealer in place, tests their own.
void revealFile(const QString& path);
void setFileRevealer(std::function<void(const QString&)> revealer);

// A slider in the brand's colours: an accent track up to the handle, a hairline track after it.
void styleSlider(QSlider* slider);

} // namespace zindle
