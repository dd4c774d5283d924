/*
 * Builds a fixed set of row widgets once and refills them from the store, so entries come and go
 * without widgets being created or deleted. A change to the store's files or status runs
 * refresh(), which gives each row the id of the entry it shows; a click goes through act(), which
 * looks that id up again before calling the store. Between changes a one-second timer, running
 * while the popup is shown, rewrites just the remaining times.
 */
#include "Hub/FileDumpPopover.h"

#include "Commands/Files/FileDumpStore.h"
#include "Hub/HubStyle.h"
#include "Kit/SymbolIcon.h"
#include "Support/Async/Clock.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace zindle {
namespace {

// What is left of a row for the name: the popup less its insets, the row's insets, and the two buttons with theirs.
constexpr int nameWidth = 248 - 2 * 12 - 2 * 7 - 2 * (20 + 7);

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// Plain text matters here because file names go into these labels, and Qt would otherwise render a
// name that looks like markup.
QLabel* label(double pixels, QFont::Weight weight, double opacity, QWidget* parent)
{
    auto* text = new QLabel(parent);
    text->setTextFormat(Qt::PlainText);
    text->setFont(HubStyle::font(pixels, weight));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, white(opacity));
    text->setPalette(palette);
    return text;
}

// Plain buttons: no bezel, white symbols and text.
QPushButton* plainButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: white; }"));
    return button;
}

QPushButton* symbolButton(const QString& symbol, QWidget* parent)
{
    QPushButton* button = plainButton(parent);
    button->setIcon(symbolIcon(symbol, 12, Qt::white));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(20, 20);
    return button;
}

// The symbol buttons carry no text, so the tooltip's words also serve as the name that assistive
// tools read.
void setHelp(QWidget* widget, const QString& help)
{
    widget->setToolTip(help);
    widget->setAccessibleName(help);
}

// "1 hr, 59 min", "4 min, 2 sec", "30 sec": the two largest units, as a countdown reads.
QString timeLeft(qint64 seconds)
{
    // 7199 seconds give 1 hour, 59 minutes and 59 seconds and read "1 hr, 59 min"; 3605 read "1
    // hr", as the zero minutes are skipped and seconds are not shown beside hours. 0 reads "0
    // sec".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    auto unit = [](qint64 amount, const char* name) {
        return QString::number(amount) + QLatin1Char(' ') + QLatin1String(name);
    };
    if (hours > 0)
        return minutes > 0 ? unit(hours, "hr") + QStringLiteral(", ") + unit(minutes, "min") : unit(hours, "hr");
    if (minutes > 0)
        return rest > 0 ? unit(minutes, "min") + QStringLiteral(", ") + unit(rest, "sec") : unit(minutes, "min");
    return unit(rest, "sec");
}

} // namespace

// The store is held by reference and must outlive the popup. The observers and the closing
// refresh() come last because refresh() touches the rows and labels made before them.
FileDumpPopover::FileDumpPopover(FileDumpStore& dump, std::function<void()> openAll, QWidget* parent)
    : QWidget(parent), dump_(dump), countdown_(new QTimer(this))
{
    setFixedSize(248, 240);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->addWidget(label(9, QFont::DemiBold, 1, this));
    static_cast<QLabel*>(header->itemAt(0)->widget())->setText(QStringLiteral("FILE DUMP"));
    header->addStretch();
    openAll_ = symbolButton(QStringLiteral("arrow.up.right.square"), this);
    setHelp(openAll_, QStringLiteral("Open file dump"));
    connect(openAll_, &QPushButton::clicked, this, [openAll = std::move(openAll)] {
        // Calling an empty std::function throws, so a popup made without a callback ignores the
        // click.
        if (openAll)
            openAll();
    });
    header->addWidget(openAll_);
    column->addLayout(header);

    empty_ = label(11, QFont::Normal, 0.8, this);
    empty_->setText(
        QStringLiteral("Ask Zindle for your latest Downloads, or copy files in your file manager and add them here."));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(empty_, 1);
    for (int i = 0; i < rowCount; ++i) {
        rows_[size_t(i)] = makeRow(i);
        column->addWidget(rows_[size_t(i)].box);
    }
    // With the hint hidden this spacer takes up the spare height and keeps the actions at the
    // bottom. While the hint is visible, its stretch of 1 wins over the 0 here.
    column->addStretch(0);

    auto* actions = new QHBoxLayout;
    add_ = plainButton(this);
    add_->setText(QStringLiteral("Add copied files"));
    add_->setFont(HubStyle::font(10));
    connect(add_, &QPushButton::clicked, this, [this] { dump_.addClipboard(); });
    actions->addWidget(add_);
    actions->addStretch();
    count_ = label(10, QFont::Normal, 0.65, this);
    actions->addWidget(count_);
    column->addLayout(actions);

    status_ = label(8, QFont::Normal, 0.7, this);
    status_->setWordWrap(true);
    // At most two lines.
    status_->setMaximumHeight(2 * QFontMetrics(status_->font()).lineSpacing());
    column->addWidget(status_);

    dump_.files.observe(this, [this](const auto&) { refresh(); });
    dump_.status.observe(this, [this](const auto&) { refresh(); });
    // Only the interval is set here; showEvent() starts the timer.
    countdown_->setInterval(1000);
    connect(countdown_, &QTimer::timeout, this, &FileDumpPopover::tick);
    refresh();
}

QString FileDumpPopover::countText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString FileDumpPopover::lifeText(const DumpFile& file, const QDateTime& now)
{
    if (file.pinned)
        return QStringLiteral("Pinned");
    // With the two-hour lifetime, an entry added at 12:00:00 has 3690 seconds left at 12:58:30 and
    // reads "Expires in 1 hr, 1 min". An entry past its end that is still in the store reads "0
    // sec" instead of a negative time.
    const QDateTime ends = file.addedAt.addSecs(std::chrono::seconds(FileDumpStore::lifetime).count());
    return QStringLiteral("Expires in ") + timeLeft(std::max<qint64>(0, now.secsTo(ends)));
}

FileDumpPopover::Row FileDumpPopover::makeRow(int index)
{
    Row row{};
    row.box = new QWidget(this);
    auto* line = new QHBoxLayout(row.box);
    line->setContentsMargins(7, 7, 7, 7);
    line->setSpacing(7);
    row.open = plainButton(row.box);
    auto* lines = new QVBoxLayout(row.open);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    row.name = label(11, QFont::Medium, 1, row.open);
    row.life = label(8, QFont::Normal, 0.65, row.open);
    for (QLabel* text : {row.name, row.life}) {
        // The labels lie on top of the open button; letting the mouse through makes a click on the
        // text press the button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(text);
    }
    row.open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A button's size hint counts its own text and icon, not a layout inside it. Without this
    // minimum the two lines could be squeezed; the 3 is the spacing between them.
    row.open->setMinimumHeight(row.name->sizeHint().height() + 3 + row.life->sizeHint().height());
    line->addWidget(row.open, 1);
    row.pin = symbolButton(QStringLiteral("pin"), row.box);
    row.copy = symbolButton(QStringLiteral("doc.on.doc"), row.box);
    line->addWidget(row.pin);
    line->addWidget(row.copy);

    // The handlers capture the row's index, not an id, because the same row shows different
    // entries over time.
    connect(row.open, &QPushButton::clicked, this,
        [this, index] { act(index, [](FileDumpStore& dump, const QUuid& id) { dump.open(id); }); });
    connect(row.pin, &QPushButton::clicked, this, [this, index] {
        act(index,
            [](FileDumpStore& dump, const QUuid& id) { dump.togglePin(id, Clock::current().currentDateTime()); });
    });
    connect(row.copy, &QPushButton::clicked, this,
        [this, index] { act(index, [](FileDumpStore& dump, const QUuid& id) { dump.copy(id); }); });
    return row;
}

// A row acts on the entry it shows; one that went before the row was redrawn is left alone.
void FileDumpPopover::act(int index, const std::function<void(FileDumpStore&, const QUuid&)>& action)
{
    // A copy, not a reference: the action may change the store, whose observers run refresh() and
    // can overwrite the row's id while the action is still using it.
    const QUuid id = rows_[size_t(index)].id;
    const std::vector<DumpFile>& files = dump_.files.get();
    if (id.isNull() || std::none_of(files.begin(), files.end(), [&](const DumpFile& file) { return file.id == id; }))
        return;
    action(dump_, id);
}

void FileDumpPopover::refresh()
{
    const std::vector<DumpFile> sorted = dump_.sortedFiles();
    const QDateTime now = Clock::current().currentDateTime();
    empty_->setVisible(sorted.empty());
    for (int i = 0; i < rowCount; ++i) {
        Row& row = rows_[size_t(i)];
        const bool shown = size_t(i) < sorted.size();
        row.box->setVisible(shown);
        if (!shown) {
            // A null id makes act() ignore a row that shows nothing.
            row.id = QUuid();
            continue;
        }
        const DumpFile& file = sorted[size_t(i)];
        row.id = file.id;
        // nameWidth comes to 248 - 24 - 14 - 54 = 156 pixels. A longer name is cut with an
        // ellipsis and stays readable in full in the tooltip.
        row.name->setText(row.name->fontMetrics().elidedText(file.name, Qt::ElideRight, nameWidth));
        row.name->setToolTip(file.name);
        row.life->setText(lifeText(file, now));
        setHelp(row.open, QStringLiteral("Open ") + file.name);
        row.pin->setIcon(symbolIcon(file.pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), 12, Qt::white));
        setHelp(row.pin, (file.pinned ? QStringLiteral("Unpin ") : QStringLiteral("Pin ")) + file.name);
        setHelp(row.copy, QStringLiteral("Copy ") + file.name);
    }
    // Counts the whole store, not the visible rows: five entries show three rows and "5 files".
    count_->setText(countText(int(dump_.files->size())));
    const QString& status = dump_.status.get();
    status_->setText(status.isEmpty() ? QStringLiteral("Pin to keep \u00B7 Originals stay untouched") : status);
    // The row backgrounds are drawn by the popup itself, so it has to repaint when rows appear or
    // vanish.
    update();
}

// Touches the time lines alone. Names and ids stay as refresh() left them, so index i must still
// mean the same entry here as it did there.
void FileDumpPopover::tick()
{
    const QDateTime now = Clock::current().currentDateTime();
    const std::vector<DumpFile> sorted = dump_.sortedFiles();
    for (int i = 0; i < rowCount && size_t(i) < sorted.size(); ++i)
        rows_[size_t(i)].life->setText(lifeText(sorted[size_t(i)], now));
}

void FileDumpPopover::showEvent(QShowEvent*)
{
    // Sweeping comes before the redraw so that expired entries are not drawn. The explicit
    // refresh() is needed even when nothing expired, since the times went stale while the timer
    // was stopped.
    dump_.expire(Clock::current().currentDateTime());
    refresh();
    countdown_->start();
}

void FileDumpPopover::hideEvent(QHideEvent*)
{
    countdown_->stop();
}

void FileDumpPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.5f));
    for (const Row& row : rows_) {
        if (!row.box->isVisible())
            continue;
        QPainterPath background;
        // The boxes are direct children of the popup, so their geometry is already in the
        // painter's coordinates.
        background.addRoundedRect(QRectF(row.box->geometry()), 8, 8);
        painter.fillPath(background, white(0.07));
    }
}

} // namespace zindle
