#pragma once
// The processing page: where speech becomes text (this computer, the cloud, or the automatic route between them),
// the local models' download and state, and natural cleanup. It follows the app in place. Main thread.

#include <QWidget>

#include <array>

class QLabel;
class QProgressBar;

namespace zindle {

class AppShared;
class ProviderKeys;
class NoteProjects;
class LocalModelsState;
class BrandButton;
class ModeCard;
class SwitchRow;
struct WindowState;

class ProcessingPage final : public QWidget
{
    Q_OBJECT
public:
    ProcessingPage(AppShared& app, LocalModelsState& localModels, NoteProjects& projects, ProviderKeys& keys,
        WindowState& window, QWidget* parent = nullptr);

    ModeCard* routeCard(int index) const { return cards_[index]; }
    QWidget* routeRow() const { return routes_; }
    // Why a route card cannot be chosen now; hidden when every card can be.
    QLabel* unavailableLine() const { return unavailable_; }
    QLabel* notice() const { return notice_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* status() const { return status_; }
    BrandButton* downloadButton() const { return download_; }
    BrandButton* stopButton() const { return stop_; }
    SwitchRow* cleanupSwitch() const { return cleanup_; }

private:
    void refresh();

    AppShared& app_;
    LocalModelsState& localModels_;
    NoteProjects& projects_;
    ProviderKeys& keys_;
    QWidget* routes_;
    std::array<ModeCard*, 3> cards_{};
    QLabel* unavailable_;
    QWidget* noticeRow_;
    QLabel* notice_;
    QProgressBar* progress_;
    QLabel* status_;
    BrandButton* download_;
    BrandButton* stop_;
    SwitchRow* cleanup_;
    BrandButton* setupGuide_;
};

} // namespace zindle
