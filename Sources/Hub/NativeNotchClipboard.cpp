/*
 * Builds the popup's labels, rows and buttons once at fixed places, then refills them from the
 * library's clipboard list in refresh(). The constructor runs the first refresh(); after that the
 * owner calls it when the list or the copied flag changes, as nothing here watches them. A click
 * on a row goes through invoke() and perform to the insert service, while a copy button goes
 * through copyEntry() to the copy service. The popup itself paints the plates behind the rows, so
 * the geometry in the constructor and in paintEvent() has to agree.
 */
#include "Hub/NativeNotchClipboard.h"

#include "AppStore/AppShared.h"
#include "AppStore/NotesLibrary.h"
#include "Hub/HubServices.h"
#include "Hub/HubStyle.h"
#include "Hub/NativeNotchStrip.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace zindle {
namespace {

QLabel* label(QWidget* parent, const QString& text, double pixels, QFont::Weight weight, double alpha)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(HubStyle::font(pixels, weight));
    QPalette palette = label->palette();
    QColor colour(Qt::white);
    colour.setAlphaF(float(alpha));
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

ClipboardRow::ClipboardRow()
{
    // Without a focus policy, a click leaves the keyboard focus where it was instead of moving it
    // to the row.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &ClipboardRow::invoke);
}

// Does nothing until both the entry and the callback are set. The callback gets a reference to the
// row's own copy, which holds until refresh() next assigns it.
void ClipboardRow::invoke()
{
    if (entry && perform)
        perform(*entry);
}

void ClipboardRow::paintEvent(QPaintEvent*)
{
    if (!entry)
        return;
    QPainter painter(this);
    const double width = this->width() - 15;
    QString text = entry->text;
    // Line breaks become spaces only in this copy, so the text draws on one line while the entry
    // keeps its breaks for inserting.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFont body = HubStyle::font(10);
    painter.setFont(body);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(9, 5, width, 15), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(body).elidedText(text, Qt::ElideRight, width));
    const QFont small = HubStyle::font(8);
    painter.setFont(small);
    painter.setPen(QColor(255, 255, 255, 191));
    painter.drawText(QRectF(9, 21, width, 12), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(small).elidedText(entry->source, Qt::ElideRight, width));
}

// The services are kept by reference and must outlive the popup. Their functions are looked up at
// click time, so one that is set later still works.
NativeNotchClipboard::NativeNotchClipboard(HubSubjects subjects, const HubServices& services)
    : subjects_(subjects), services_(services)
{
    resize(248, 188);
    setAttribute(Qt::WA_TranslucentBackground);
    QLabel* title = label(this, QStringLiteral("CLIPBOARD"), 9, QFont::Medium, 0.86);
    title->setGeometry(12, 11, 160, 16);
    auto* open = new NotchIcon(
        QStringLiteral("Open Clipboard"), QStringLiteral("arrow.up.right.square"),
        [this] { openSection(QStringLiteral("Clipboard")); }, this);
    open->setGeometry(211, 7, 25, 24);
    for (int i = 0; i < 3; ++i) {
        auto* row = new ClipboardRow;
        row->setParent(this);
        // Rows start at 32, 72 and 112 and are 36 high, so the last ends at 148, above the
        // Scratchpad button at 157.
        row->setGeometry(12, 32 + 40 * i, 194, 36);
        row->perform = [this](const ClipboardEntry& entry) {
            if (services_.insertClipboard)
                services_.insertClipboard(entry);
        };
        rows_[size_t(i)] = row;
        auto* copy =
            new NotchIcon(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), [this, i] { copyEntry(i); }, this);
        copy->setGeometry(210, 38 + 40 * i, 23, 24);
        copies_[size_t(i)] = copy;
    }
    empty_ = label(this, QStringLiteral("Copied text and dictations appear here."), 11, QFont::Normal, 0.85);
    empty_->setGeometry(16, 56, 216, 55);
    empty_->setWordWrap(true);
    auto* scratchpad = new NotchIcon(
        QStringLiteral("Open Scratchpad"), QStringLiteral("square.and.pencil"),
        [this] { openSection(QStringLiteral("Scratchpad")); }, this);
    scratchpad->setGeometry(12, 157, 26, 24);
    footer_ = label(this, QStringLiteral("Last 3 items"), 9, QFont::Normal, 0.8);
    footer_->setGeometry(114, 163, 120, 15);
    footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Comes last because refresh() uses the rows, copy buttons and both labels.
    refresh();
}

void NativeNotchClipboard::openSection(const QString& section)
{
    subjects_.app.section = section;
    subjects_.app.showWindow();
}

void NativeNotchClipboard::copyEntry(int i)
{
    // The library's present list is read here, not the row's entry, and it may have shrunk since
    // the last refresh(): with two items left, button 2 does nothing.
    if (int(subjects_.library.clipboardItems->size()) <= i || !services_.copy)
        return;
    services_.copy((*subjects_.library.clipboardItems)[size_t(i)].text);
}

// Slots beyond the end of the list are emptied and hidden, so with one item rows 1 and 2 disappear
// along with their copy buttons.
void NativeNotchClipboard::refresh()
{
    const std::vector<ClipboardEntry> items = subjects_.library.clipboardItems.get();
    for (size_t i = 0; i < 3; ++i) {
        std::optional<ClipboardEntry> entry;
        if (i < items.size())
            entry = items[i];
        rows_[i]->entry = entry;
        rows_[i]->setVisible(entry.has_value());
        rows_[i]->setAccessibleName(entry ? entry->text : QStringLiteral("Clipboard item"));
        rows_[i]->update();
        copies_[i]->setVisible(entry.has_value());
    }
    empty_->setVisible(items.empty());
    footer_->setText(subjects_.library.copied ? QStringLiteral("Copied!") : QStringLiteral("Last 3 items"));
    update();
}

void NativeNotchClipboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(HubStyle::popupOutline(QRectF(rect())), QColor(0, 0, 0, 112));
    const size_t rows = std::min<size_t>(subjects_.library.clipboardItems->size(), 3);
    for (size_t i = 0; i < rows; ++i) {
        QPainterPath row;
        // One plate spans a row and its copy button: it runs from 12 to 236, the row from 12 to
        // 206 and the button from 210 to 233.
        row.addRoundedRect(QRectF(12, 32 + 40 * double(i), 224, 36), 8, 8);
        painter.fillPath(row, QColor(0, 0, 0, 36));
    }
}

} // namespace zindle
