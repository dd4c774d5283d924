#pragma once
// The home page: the greeting, what the app still needs before dictation works, the dictation button, three totals
// of the notes library and the latest note. It keeps no state; it follows the app in place. Main thread.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zindle {

class AppShared;
class LocalModelsState;
class ProviderKeys;
class NoteProjects;
class NotesLibrary;
class DictationSession;
class BrandButton;
class NoteCard;
class SetupRow;
class StatTile;

class OverviewPage final : public QWidget
{
    Q_OBJECT
public:
    explicit OverviewPage(AppShared& app, DictationSession& session, NotesLibrary& library, NoteProjects& projects,
        ProviderKeys& keys, LocalModelsState& localModels, QWidget* parent = nullptr);

    QWidget* setupCard() const { return setupCard_; }
    SetupRow* setupRow(int index) const { return rows_[index]; }
    BrandButton* dictationButton() const { return dictate_; }
    StatTile* total(int index) const { return totals_[index]; }
    NoteCard* latestCard() const { return latest_; }
    QWidget* emptyLatest() const { return empty_; }
    QLabel* elapsedLabel() const { return elapsed_; }

private:
    QWidget* makeSetupCard();
    QWidget* makeDictationCard();
    void refreshSetup();
    void refreshDictation();
    void refreshTotals();
    void refreshLatest();

    AppShared& app_;
    DictationSession& session_;
    NotesLibrary& library_;
    NoteProjects& projects_;
    ProviderKeys& keys_;
    LocalModelsState& localModels_;
    QWidget* setupCard_ = nullptr;
    SetupRow* rows_[3] = {};
    QLabel* sessionTitle_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* elapsed_ = nullptr;
    BrandButton* dictate_ = nullptr;
    StatTile* totals_[3] = {};
    QVBoxLayout* latestSlot_ = nullptr;
    NoteCard* latest_ = nullptr;
    QWidget* empty_ = nullptr;
};

} // namespace zindle
