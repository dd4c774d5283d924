#pragma once
// The page of the model comparison lab: what to compare and with which candidates, recording or choosing a file,
// the input level and the lab's status, then the trials, shown blind under letters until the user votes or reveals
// them, and their export. The page holds no state of its own: every value lives in the lab, the dictation phase in
// the controller, and the three ways to start belong to the controller, which checks that it is free first. It
// never inserts or saves text; "Copy" on an output is its one effect outside the lab. Main thread.

#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace zindle {

class AppShared;
class ComparisonEntry;
class NotesLibrary;
class BrandButton;
struct WindowState;
class FeatureHeader;
class ModelComparison;
class SegmentedPicker;
struct ComparisonTrial;

// The controller's starts: record from the microphone, pick an audio file, or use the pause sample.
struct ComparisonStarts
{
    std::function<void()> record;
    std::function<void()> importFile;
    std::function<void()> useSample;
};

class ComparisonPage final : public QWidget
{
    Q_OBJECT
public:
    // `makerSite` is the speech engine maker's web site behind the bottom note's link; empty shows its name alone.
    ComparisonPage(AppShared& app, NotesLibrary& library, ModelComparison& comparison, ComparisonStarts starts,
        QUrl makerSite = {}, QWidget* parent = nullptr);

    // The mode ids of the "Compare" segments, in their order.
    static const QStringList& modeIDs();
    // "smart", "openai", "cloud" or "local", from the lab's three switches.
    static QString modeID(const ModelComparison& comparison);
    static void setMode(ModelComparison& comparison, const QString& mode);
    // The letters of the outputs, then "Tie" and "Neither".
    static QStringList voteOptions(std::size_t outputCount);

    FeatureHeader* header() const { return header_; }
    SegmentedPicker* modePicker() const { return mode_; }
    QComboBox* smartPicker() const { return smart_; }
    QComboBox* challengerPicker() const { return challenger_; }
    QComboBox* streamingPicker() const { return streaming_; }
    QLabel* streamingNote() const { return streamingNote_; }
    BrandButton* primaryButton() const { return primary_; }
    BrandButton* fileButton() const { return file_; }
    BrandButton* sampleButton() const { return sample_; }
    BrandButton* cancelButton() const { return cancel_; }
    QProgressBar* levelMeter() const { return meter_; }
    QProgressBar* activity() const { return activity_; }
    QLabel* statusLine() const { return status_; }
    QLabel* captureSummary() const { return captureSummary_; }
    BrandButton* playButton() const { return play_; }
    BrandButton* deleteButton() const { return delete_; }
    QLabel* cardNote() const { return cardNote_; }
    QWidget* trialRow() const { return trialRow_; }
    QComboBox* trialPicker() const { return trialPicker_; }
    BrandButton* exportButton() const { return export_; }
    QWidget* resultSection() const { return result_; }
    QLabel* bottomNote() const { return bottomNote_; }

private:
    QWidget* controlsCard();
    QWidget* buttonRow();
    QWidget* captureBlock();
    QWidget* makeTrialRow();
    QWidget* bottomBlock();
    void refresh();
    void showLevel();
    void refreshTrials();
    // Rebuilds the result section when the shown trial changed in what the section draws.
    void showTrial();
    QWidget* outputCard(const ComparisonTrial& trial, std::size_t index);
    QWidget* voteRow(const ComparisonTrial& trial);

    AppShared& app_;
    NotesLibrary& library_;
    ModelComparison& comparison_;
    ComparisonStarts starts_;
    FeatureHeader* header_;
    SegmentedPicker* mode_ = nullptr;
    QComboBox* smart_ = nullptr;
    QWidget* smartBlock_ = nullptr;
    QComboBox* challenger_ = nullptr;
    QWidget* challengerBlock_ = nullptr;
    QComboBox* streaming_ = nullptr;
    QLabel* streamingNote_ = nullptr;
    QWidget* streamingBlock_ = nullptr;
    BrandButton* primary_ = nullptr;
    BrandButton* file_ = nullptr;
    BrandButton* sample_ = nullptr;
    BrandButton* cancel_ = nullptr;
    QProgressBar* meter_ = nullptr;
    QProgressBar* activity_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* capture_ = nullptr;
    QLabel* captureSummary_ = nullptr;
    QWidget* playback_ = nullptr;
    BrandButton* play_ = nullptr;
    BrandButton* delete_ = nullptr;
    QLabel* cardNote_ = nullptr;
    QWidget* trialRow_ = nullptr;
    QComboBox* trialPicker_ = nullptr;
    BrandButton* export_ = nullptr;
    QWidget* result_ = nullptr;
    QVBoxLayout* resultColumn_ = nullptr;
    QLabel* bottomNote_ = nullptr;
    QLabel* makerLink_ = nullptr;
    // What the result section shows now: the trial, whether revealed, and its choice.
    std::optional<std::tuple<QUuid, bool, std::optional<QString>>> shown_;
    bool showingTrials_ = false;
};

// The window's page: its lab (the window's, else the entry's), the entry's three starts, and the maker's site from
// the setting "link.speechEngineMaker". Without a lab the page is empty.
QWidget* makeComparisonPage(AppShared& app, NotesLibrary& library, ComparisonEntry& entry, WindowState& window);

} // namespace zindle
