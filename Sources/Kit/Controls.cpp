/*
 * Draws and lays out small controls and keeps their colours in step with the theme. Colours are
 * read from BrandTheme at the moment of use: controls that paint themselves only need a repaint
 * when InterfaceEnvironment sends changed(), while those built on style sheets, icons or palettes
 * set these again. In the picker and the disclosure group a click and a call from the program meet
 * in one setter, which updates the state before the look and before any signal goes out.
 */
#include "Kit/Controls.h"

#include "Kit/BrandTheme.h"
#include "Kit/BrandTypography.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/SymbolIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zindle {

// QAbstractButton does the toggling by mouse and Space once the button is checkable. The colours
// are looked up in paintEvent(), so a theme change needs no more than update(); qOverload picks
// the version without arguments.
Switch::Switch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

namespace {

// The knob is nearly white in both appearances and in both states; off, the track is a solid grey a step darker
// than the card in light and lighter in dark, so that the switch reads as a control wherever it sits.
constexpr BrandColor offTrack = BrandTheme::adaptive(0xD6D6D1, 0x4A4A53);
constexpr BrandColor knobFill = BrandTheme::adaptive(0xFFFFFF, 0xEDEDEF);
constexpr BrandColor knobShade = BrandTheme::adaptive(0x18181B, 0x000000);

} // namespace

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    // The track leaves a margin for the focus ring, which keeps a gap to it so that it shows on the green track too.
    const QRectF track(3, (height() - 20) / 2.0, 36, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? BrandTheme::accent.current() : offTrack.current());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    if (hasFocus()) {
        // The ring's stroke is 1.5 wide and centred 2.25 outside the track, so it covers 1.5 to 3
        // pixels from it. That leaves a gap of 1.5 and just uses up the margin of 3; a wider ring
        // would be cut off at the widget's edge.
        const QRectF ring = track.adjusted(-2.25, -2.25, 2.25, 2.25);
        painter.setPen(QPen(BrandTheme::accent.current(0.8), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        painter.setPen(Qt::NoPen);
    }
    const double knob = track.height() - 4;
    // The knob is 16 across and keeps 2 pixels from the track's end: x is 3 + 2 = 5 when off and
    // 39 - 2 - 16 = 21 when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    // The shade goes down first, 0.75 lower, so that the knob covers all of it but a thin rim at
    // the bottom.
    painter.setBrush(knobShade.current(0.2));
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(knobFill.current());
    painter.drawEllipse(knobRect);
}

// The segments are children of the picker and take no focus themselves, so the arrow keys reach
// the picker's own keyPressEvent(). No segment is marked at first, as current_ starts at -1.
SegmentedPicker::SegmentedPicker(const QStringList& titles, const QString& accessibleName, QWidget* parent)
    : QWidget(parent), titles_(titles)
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(titles[i]);
        segment->setAccessibleName(titles[i]);
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setFont(BrandTypography::font(12, QFont::Medium));
        // A click has already flipped the segment's checked state when this runs. Choosing the
        // current segment again would leave it unchecked, were it not for choose() ending in
        // restyle(), which sets the state from current_.
        connect(segment, &QToolButton::clicked, this, [this, i] { choose(i); });
        segments_.append(segment);
    }
    restyle();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, &SegmentedPicker::restyle);
}

namespace {

constexpr int segmentSpacing = 2;

} // namespace

// The size of a single row with nothing wrapped: three segments of 60 give 180 + 2 × 2 = 184. The
// inner max keeps an empty picker at width 0 instead of -2.
QSize SegmentedPicker::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QToolButton* segment : segments_) {
        const QSize hint = segment->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
    }
    return {width + segmentSpacing * std::max(0, int(segments_.size()) - 1), height};
}

// Because rows wrap, the picker can shrink until one segment fills a row. With no segments the
// result stays an invalid QSize, which Qt takes as no minimum.
QSize SegmentedPicker::minimumSizeHint() const
{
    QSize widest;
    for (const QToolButton* segment : segments_)
        widest = widest.expandedTo(segment->sizeHint());
    return widest;
}

int SegmentedPicker::heightForWidth(int width) const
{
    return arrange(width, false);
}

void SegmentedPicker::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

// Measuring and placing share this one walk, so the height promised by heightForWidth() is the
// height resizeEvent() fills. With a width of 100 and segments 60, 40 and 50 wide and 24 high, the
// second would end at 62 + 40 = 102 and starts a new row at y = 26; the third fits beside it, and
// the result is 26 + 24 = 50.
int SegmentedPicker::arrange(int width, bool place) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QToolButton* segment : segments_) {
        const QSize hint = segment->sizeHint();
        // The test on x keeps a segment wider than the whole row in the row it starts, where it is
        // narrowed to fit, instead of leaving an empty row above it.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + segmentSpacing;
            rowHeight = 0;
        }
        if (place)
            segment->setGeometry(x, y, std::min(hint.width(), width), hint.height());
        x += hint.width() + segmentSpacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

// Gives null for an index out of range, so callers must check. The picker keeps ownership of the
// button.
QToolButton* SegmentedPicker::segment(int index) const
{
    return index >= 0 && index < segments_.size() ? segments_[index] : nullptr;
}

// For the program's use: it sends no signal. It restyles even when the index is unchanged, which
// choose() relies on to put a clicked segment's checked state right.
void SegmentedPicker::setCurrentIndex(int index)
{
    current_ = index >= 0 && index < segments_.size() ? index : -1;
    restyle();
}

// The path of a choice by the user, from mouse or keys. current_ is set before the signal, so a
// slot that asks currentIndex() gets the new value. Choosing the same segment again sends the
// signal again.
void SegmentedPicker::choose(int index)
{
    setCurrentIndex(index);
    Q_EMIT selected(current_);
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to the base class, which ignores them, so that a parent widget can still act
    // on them.
    if (segments_.isEmpty() || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With no selection the walk starts just outside the row: Right begins at -1 + 1 = 0 and Left
    // at the last segment. With four segments, the second current and the third disabled, Right
    // goes from index 1 past 2 to 3.
    const int step = event->key() == Qt::Key_Left ? -1 : 1;
    // A segment switched off is passed over, as a click cannot choose it either.
    for (int index = (current_ < 0 ? (step > 0 ? -1 : int(segments_.size())) : current_) + step;
        index >= 0 && index < segments_.size(); index += step) {
        if (segments_[index]->isEnabled())
            return choose(index);
    }
    // At the end of the row the choice stays where it is, and is told again.
    if (current_ >= 0)
        choose(current_);
}

// Brings the segments' checked state and colours in line with current_. setChecked() does not send
// clicked(), so this cannot lead back into choose().
void SegmentedPicker::restyle()
{
    for (int i = 0; i < segments_.size(); ++i) {
        QToolButton* segment = segments_[i];
        const bool on = i == current_;
        segment->setChecked(on);
        segment->setStyleSheet(QStringLiteral("QToolButton { border-radius: 7px; padding: 4px 10px; color: %1; "
                                              "background: %2; }")
                .arg(on ? BrandTheme::ink.current().name() : BrandTheme::muted.current().name(),
                    on ? BrandTheme::surface.current().name() : QStringLiteral("transparent")));
    }
    // A new style sheet can change the segments' size hints. The parent layout is told, and the
    // segments are placed at once, because no resize event comes when the picker's own size stays
    // the same.
    updateGeometry();
    arrange(width(), true);
}

// The content may be null, which leaves a header alone. Otherwise the layout makes it a child of
// this group, and it starts hidden to match expanded_ being false.
DisclosureGroup::DisclosureGroup(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), content_(content)
{
    header_->setText(title);
    header_->setAccessibleName(title);
    header_->setCheckable(true);
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setFont(BrandTypography::font(13, QFont::Medium));
    header_->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(header_, 0, Qt::AlignLeft);
    if (content) {
        layout->addWidget(content);
        content->setVisible(false);
    }
    // clicked() carries the state the header has just taken. Since setChecked() does not send it,
    // setExpanded() can set the header without being called a second time.
    connect(header_, &QToolButton::clicked, this, [this](bool on) { setExpanded(on); });
    restyle();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, &DisclosureGroup::restyle);
}

// The header is set before the early return, so it agrees with the request even if nothing else
// has to change. expandedChanged() goes out only on a real change, after expanded_, the content
// and the arrow are up to date.
void DisclosureGroup::setExpanded(bool expanded)
{
    header_->setChecked(expanded);
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    if (content_)
        content_->setVisible(expanded);
    restyle();
    Q_EMIT expandedChanged(expanded);
}

void DisclosureGroup::restyle()
{
    header_->setIcon(symbolIcon(
        expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10, BrandTheme::muted.current()));
    header_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; color: %1; }").arg(BrandTheme::ink.current().name()));
}

// Without a description the symbol's own name serves as the accessible name, so that it is not
// left empty.
SymbolView::SymbolView(
    const QString& symbol, double size, const QColor& colour, const QString& description, QWidget* parent)
    : QLabel(parent), size_(size)
{
    setAccessibleName(description.isEmpty() ? symbol : description);
    setAccessibleDescription(description);
    setSymbol(symbol, colour);
}

// The colour is fixed in the pixmap and the view does not listen for theme changes; whoever owns
// it has to call this again with the new colour.
void SymbolView::setSymbol(const QString& symbol, const QColor& colour)
{
    // A screen ratio of 1 is raised to 2, so the symbol is rendered finer than the screen needs;
    // 1.5 is used as it is.
    const double ratio = devicePixelRatioF() > 1 ? devicePixelRatioF() : 2;
    setPixmap(symbolPixmap(symbol, size_, colour, ratio));
    // Rounded up so that a fractional size is not cut: 10.5 takes 11 pixels.
    setFixedSize(int(std::ceil(size_)), int(std::ceil(size_)));
}

// At least one line is kept, since visibleLines() puts the remaining text on the last allowed line
// and needs there to be one.
ClampedLabel::ClampedLabel(int lines, QWidget* parent) : QWidget(parent), lines_(std::max(1, lines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void ClampedLabel::setText(const QString& text)
{
    text_ = text;
    setAccessibleName(text);
    // Outside text: a tooltip would take markup in it for its own.
    setToolTip(QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()));
    updateGeometry();
    update();
}

// The single source of the wrapping: heightForWidth() counts these lines and paintEvent() draws
// them, so both agree for the same width. Empty text or a width of 0 or less gives an empty list.
QStringList ClampedLabel::visibleLines(int width) const
{
    QStringList result;
    if (text_.isEmpty() || width <= 0)
        return result;
    QString flat = text_;
    // QTextLayout breaks a line at the Unicode line separator, not at a newline. One character
    // replaces one, so the positions it reports can be used on flat directly.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (result.size() < lines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = result.size() + 1 == lines_;
        // An earlier line takes just its own characters, but the last allowed one takes everything
        // left, and elidedText() cuts that to the width. Three short paragraphs A, B and C in two
        // lines thus show "A" and "B C", the separator having become a space.
        QString piece = flat.mid(line.textStart(), last ? -1 : line.textLength());
        piece.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (last)
            piece = QFontMetrics(font()).elidedText(piece.trimmed(), Qt::ElideRight, width);
        result.append(piece.trimmed());
    }
    layout.endLayout();
    return result;
}

// Empty text still takes the height of one line, so the label does not collapse.
int ClampedLabel::heightForWidth(int width) const
{
    return std::max<int>(1, int(visibleLines(width).size())) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    // The advance is rounded to whole pixels, and the extra one keeps text from wrapping when it
    // was rounded down. Beyond 360 the label asks for more height instead of width.
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(text_) + 1, 360);
    return {width, heightForWidth(width)};
}

void ClampedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = QFontMetrics(font()).lineSpacing();
    const int ascent = QFontMetrics(font()).ascent();
    // drawText() takes the baseline, not the top, so the first line starts one ascent down.
    int y = ascent;
    for (const QString& line : visibleLines(width())) {
        painter.drawText(0, y, line);
        y += spacing;
    }
}

BrandMenu::BrandMenu(QWidget* parent) : QMenu(parent)
{
    setFont(BrandTypography::font(13));
    restyle();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, &BrandMenu::restyle);
}

void BrandMenu::restyle()
{
    // This arg() overload fills in all its values in one go, and %2 is used twice, for plain and
    // for selected items.
    setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px; }"
                                 "QMenu::item { padding: 6px 18px 6px 12px; background: transparent; }"
                                 "QMenu::item:selected { background: %4; color: %2; }"
                                 "QMenu::item:disabled { color: %5; }"
                                 "QMenu::separator { height: 1px; background: %6; margin: 4px 6px; }")
            .arg(BrandTheme::surface.current().name(), BrandTheme::ink.current().name(),
                BrandTheme::borderStrong.current().name(), BrandTheme::surface2.current().name(),
                BrandTheme::faint.current().name(), BrandTheme::hairline.current().name()));
}

// Call it once for a bar, as each call adds another connection. The bar is the connection's
// context, so the lambda with its raw pointer is dropped when the bar is destroyed.
void styleProgressBar(QProgressBar* bar)
{
    const auto apply = [bar] {
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                .arg(BrandTheme::hairline.current().name(), BrandTheme::accent.current().name()));
    };
    apply();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, bar, apply);
}

QProgressBar* busyBar(const QString& accessibleName)
{
    auto* bar = new QProgressBar;
    // A range of 0 to 0 is Qt's sign for a bar without a known end. The bar has no parent yet, so
    // the caller takes ownership.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 6);
    bar->setAccessibleName(accessibleName);
    return bar;
}

QWidget* busyRow(const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(busyBar(text));
    auto* line = new QLabel;
    // Set before the text, so that markup in it is shown as typed and not interpreted.
    line->setTextFormat(Qt::PlainText);
    line->setText(text);
    line->setFont(BrandTypography::font(13));
    // The colour sits in the label's own palette, which does not follow the theme, so it is set
    // now and again at each change for as long as the label lives.
    const auto colour = [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, BrandTheme::muted.current());
        line->setPalette(palette);
    };
    colour();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, line, colour);
    layout->addWidget(line);
    // Takes up the spare width, which keeps the bar and the text together at the start.
    layout->addStretch();
    return row;
}

} // namespace zindle
