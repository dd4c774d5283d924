#pragma once
// The General page: the dictation shortcut, where the hub's tab sits, the cue sounds and their preview, spelling,
// usage sharing and local history, whether the shortcut works, the unlock of saved notes, the permission settings,
// updates and the acknowledgements. Every control reads and writes the app's values and follows them in place. Main
// thread.

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;

namespace zindle {

class AppShared;
class ProviderKeys;
class NoteProjects;
class NotesLibrary;
class BrandButton;
class SegmentedPicker;
class SwitchRow;
class UpdateStatus;
class UpdatesCard;
struct WindowState;

class GeneralPage final : public QWidget
{
    Q_OBJECT
public:
    GeneralPage(AppShared& app, NotesLibrary& library, NoteProjects& projects, ProviderKeys& keys, WindowState& window,
        QWidget* parent = nullptr);
    ~GeneralPage() override;

    // Where the acknowledgements lie beside the program.
    static QString acknowledgementsPath();

    SegmentedPicker* positionPicker() const { return position_; }
    BrandButton* resetButton() const { return reset_; }
    SegmentedPicker* shortcutPicker() const { return shortcut_; }
    QSlider* volumeSlider() const { return volume_; }
    SwitchRow* historySwitch() const { return history_; }
    SwitchRow* analyticsSwitch() const { return analytics_; }
    QWidget* unlockCard() const { return unlockCard_; }
    BrandButton* unlockButton() const { return unlock_; }
    BrandButton* hearStartButton() const { return hearStart_; }
    BrandButton* hearFinishButton() const { return hearFinish_; }
    UpdatesCard* updatesCard() const { return updatesCard_; }
    QPushButton* acknowledgementsButton() const { return acknowledgements_; }

private:
    QWidget* makeUnlockCard();
    QWidget* makePlacementCard();
    QWidget* makeShortcutCard();
    QWidget* makeSoundCard();
    QWidget* makePrivacyCard();
    void refresh();

    AppShared& app_;
    NotesLibrary& library_;
    NoteProjects& projects_;
    ProviderKeys& keys_;
    WindowState& window_;
    QWidget* keyringNotice_ = nullptr;
    QWidget* unlockCard_ = nullptr;
    BrandButton* unlock_ = nullptr;
    BrandButton* hearStart_ = nullptr;
    BrandButton* hearFinish_ = nullptr;
    std::unique_ptr<UpdateStatus> ownUpdates_;
    UpdatesCard* updatesCard_ = nullptr;
    QPushButton* acknowledgements_ = nullptr;
    SegmentedPicker* position_ = nullptr;
    BrandButton* reset_ = nullptr;
    SegmentedPicker* shortcut_ = nullptr;
    QWidget* shortcutStatus_ = nullptr;
    QLabel* holdNote_ = nullptr;
    QWidget* volumeRow_ = nullptr;
    QSlider* volume_ = nullptr;
    SwitchRow* sounds_ = nullptr;
    SwitchRow* british_ = nullptr;
    SwitchRow* analytics_ = nullptr;
    SwitchRow* history_ = nullptr;
    BrandButton* setupGuide_ = nullptr;
};

} // namespace zindle
