/*
 * Shows the entries of the window's file dump as cards and passes the user's actions on to it. The
 * page keeps no files itself: buttons and menus call dump_ with an entry's id, and the watch on
 * its files and status then runs refresh(), which reuses, adds or drops cards by id. A one-second
 * timer, running while the page is shown, renews just the remaining-time texts through
 * refreshLives(). Without a dump the page is built but stays inactive.
 */
#include "Views/FileDumpPage.h"

#include "Commands/Files/FileDumpStore.h"
#include "Hub/FileDumpPopover.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"
#include "Support/Async/Clock.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QBoxLayout>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace zindle {

namespace {

// A path on one line, shortened in its middle to the width it is given; the whole path is its tooltip.
class PathLabel final : public QLabel
{
public:
    PathLabel()
    {
        setFont(BrandTypography::caption());
        setTextFormat(Qt::PlainText);
        // Ignoring the width hint lets the label become narrower than its text. Otherwise a long
        // path would push the card wider, and there would be no reason to shorten it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tint(this, BrandTheme::muted);
    }
    void setPath(const QString& path)
    {
        // The full path is kept apart from the label's text, which holds the shortened form; a
        // wider label can then show more of it again.
        path_ = path;
        // A file's name is outside text: a tooltip would take markup in it for its own.
        setToolTip(QStringLiteral("<qt>%1</qt>").arg(path.toHtmlEscaped()));
        setAccessibleName(path);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, std::max(0, width()))); }
    QString path_;
};

// The times this page hands to the dump and to lifeText() come from here, so pinning, expiry and
// countdown are measured by the same clock.
QDateTime now()
{
    return Clock::current().currentDateTime();
}

} // namespace

FileDumpPage::FileDumpPage(WindowState& window, QWidget* parent) : QWidget(parent), dump_(window.fileDump)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new FeatureHeader(QStringLiteral("Files, within reach."),
        QStringLiteral("Say “Add the last two files from Downloads to my file dump”, or add copied files. Pin "
                       "anything you want to keep here.")));

    auto* row = new QHBoxLayout;
    add_ = new BrandButton(QStringLiteral("Add copied files"), BrandButton::Style::primary);
    row->addWidget(add_);
    row->addStretch();
    count_ = textLabel(QString(), 13, QFont::Normal, BrandTheme::muted);
    row->addWidget(count_);
    column->addLayout(row);
    QLabel* note = paragraph(QStringLiteral("Unpinned entries disappear after 2 hours. Originals stay where they are; "
                                            "removing an entry never deletes a file. Unpinning starts a fresh 2-hour "
                                            "timer."),
        12);
    note->setFont(BrandTypography::caption());
    column->addWidget(note);

    empty_ = new QWidget;
    auto* empty = new QVBoxLayout(empty_);
    empty->setContentsMargins(0, 28, 0, 28);
    empty->addWidget(textLabel(QStringLiteral("Your file dump is empty."), 13, QFont::Normal, BrandTheme::muted));
    column->addWidget(empty_);
    cards_ = new QVBoxLayout;
    cards_->setSpacing(18);
    column->addLayout(cards_);
    status_ = new SelectableText(12, BrandTheme::ink);
    status_->setFont(BrandTypography::caption());
    status_->setAccessibleName(QStringLiteral("File dump status"));
    column->addWidget(status_);
    column->addStretch();

    // The layout above is complete in either case. The connections, the watch and the timer come
    // after this return, so handlers on cards can rely on dump_, while the show and hide events
    // have to test for themselves.
    if (!dump_) {
        add_->setEnabled(false);
        count_->setText(FileDumpPopover::countText(0));
        status_->hide();
        return;
    }
    connect(add_, &QPushButton::clicked, this, [this] { dump_->addClipboard(); });
    watch(this, [this] { refresh(); }, dump_->files, dump_->status);
    // The timer is only prepared here; showEvent() starts it. Each tick rewrites texts and leaves
    // the cards and their order alone.
    tick_ = new QTimer(this);
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, &FileDumpPage::refreshLives);
    refresh();
}

void FileDumpPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!dump_)
        return;
    // The timer stands still while the page is hidden, so the dump is first brought up to the
    // present time and the countdown resumes after that.
    dump_->expire(now());
    tick_->start();
}

void FileDumpPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The countdown is only read while the page is seen.
    if (tick_)
        tick_->stop();
}

QWidget* FileDumpPage::card(const QUuid& id) const
{
    const auto found = shown_.find(id);
    return found == shown_.end() ? nullptr : found->second.card;
}

// Builds the parts of a card and returns pointers to those that change. Name, path, remaining time
// and the pin action's text are still blank; refresh() fills them in right after.
FileDumpPage::EntryCard FileDumpPage::makeCard(const QUuid& id)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new QLabel;
    icon->setFixedSize(32, 32);
    row->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    QLabel* name = textLabel(QString(), 14, QFont::Medium);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    auto* path = new PathLabel;
    texts->addWidget(path);
    auto* pinned = new QWidget;
    auto* pinnedRow = new QHBoxLayout(pinned);
    pinnedRow->setContentsMargins(0, 0, 0, 0);
    pinnedRow->setSpacing(5);
    pinnedRow->addWidget(themedSymbol(QStringLiteral("pin.fill"), 10, BrandTheme::ink));
    QLabel* pinnedText = textLabel(QStringLiteral("Pinned"), 11);
    pinnedText->setFont(BrandTypography::caption());
    pinnedRow->addWidget(pinnedText);
    pinnedRow->addStretch();
    texts->addWidget(pinned);
    QLabel* life = textLabel(QString(), 11, QFont::Normal, BrandTheme::muted);
    life->setFont(BrandTypography::caption());
    texts->addWidget(life);
    row->addLayout(texts, 1);

    auto* open = new BrandButton(QStringLiteral("Open"), BrandButton::Style::secondary);
    auto* copy = new BrandButton(QStringLiteral("Copy"), BrandButton::Style::secondary);
    // The handlers hold the id, not a copy of the file, so they act on the entry as the dump has
    // it at the moment of the click.
    connect(open, &QPushButton::clicked, this, [this, id] { dump_->open(id); });
    connect(copy, &QPushButton::clicked, this, [this, id] { dump_->copy(id); });
    row->addWidget(open);
    row->addWidget(copy);

    auto* more = new QToolButton;
    more->setAutoRaise(true);
    // The button has no action of its own, so a press opens the menu at once.
    more->setPopupMode(QToolButton::InstantPopup);
    more->setFixedWidth(24);
    more->setIcon(symbolIcon(QStringLiteral("ellipsis"), 14, BrandTheme::ink2.current()));
    more->setAccessibleName(QStringLiteral("More"));
    more->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    auto* menu = new BrandMenu(more);
    QAction* pin = menu->addAction(QString());
    connect(pin, &QAction::triggered, this, [this, id] { dump_->togglePin(id, now()); });
    connect(menu->addAction(QStringLiteral("Show in your file manager")), &QAction::triggered, this, [this, id] {
        // The dump may have no usable location for the entry; the optional is then empty and the
        // click does nothing.
        if (const std::optional<QUrl> file = dump_->available(id))
            revealFile(file->toLocalFile());
    });
    connect(menu->addAction(QStringLiteral("Remove from file dump")), &QAction::triggered, this,
        [this, id] { dump_->remove(id); });
    more->setMenu(menu);
    row->addWidget(more);

    QWidget* surface = wideFeatureCard(content);
    surface->setObjectName(id.toString(QUuid::WithoutBraces));
    // The icon is looked up once, when the card is made. Later refreshes do not touch it.
    for (const DumpFile& file : dump_->files.get()) {
        if (file.id == id)
            icon->setPixmap(QFileIconProvider().icon(QFileInfo(file.path)).pixmap(32, 32));
    }
    // The values are matched to the members of EntryCard by position, so their order here must
    // follow the order of its declaration.
    return {surface, name, path, life, pinned, pin};
}

// Cards still needed move from shown_ to kept, so those left in shown_ belong to entries the dump
// no longer has. Appending each card in sorted order also sorts the layout: with A, B on screen
// and B, A wanted, B goes to the end, then A, which leaves B, A.
void FileDumpPage::refresh()
{
    const std::vector<DumpFile> sorted = dump_->sortedFiles();
    std::map<QUuid, EntryCard> kept;
    order_.clear();
    for (const DumpFile& file : sorted) {
        auto found = shown_.find(file.id);
        EntryCard entry = found != shown_.end() ? found->second : makeCard(file.id);
        if (found != shown_.end())
            shown_.erase(found);
        entry.name->setText(file.name);
        entry.name->setAccessibleName(file.name);
        // The cast holds because makeCard() puts a PathLabel there. setPath() is needed to renew
        // the tooltip and the shortening as well as the text.
        static_cast<PathLabel*>(entry.path)->setPath(file.path);
        // A pinned entry shows the pin line and an unpinned one its remaining time, never both.
        entry.pinned->setVisible(file.pinned);
        entry.life->setVisible(!file.pinned);
        entry.pin->setText(file.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
        cards_->addWidget(entry.card); // moves a kept card to its place in the order
        kept.emplace(file.id, entry);
        order_.push_back(file.id);
    }
    for (auto& [id, gone] : shown_) {
        // A menu of this card may be what removed it: let its click finish first.
        gone.card->hide();
        gone.card->deleteLater();
    }
    // refreshLives() finds its labels through shown_, so the new map has to be in place before
    // that call, or new cards would start without a time.
    shown_ = std::move(kept);
    refreshLives();
    count_->setText(FileDumpPopover::countText(int(dump_->files->size())));
    empty_->setVisible(dump_->files->empty());
    status_->setText(dump_->status);
    status_->setVisible(!dump_->status->isEmpty());
}

void FileDumpPage::refreshLives()
{
    // The time is read once, so all cards in a pass are measured against the same moment. A file
    // without a card yet is skipped; refresh() calls this again once it has made one.
    const QDateTime current = now();
    for (const DumpFile& file : dump_->files.get()) {
        if (const auto found = shown_.find(file.id); found != shown_.end())
            found->second.life->setText(FileDumpPopover::lifeText(file, current));
    }
}

} // namespace zindle
