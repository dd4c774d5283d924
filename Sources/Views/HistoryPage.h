#pragma once
// The history page: every saved note as a card, narrowed by a search of the cleaned and the recognised text, and
// the way to clear the whole history. Cards are kept by note id and updated in place. Main thread.

#include "Core/Transcript.h"

#include <QWidget>

#include <map>

class QLineEdit;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace zindle {

class NotesLibrary;
class NoteCard;
struct WindowState;

class HistoryPage final : public QWidget
{
    Q_OBJECT
public:
    HistoryPage(NotesLibrary& library, WindowState& window, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QPushButton* clearButton() const { return clear_; }
    QWidget* emptyView() const { return empty_; }
    // The cards shown, in order.
    std::vector<NoteCard*> visibleCards() const;

    // Whether `note` matches `search`: case is ignored, accents are not, and the search is used as typed.
    static bool matches(const Transcript& note, const QString& search);

    // Makes cards for the next matches, as scrolling near the end does.
    void showMore();
    int matchCount() const { return matches_; }

    static constexpr int cardsPerStep = 30;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showMoreWhenNearTheEnd();

    NotesLibrary& library_;
    WindowState& window_;
    QLineEdit* search_;
    QPushButton* clear_;
    QWidget* empty_;
    QVBoxLayout* list_;
    std::map<QUuid, NoteCard*> cards_;
    int shownLimit_ = cardsPerStep;
    int matches_ = 0;
    QScrollBar* scroller_ = nullptr;
};

} // namespace zindle
