#pragma once
// MainView: the root of the main window. A sidebar of five groups, and beside it one scrolling column of the header
// (the section and where the next dictation runs), the group's tabs and the page of AppStore::section, with the
// message banner pinned under the column, always in sight. It holds the page it shows and makes a fresh one only when
// the section names another page. It also opens the new-project sheet, the delete-all confirmation and the store's open
// panels. Main thread.

#include "AppStore/FileChoice.h"
#include "Views/Pages.h"

#include <QWidget>

class QFileDialog;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zindle {

class AppStore;
class CustomerAccount;
class SettingsFile;
class BrandButton;
class SymbolView;

class MainView final : public QWidget
{
    Q_OBJECT
public:
    // `settings` holds the window's own flags; without it they are neither read nor written.
    explicit MainView(AppStore& store, SettingsFile* settings = nullptr, QWidget* parent = nullptr);
    ~MainView() override;

    QWidget* page() const { return page_; }
    QString pageKey() const { return pageKey_; }
    QPushButton* sidebarEntry(int index) const { return entries_[index]; }
    std::vector<BrandButton*> tabButtons() const { return tabButtons_; }
    QLabel* headerSection() const { return section_; }
    QLabel* headerMode() const { return modeText_; }
    QWidget* banner() const { return banner_; }
    QScrollArea* scrollArea() const { return scroll_; }
    WindowState& windowState() { return window_; }

    // Opens the new-project sheet or the delete-all confirmation, window-modal.
    void openNewProjectSheet();
    void confirmClearHistory();
    // Opens the set-up sheet now, or when the window first appears and set-up is due.
    void showOnboarding();
    void presentSetupIfNeeded();
    void followAccount();
    QWidget* onboarding() const { return onboarding_; }
    // The open or save panel that the store's chooseFile shows, while it is open.
    QFileDialog* fileDialog() const { return fileDialog_; }
    // The types the open panel offers when the store asks for audio.
    static QStringList audioTypes();
    BrandButton* setupButton() const { return setupButton_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSidebar();
    QWidget* makeBanner();
    void showSection();
    void refreshHeader();
    void refreshTabs();
    void scrollToTransformReview();
    // Puts the set-up sheet in the middle of the window.
    void centreOnboarding();
    // The store's open or save panel: window-modal, without a loop of its own; nothing when cancelled or when the
    // window goes first.
    Task<std::optional<QString>> chooseFile(FileChoice choice);

    AppStore& store_;
    WindowState window_;
    QWidget* background_;
    std::vector<QPushButton*> entries_;
    QLabel* section_;
    QLabel* modeText_;
    SymbolView* modeSymbol_;
    QHBoxLayout* tabRow_;
    std::vector<BrandButton*> tabButtons_;
    QString tabGroup_;
    QVBoxLayout* pageSlot_;
    QWidget* page_ = nullptr;
    QString pageKey_;
    QWidget* banner_;
    QLabel* bannerText_;
    QScrollArea* scroll_;
    QWidget* projectSheet_ = nullptr;
    QWidget* onboarding_ = nullptr;
    QFileDialog* fileDialog_ = nullptr;
    BrandButton* setupButton_ = nullptr;
    CustomerAccount* followedAccount_ = nullptr;
    bool wasRestoring_ = false;
    bool wasSignedIn_ = false;
    bool backendAnswered_ = false;
};

} // namespace zindle
