#pragma once
// OnboardingView: the first-run sheet over the main window. Welcome, the permissions, a practice dictation, the
// choice of route, the cloud account, the local models' download and a ready step; the practice, account and model
// steps are passed over where they cannot work (no cloud to practise with, no backend, a route without local models).
// The cloud to practise with may come after the sheet passed the practice over: while the sheet still shows the step
// it went on to, it goes back to the practice.
// While it is unfinished it keeps its place ({version, step, route}) under "onboarding.checkpoint.v4"; finishing
// writes "onboarding.completed.v1", forgets the place, shows the overview and closes. Dictation and the transform
// keys stay refused while it is open, and are allowed again on every way out. Main thread.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;

namespace zindle {

class AppShared;
class WaveformSignal;
class LocalModelsState;
class ProviderKeys;
class Onboarding;
class DictationSession;
class BrandButton;
class CustomerAccount;
class MagicReveal;
class SegmentedPicker;
class SettingsFile;

class OnboardingView final : public QDialog
{
    Q_OBJECT
public:
    enum class Step { welcome, permissions, practice, choose, account, setup, ready };

    // `account` is the program's cloud account; without it there is no account step.
    OnboardingView(AppShared& app, DictationSession& session, Onboarding& onboarding, ProviderKeys& keys,
        LocalModelsState& localModels, const WaveformSignal& waveform, SettingsFile* settings,
        CustomerAccount* account = nullptr, QWidget* parent = nullptr);
    ~OnboardingView() override;

    Step step() const { return step_; }
    BrandButton* continueButton() const { return next_; }
    BrandButton* backButton() const { return back_; }
    BrandButton* closeButton() const { return close_; }
    BrandButton* allowMicrophoneButton() const { return allowMicrophone_; }
    SegmentedPicker* lessonPicker() const { return lesson_; }
    QLineEdit* selectionSample() const { return sample_; }
    BrandButton* holdButton() const { return hold_; }
    QLabel* practiceResult() const { return practiceText_; }
    MagicReveal* practiceReveal() const { return practiceReveal_; }
    QLabel* practiceRaw() const { return practiceRaw_; }
    BrandButton* downloadButton() const { return download_; }
    BrandButton* stopButton() const { return stop_; }
    QProgressBar* installBar() const { return installBar_; }
    QLabel* installLine() const { return installLine_; }
    QLabel* downloadSizeLine() const { return downloadSize_; }
    // Tells the set-up step how big the local models' download is, as their manager knows it.
    // What the local models' download still has to fetch, asked again as the install's state changes.
    void setBytesLeft(std::function<std::int64_t()> bytesLeft);
    QLabel* installFailure() const { return installFailure_; }
    BrandButton* checkAccessibilityButton() const { return checkAccessibility_; }
    QLabel* readyTitle() const { return readyTitle_; }
    QLabel* readyDetail() const { return readyDetail_; }
    bool offered(Step step) const;

    // Whether the window should open the sheet now: a stored place, or a first start whose route was never chosen.
    static bool due(const SettingsFile& settings);
    static constexpr QLatin1StringView checkpointKey{"onboarding.checkpoint.v4"};
    static constexpr QLatin1StringView completedKey{"onboarding.completed.v1"};

protected:
    void done(int result) override;
    // Close (or Escape) ends the flow where it stands: it does not open again by itself, and "Run setup guide"
    // starts it afresh. A sheet that goes with its window keeps its place for the next start.
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeWelcome();
    QWidget* makePermissions();
    QWidget* makePractice();
    QWidget* makeChoose();
    QWidget* makeAccount();
    QWidget* makeSetup();
    void refreshPractice();
    void refreshSetup();
    QWidget* makeReady();
    void refreshReady();
    // The button at the sheet's end promises dictation only when the route can dictate.
    void refreshNext();
    void showStep(Step step);
    void advance(int direction);
    // The cloud to practise with came or went.
    void practiceAvailabilityChanged();
    void saveCheckpoint();
    void finish();

    AppShared& app_;
    DictationSession& session_;
    Onboarding& onboarding_;
    ProviderKeys& keys_;
    LocalModelsState& localModels_;
    const WaveformSignal& waveform_;
    SettingsFile* settings_;
    CustomerAccount* account_;
    Step step_ = Step::welcome;
    QWidget* background_;
    QStackedWidget* pages_;
    BrandButton* back_;
    BrandButton* next_ = nullptr;
    BrandButton* close_;
    QLabel* microphone_ = nullptr;
    BrandButton* allowMicrophone_ = nullptr;
    QLabel* accessibility_ = nullptr;
    BrandButton* checkAccessibility_ = nullptr;
    SegmentedPicker* lesson_ = nullptr;
    QLabel* lessonText_ = nullptr;
    QLineEdit* sample_ = nullptr;
    BrandButton* hold_ = nullptr;
    QLabel* practiceRaw_ = nullptr;
    QLabel* practiceText_ = nullptr;
    MagicReveal* practiceReveal_ = nullptr;
    QLabel* practiceLine_ = nullptr;
    QLabel* practiceMessage_ = nullptr;
    BrandButton* download_ = nullptr;
    BrandButton* stop_ = nullptr;
    QProgressBar* installBar_ = nullptr;
    QLabel* installLine_ = nullptr;
    QLabel* downloadSize_ = nullptr;
    std::function<std::int64_t()> bytesLeft_;
    QLabel* installFailure_ = nullptr;
    QLabel* readyTitle_ = nullptr;
    QLabel* readyDetail_ = nullptr;
    // The step the sheet went on to when it passed the practice over; cleared by any other move.
    std::optional<Step> pastPractice_;
    bool wasInstalling_ = false;
    bool finished_ = false;
};

} // namespace zindle
