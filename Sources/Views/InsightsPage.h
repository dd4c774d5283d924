#pragma once
// The insights page: the saved dictations as usage figures (words, time saved against typing, cleaned dictations,
// the streak, eight weeks of daily activity and the apps the text went to), for all dictations or those of one
// route. Every figure is made afresh from the library's history on each change; only the scope is kept, in the
// user's settings. Main thread.

#include "Views/UsageTimeComparison.h"

#include <QWidget>

#include <array>
#include <vector>

class QGridLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace zindle {

class AppShared;
class ProviderKeys;
class NotesLibrary;
class SegmentedPicker;
struct WindowState;

class InsightsPage final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int activityDays = 56;

    InsightsPage(
        AppShared& app, NotesLibrary& library, ProviderKeys& keys, WindowState& window, QWidget* parent = nullptr);

    UsageScope scope() const { return scope_; }
    SegmentedPicker* scopePicker() const { return picker_; }
    QLabel* lockedNotice() const { return locked_; }
    QLabel* localWords() const { return localWords_; }
    QLabel* cloudWords() const { return cloudWords_; }
    QLabel* wordsValue() const { return metrics_[0]; }
    QLabel* savedValue() const { return metrics_[2]; }
    QLabel* summary() const { return summary_; }
    QLabel* typingTime() const { return typing_.time; }
    QLabel* speakingTime() const { return speaking_.time; }
    QProgressBar* typingBar() const { return typing_.bar; }
    QProgressBar* speakingBar() const { return speaking_.bar; }
    // Cell 0 is 55 days ago, the last one today.
    QWidget* activityCell(int index) const { return cells_.at(size_t(index)); }
    QLabel* emptyBreakdown() const { return emptyBreakdown_; }
    // The breakdown's rows shown, in order: each app's name and count.
    std::vector<std::pair<QString, qsizetype>> breakdown() const;

private:
    struct TimeRow
    {
        QLabel* time = nullptr;
        QProgressBar* bar = nullptr;
    };
    struct AppRow
    {
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* count = nullptr;
    };

    QWidget* makeScopeRow();
    QWidget* metricCard(const QString& title, const QString& icon, QLabel*& value);
    QWidget* makeTimeCard();
    QWidget* timeRow(const QString& title, TimeRow& row);
    QWidget* makeActivityCard();
    QWidget* makeBreakdownCard();
    void choose(UsageScope scope);
    void refresh();
    void refreshActivity(const std::vector<Transcript>& selected);
    void refreshBreakdown(const std::vector<Transcript>& selected);

    AppShared& app_;
    NotesLibrary& library_;
    ProviderKeys& keys_;
    WindowState& window_;
    UsageScope scope_;
    SegmentedPicker* picker_ = nullptr;
    QLabel* locked_ = nullptr;
    QLabel* localWords_ = nullptr;
    QLabel* cloudWords_ = nullptr;
    std::array<QLabel*, 3> metrics_{};
    QLabel* summary_ = nullptr;
    TimeRow typing_;
    TimeRow speaking_;
    std::vector<QWidget*> cells_;
    QLabel* emptyBreakdown_ = nullptr;
    QVBoxLayout* breakdownRows_ = nullptr;
    std::vector<AppRow> appRows_;
    qsizetype shownApps_ = 0;
};

} // namespace zindle
