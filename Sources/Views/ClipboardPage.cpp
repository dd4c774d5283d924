/*
 * Shows the library's clipboard entries as cards and keeps them in step with it. The widgets hold
 * no state that counts: clicks write to the library or call it, and the watch set up in the
 * constructor answers a change with refresh(). That method removes the cards of vanished entries,
 * makes cards for new ones and puts them all in list order. Cards are matched to entries by id, so
 * a card outlives changes around it, and its buttons look the entry up again when clicked.
 */
#include "Views/ClipboardPage.h"

#include "AppStore/NotesLibrary.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>

namespace zindle {

namespace {

// A check box in the window's colours: a rounded box that fills with the accent and shows a tick when on. It keeps
// QCheckBox's keys, clicks and accessibility, and only draws itself.
class BrandCheckBox final : public QCheckBox
{
public:
    explicit BrandCheckBox(const QString& text) : QCheckBox(text)
    {
        setFont(BrandTypography::font(13));
        setCursor(Qt::PointingHandCursor);
        // The colours are read at paint time, so a repaint is enough to take on a changed
        // environment.
        connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        // The width is box, gap, text and 2 spare pixels: a text 100 wide gives 16 + 8 + 100 + 2 =
        // 126. The height is the larger of box and line, plus 4. paintEvent places the text with
        // the same constants, so the two have to change together.
        const QFontMetrics metrics(font());
        return {box + gap + metrics.horizontalAdvance(text()) + 2, std::max(box, metrics.height()) + 4};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget takes the click, because the style's own idea of where box and label lie
    // does not match what is drawn here.
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixels put the one-pixel outline on whole pixels. At height 22 the top is (22 -
        // 16) / 2 + 0.5 = 3.5 and the side is 15, so the square runs from 3.5 to 18.5.
        const QRectF square(1.5, (height() - box) / 2.0 + 0.5, box - 1, box - 1);
        QPainterPath path;
        path.addRoundedRect(square, 4, 4);
        if (isChecked()) {
            painter.fillPath(path, BrandTheme::accent.current(isEnabled() ? 1 : 0.4));
            QPainterPath tick;
            tick.moveTo(square.left() + 3.5, square.center().y());
            tick.lineTo(square.left() + 6.5, square.bottom() - 4);
            tick.lineTo(square.right() - 3.5, square.top() + 4);
            painter.strokePath(tick, QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            painter.fillPath(path, BrandTheme::surface.current());
            painter.strokePath(path, QPen(BrandTheme::borderStrong.current(), 1));
        }
        // Drawn last on the same path, so the focus ring covers the border whether the box is on
        // or off.
        if (hasFocus())
            painter.strokePath(path, QPen(BrandTheme::accent.current(0.7), 2));
        painter.setPen(BrandTheme::ink.current(isEnabled() ? 1 : 0.5));
        painter.drawText(QRect(box + gap, 0, width() - box - gap, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int box = 16;
    static constexpr int gap = 8;
};

QLabel* caption(const QString& text)
{
    QLabel* label = paragraph(text, 0);
    label->setFont(BrandTypography::caption());
    return label;
}

// The pointer leads into the given vector and holds only until that list changes, so callers use
// it at once and keep the id instead. Null when no entry has the id.
const ClipboardEntry* entryOf(const std::vector<ClipboardEntry>& entries, const QUuid& id)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const ClipboardEntry& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

} // namespace

ClipboardPage::ClipboardPage(NotesLibrary& library, QWidget* parent) : QWidget(parent), library_(library)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new FeatureHeader(QStringLiteral("Ready when you need it."),
        QStringLiteral("Your last three copied texts and dictations, together.")));

    auto* pickUp = new QWidget;
    auto* pickUpColumn = new QVBoxLayout(pickUp);
    pickUpColumn->setContentsMargins(0, 0, 0, 0);
    pickUpColumn->setSpacing(14);
    remember_ = new BrandCheckBox(QStringLiteral("Remember copied text"));
    // The clicked signal comes from the user's action and not from setChecked, so refresh() can
    // set the box without writing the setting back.
    connect(remember_, &QAbstractButton::clicked, this, [this](bool on) { library_.clipboardMonitoring = on; });
    pickUpColumn->addWidget(remember_, 0, Qt::AlignLeft);
    pickUpColumn->addWidget(caption(QStringLiteral("Text only. Concealed and transient clipboard items are excluded. "
                                                   "Pause this to keep only new dictations in the list.")));
    storage_ = caption(QString());
    pickUpColumn->addWidget(storage_);
    column->addWidget(wideFeatureCard(pickUp));

    auto* list = new QWidget;
    cards_ = new QVBoxLayout(list);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(20);
    column->addWidget(list);
    empty_ = paragraph(QStringLiteral("Copy some text or dictate a note to start."), 13);
    column->addWidget(empty_);
    clear_ = new BrandButton(QStringLiteral("Clear this list"), BrandButton::Style::secondary);
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearList(); });
    column->addWidget(clear_, 0, Qt::AlignLeft);
    column->addWidget(caption(
        QStringLiteral("Clearing this list leaves your dictation History and current system clipboard unchanged.")));
    column->addStretch();

    watch(this, [this] { refresh(); }, library.clipboardItems, library.clipboardMonitoring, library.historyLocked);
    refresh();
}

// Builds a card with empty labels; refresh() fills them, for a new card as for an old one. The
// buttons capture the id and not the entry, since the list may be replaced while the card stands.
ClipboardPage::EntryCard ClipboardPage::makeCard(const QUuid& id)
{
    EntryCard made;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    made.source = textLabel(QString(), 0, QFont::Normal, BrandTheme::muted);
    made.source->setFont(BrandTypography::caption());
    // With its width hint ignored, a long source name cannot widen the card; the label gets
    // whatever the time and the button leave over.
    made.source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    made.time = textLabel(QString(), 0, QFont::Normal, BrandTheme::muted);
    made.time->setFont(BrandTypography::caption());
    made.copy = new BrandButton(QStringLiteral("Copy"), BrandButton::Style::secondary);
    heading->addWidget(made.source, 1);
    heading->addWidget(made.time);
    heading->addWidget(made.copy);
    column->addLayout(heading);
    made.text = new ClampedLabel(8);
    made.text->setFont(BrandTypography::font(14));
    column->addWidget(made.text);
    made.scratchpad = new BrandButton(QStringLiteral("Add to scratchpad"), BrandButton::Style::secondary);
    column->addWidget(made.scratchpad, 0, Qt::AlignLeft);
    // Each action reads the entry's whole text at the click, not the clamped lines shown.
    connect(made.copy, &QAbstractButton::clicked, this, [this, id] {
        // An entry that has left the list by the time of the click is simply not copied.
        if (const ClipboardEntry* entry = entryOf(library_.clipboardItems, id))
            library_.copy(entry->text);
    });
    connect(made.scratchpad, &QAbstractButton::clicked, this, [this, id] {
        if (const ClipboardEntry* entry = entryOf(library_.clipboardItems, id))
            library_.appendToScratchpad(entry->text);
    });
    made.card = wideFeatureCard(content);
    return made;
}

void ClipboardPage::clearList()
{
    // Emptied before persisting, because persistClipboard is handed no list. The assignment also
    // reaches the watch, which takes the cards away.
    library_.clipboardItems = std::vector<ClipboardEntry>{};
    library_.persistClipboard();
}

void ClipboardPage::refresh()
{
    remember_->setChecked(library_.clipboardMonitoring);
    storage_->setText(library_.historyLocked ? QStringLiteral("Held in memory until saved notes are unlocked.")
                                             : QStringLiteral("Stored locally in your encrypted note library."));
    const std::vector<ClipboardEntry>& entries = library_.clipboardItems;
    // Cards whose entry is gone leave first. They are hidden at once but deleted on a later turn,
    // as the change may come from a click on a button inside the card. Going on from what erase
    // returns keeps the iterator valid.
    for (auto card = shown_.begin(); card != shown_.end();) {
        if (entryOf(entries, card->first)) {
            ++card;
            continue;
        }
        card->second.card->hide();
        card->second.card->deleteLater();
        card = shown_.erase(card);
    }
    for (size_t position = 0; position < entries.size(); ++position) {
        const ClipboardEntry& entry = entries[position];
        auto found = shown_.find(entry.id);
        if (found == shown_.end())
            found = shown_.emplace(entry.id, makeCard(entry.id)).first;
        const EntryCard& card = found->second;
        card.source->setText(entry.source);
        card.time->setText(timeText(entry.date));
        card.text->setText(entry.text);
        // The label shows at most its clamped lines; a screen reader gets the whole text.
        card.text->setAccessibleName(entry.text);
        // Inserting a widget that the layout already holds moves it. With cards A, B and a list C,
        // A, B, card C goes in at 0, A moves to 1 and B to 2. Removed cards still waiting for
        // deletion are pushed behind the live ones.
        cards_->insertWidget(int(position), card.card);
    }
    empty_->setVisible(entries.empty());
    // An empty list takes no room, or the empty line would stand a double gap below the card.
    cards_->parentWidget()->setVisible(!entries.empty());
    clear_->setEnabled(!entries.empty());
}

// Reads the order from the layout, as the map is sorted by id. A removed card may still sit in the
// layout until its deletion, but it is no longer in the map and so is skipped.
std::vector<QUuid> ClipboardPage::shownEntries() const
{
    std::vector<QUuid> ids;
    for (int index = 0; index < cards_->count(); ++index) {
        for (const auto& [id, card] : shown_) {
            if (card.card == cards_->itemAt(index)->widget())
                ids.push_back(id);
        }
    }
    return ids;
}

// Null when the entry has no card. The button belongs to its card and goes with it, so the pointer
// should not be kept across a refresh.
BrandButton* ClipboardPage::copyButton(const QUuid& id) const
{
    const auto found = shown_.find(id);
    return found == shown_.end() ? nullptr : found->second.copy;
}

BrandButton* ClipboardPage::scratchpadButton(const QUuid& id) const
{
    const auto found = shown_.find(id);
    return found == shown_.end() ? nullptr : found->second.scratchpad;
}

ClampedLabel* ClipboardPage::entryText(const QUuid& id) const
{
    const auto found = shown_.find(id);
    return found == shown_.end() ? nullptr : found->second.text;
}

} // namespace zindle
