#pragma once
// The General page: the dictation shortcut, where the hub's tab sits, the cue sounds, spelling, usage sharing and
// local history, whether the shortcut works, and the permission settings. Every control reads and writes the store
// and follows it in place. Main thread.

#include <QWidget>

class QSlider;

namespace zindle {

class AppStore;
class BrandButton;
class SegmentedPicker;
class SwitchRow;
struct WindowState;

class GeneralPage final : public QWidget
{
    Q_OBJECT
public:
    GeneralPage(AppStore& store, WindowState& window, QWidget* parent = nullptr);

    SegmentedPicker* positionPicker() const { return position_; }
    BrandButton* resetButton() const { return reset_; }
    SegmentedPicker* shortcutPicker() const { return shortcut_; }
    QSlider* volumeSlider() const { return volume_; }
    SwitchRow* historySwitch() const { return history_; }
    SwitchRow* analyticsSwitch() const { return analytics_; }

private:
    QWidget* makePlacementCard();
    QWidget* makeShortcutCard();
    QWidget* makeSoundCard();
    QWidget* makePrivacyCard();
    void refresh();

    AppStore& store_;
    WindowState& window_;
    QWidget* keyringNotice_ = nullptr;
    SegmentedPicker* position_ = nullptr;
    BrandButton* reset_ = nullptr;
    SegmentedPicker* shortcut_ = nullptr;
    QWidget* shortcutStatus_ = nullptr;
    QWidget* volumeRow_ = nullptr;
    QSlider* volume_ = nullptr;
    SwitchRow* sounds_ = nullptr;
    SwitchRow* british_ = nullptr;
    SwitchRow* analytics_ = nullptr;
    SwitchRow* history_ = nullptr;
    BrandButton* setupGuide_ = nullptr;
};

} // namespace zindle
