#pragma once
// OnboardingView: the first-run sheet over the main window. Welcome, the permissions, the choice of route and a
// ready step; the practice, account and model set-up steps are passed over where this build cannot offer them.
// While it is unfinished it keeps its place ({version, step, route}) under "onboarding.checkpoint.v4"; finishing
// writes "onboarding.completed.v1", forgets the place, shows the overview and closes. Dictation and the transform
// keys stay refused while it is open, and are allowed again on every way out. Main thread.

#include <QDialog>

class QLabel;
class QStackedWidget;

namespace zindle {

class AppStore;
class BrandButton;
class SettingsFile;

class OnboardingView final : public QDialog
{
    Q_OBJECT
public:
    enum class Step { welcome, permissions, practice, choose, account, setup, ready };

    OnboardingView(AppStore& store, SettingsFile* settings, QWidget* parent = nullptr);
    ~OnboardingView() override;

    Step step() const { return step_; }
    BrandButton* continueButton() const { return next_; }
    BrandButton* backButton() const { return back_; }
    BrandButton* closeButton() const { return close_; }

    // Whether the window should open the sheet now: a stored place, or a first start whose route was never chosen.
    static bool due(const SettingsFile& settings);
    static constexpr QLatin1StringView checkpointKey{"onboarding.checkpoint.v4"};
    static constexpr QLatin1StringView completedKey{"onboarding.completed.v1"};

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeWelcome();
    QWidget* makePermissions();
    QWidget* makeChoose();
    QWidget* makeReady();
    void showStep(Step step);
    void advance(int direction);
    bool offered(Step step) const;
    void saveCheckpoint();
    void finish();

    AppStore& store_;
    SettingsFile* settings_;
    Step step_ = Step::welcome;
    QWidget* background_;
    QStackedWidget* pages_;
    BrandButton* back_;
    BrandButton* next_;
    BrandButton* close_;
    QLabel* microphone_ = nullptr;
    QLabel* accessibility_ = nullptr;
    bool finished_ = false;
};

} // namespace zindle
