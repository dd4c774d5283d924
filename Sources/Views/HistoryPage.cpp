/*
 * Shows the saved notes as a searchable column of cards, making them in steps as the user scrolls.
 * refresh is the centre: a changed history, an edited search and a raised limit all lead to it,
 * and it brings the cards in line with library_.history, window_.search and shownLimit_. Cards are
 * kept by note id and reused, so a note that drops out of the search is hidden, not destroyed. The
 * enclosing scroll area is looked up when the page is shown, and its bar then drives the limit.
 */
#include "Views/HistoryPage.h"

#include "AppStore/NotesLibrary.h"
#include "Kit/BrandTypography.h"
#include "Support/Text/Characters.h"
#include "Views/NoteCard.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <set>

namespace zindle {

HistoryPage::HistoryPage(NotesLibrary& library, WindowState& window, QWidget* parent)
    : QWidget(parent), library_(library), window_(window)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(pageTitle(QStringLiteral("A home for your words."),
        QStringLiteral("Every dictation, saved as a note on this computer.")));

    auto* bar = new Panel(10, BrandTheme::surface, 1);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 14, 14, 14);
    row->addWidget(themedSymbol(QStringLiteral("magnifyingglass"), 14, BrandTheme::muted));
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search your notes"));
    search_->setAccessibleName(QStringLiteral("Search your notes"));
    search_->setFrame(false);
    search_->setFont(BrandTypography::font(13));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    tint(search_, BrandTheme::ink);
    // The search text lives in the window's state, so a page built anew starts with the last
    // search.
    search_->setText(window_.search);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        window_.search = text;
        // A new search starts again at one step of cards, so a limit raised by earlier scrolling
        // does not make a large batch at once.
        shownLimit_ = cardsPerStep;
        refresh();
    });
    row->addWidget(search_, 1);
    clear_ = new QPushButton(QStringLiteral("Clear history"));
    clear_->setFlat(true);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setFont(BrandTypography::font(13, QFont::Medium));
    clear_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 4px; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    clear_->setPalette(QPalette(QColor(0xD9, 0x3F, 0x3F)));
    QPalette destructive = clear_->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xD9, 0x3F, 0x3F));
    clear_->setPalette(destructive);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (window_.confirmClearHistory)
            window_.confirmClearHistory();
    });
    row->addWidget(clear_);
    column->addWidget(bar);

    empty_ = emptyState(QStringLiteral("Nothing lost in conversation."),
        QStringLiteral("Start a dictation to save your first note."), QStringLiteral("clock"));
    column->addWidget(empty_);
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(20);
    column->addLayout(list_);
    column->addStretch();

    watch(this, [this] { refresh(); }, library.history);
    refresh();
}

// An empty search matches every note. Otherwise a hit in either the cleaned or the raw text is
// enough, so a word that cleaning removed can still be found.
bool HistoryPage::matches(const Transcript& note, const QString& search)
{
    return search.isEmpty() || containsIgnoringCase(note.text, search) || containsIgnoringCase(note.raw, search);
}

std::vector<NoteCard*> HistoryPage::visibleCards() const
{
    std::vector<NoteCard*> shown;
    for (int i = 0; i < list_->count(); ++i) {
        // isHidden tells whether the card itself was hidden, so the matches are still listed while
        // the page is off screen, where isVisible would be false for all of them.
        if (auto* card = qobject_cast<NoteCard*>(list_->itemAt(i)->widget()); card && !card->isHidden())
            shown.push_back(card);
    }
    return shown;
}

void HistoryPage::refresh()
{
    const std::vector<Transcript>& notes = library_.history;
    clear_->setVisible(!notes.empty());
    empty_->setVisible(notes.empty());

    std::set<QUuid> present;
    for (const Transcript& note : notes)
        present.insert(note.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        // A card may be the one whose menu deleted it: it goes on a later turn.
        list_->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        // The entry leaves the map at once, so no later refresh can reach a card that is waiting
        // to be deleted.
        it = cards_.erase(it);
    }
    // Cards are made only for the matches that have been scrolled to; the rest wait until the column nears its end.
    std::set<QUuid> shown;
    int position = 0;
    matches_ = 0;
    for (const Transcript& note : notes) {
        if (!matches(note, window_.search))
            continue;
        // Matches are counted past the limit as well, because showMoreWhenNearTheEnd compares this
        // total with shownLimit_ to learn whether any are left.
        ++matches_;
        if (position >= shownLimit_)
            continue;
        // A new id yields a null pointer in the map, and the reference lets the card made below be
        // stored there directly.
        NoteCard*& card = cards_[note.id];
        if (!card)
            card = new NoteCard(note, library_);
        else if (!(card->note() == note))
            card->setNote(note);
        // The slots before position are already settled, so a card is either in place, further
        // down or not yet in the layout. With A, B and C laid out and only A and C matching, C
        // moves from slot 2 to 1 and the hidden B falls behind it.
        if (list_->indexOf(card) != position) {
            list_->removeWidget(card);
            list_->insertWidget(position, card);
        }
        card->show();
        shown.insert(note.id);
        ++position;
    }
    for (auto& [id, card] : cards_) {
        if (!shown.contains(id))
            card->hide();
    }
}

void HistoryPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lookup waits for a show event because the page may not have its ancestors yet when it is
    // constructed. Once a bar is found, later shows return here, which keeps the signals from
    // being connected twice.
    if (scroller_)
        return;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            scroller_ = area->verticalScrollBar();
            connect(scroller_, &QScrollBar::valueChanged, this, &HistoryPage::showMoreWhenNearTheEnd);
            // The range also changes when cards are added or the window is resized, so a column
            // too short to scroll still gets further steps.
            connect(scroller_, &QScrollBar::rangeChanged, this, &HistoryPage::showMoreWhenNearTheEnd);
            break;
        }
    }
}

void HistoryPage::showMoreWhenNearTheEnd()
{
    if (!scroller_ || matches_ <= shownLimit_)
        return;
    // Near the end means within one page of the bottom. With a maximum of 3000 and a page step of
    // 600, nothing is added until the value reaches 2400.
    if (scroller_->value() < scroller_->maximum() - scroller_->pageStep())
        return;
    shownLimit_ += cardsPerStep;
    refresh();
}

// Adds a step whatever the scroll position; a limit beyond the number of matches is harmless, as
// refresh stops at the last note.
void HistoryPage::showMore()
{
    shownLimit_ += cardsPerStep;
    refresh();
}

} // namespace zindle
