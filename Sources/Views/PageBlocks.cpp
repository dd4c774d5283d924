/*
 * Supplies the reusable pieces that pages are put together from, some as widget classes and some
 * as functions that return a finished widget for the caller to lay out. Route cards keep no
 * selection of their own: they read the app's shared values, write a choice back to them and
 * refresh when those change, which is how the cards of a row stay in agreement. Tiles and setup
 * rows, by contrast, show what their owner last set. Hand-painted surfaces look up their colours
 * while painting, so a change of the interface environment needs no more than a repaint.
 */
#include "Views/PageBlocks.h"

#include "AppStore/AppShared.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/ProviderKeys.h"
#include "Kit/Bindings.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace zindle {

Panel::Panel(double radius, BrandColor fill, double fillOpacity, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), fillOpacity_(fillOpacity)
{
    // update() is overloaded, so the version without arguments has to be picked explicitly. With
    // the panel as receiver, the connection ends when the panel is destroyed.
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void Panel::setFill(BrandColor fill, double opacity)
{
    fill_ = fill;
    fillOpacity_ = opacity;
    update();
}

// An empty `border` removes the outline; the opacity then has no effect.
void Panel::setBorder(std::optional<BrandColor> border, double opacity)
{
    border_ = border;
    borderOpacity_ = opacity;
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel to keep the
    // outline inside the widget. At a width of 100 it runs from 0.5 to 99.5 and the stroke covers
    // 0 to 100.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bounds, radius_, radius_);
    painter.fillPath(path, fill_.current(fillOpacity_));
    if (border_) {
        painter.setPen(QPen(border_->current(borderOpacity_), 1));
        painter.drawPath(path);
    }
}

QWidget* pageTitle(const QString& title, const QString& subtitle)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* heading = textLabel(title, 29, QFont::DemiBold);
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.9);
    heading->setFont(font);
    heading->setWordWrap(true);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    // Without a subtitle no label is added, so no empty line or spacing is left below the heading.
    if (!subtitle.isEmpty())
        column->addWidget(paragraph(subtitle, 14));
    return block;
}

StatTile::StatTile(const QString& caption, const QString& value, const QString& icon, QWidget* parent) : QWidget(parent)
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);
    auto* top = new QHBoxLayout;
    top->addWidget(textLabel(caption, 11, QFont::Normal, BrandTheme::muted));
    top->addStretch();
    top->addWidget(themedSymbol(icon, 14, BrandTheme::accent, 0.6));
    column->addLayout(top);
    value_ = textLabel(value, 28, QFont::Medium);
    column->addWidget(value_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card(inner));
    setAccessibleName(caption);
    // The label already has this text; the call is here to set the accessible description along
    // with it.
    setValue(value);
}

// Visible text and accessible description change together, so a screen reader reads the caption as
// the name and the figure as its description. value() reads the label back, so there is no second
// copy to keep in step.
void StatTile::setValue(const QString& value)
{
    value_->setText(value);
    setAccessibleDescription(value);
}

QString StatTile::value() const
{
    return value_->text();
}

// The card paints its own surface, while `content_` holds the symbols and texts, which lets them
// be faded as one. With `automatic` set, `mode` plays no part: title, selection and choice all
// test `automatic_` first.
ModeCard::ModeCard(AppShared& app, ProviderKeys& keys, LocalModelsState& localModels, ProcessingMode mode,
    const QString& icon, const QString& detail, bool automatic, QWidget* parent)
    : QAbstractButton(parent), app_(app), mode_(mode), automatic_(automatic), content_(new QWidget(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(13);
    auto* top = new QHBoxLayout;
    top->addWidget(themedSymbol(icon, 24, BrandTheme::ink2));
    top->addStretch();
    mark_ = themedSymbol(QStringLiteral("circle"), 16, BrandTheme::hairline);
    top->addWidget(mark_);
    column->addLayout(top);
    QLabel* heading = textLabel(title(), 17, QFont::DemiBold);
    heading->setWordWrap(true); // a narrow card wraps its title rather than widening the row
    column->addWidget(heading);
    QLabel* explanation = paragraph(detail, 12);
    // Cards of a row share one height; room for three lines keeps the longest detail whole at the smallest width.
    explanation->setMinimumHeight(explanation->fontMetrics().lineSpacing() * 3 + 2);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(explanation);
    // A card made taller by its neighbour keeps its content at the top, so the titles of a row line up.
    column->addStretch();
    // The content covers the whole card, so it lets the mouse through and presses reach the button
    // underneath.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title());
    setAccessibleDescription(detail);
    // The selection comes from the app's values, not from the button's checked state, so a press
    // that choose() turns down cannot leave a card marked.
    setCheckable(false);
    connect(this, &QAbstractButton::clicked, this, &ModeCard::choose);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, qOverload<>(&QWidget::update));
    watch(
        this, [this] { refresh(); }, app.mode, app.automaticOfflineFallback, localModels.modelsInstalled,
        localModels.cleanupInstalled, keys.keySaved);
    refresh();
    // Sets the first fade from the current enabled state, without depending on a change event
    // having arrived.
    dimContent();
}

void ModeCard::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Qt sends this event to a child as well when its parent is enabled or disabled, which is how
    // a card notices a change made to its row.
    if (event->type() == QEvent::EnabledChange)
        dimContent();
}

// A disabled card fades whole, its texts with its surface, whether it or its row was disabled.
void ModeCard::dimContent()
{
    if (isEnabled()) {
        // The widget owns its effect, so setting null also deletes it. The test in the other
        // branch keeps an effect that is already in place.
        content_->setGraphicsEffect(nullptr);
    } else if (!content_->graphicsEffect()) {
        auto* faded = new QGraphicsOpacityEffect(content_);
        faded->setOpacity(0.5);
        content_->setGraphicsEffect(faded);
    }
}

QString ModeCard::title() const
{
    if (automatic_)
        return QStringLiteral("Dynamic auto-routing");
    return mode_ == ProcessingMode::local ? QStringLiteral("On this computer") : QStringLiteral("Cloud");
}

// Auto-routing also sets the mode to `api`, so the mode alone cannot tell it from Cloud. With mode
// `api` and the fallback on, only the automatic card is selected; with the fallback off, the Cloud
// card is.
bool ModeCard::selected() const
{
    if (automatic_)
        return app_.automaticOfflineFallback;
    return !app_.automaticOfflineFallback && app_.mode.get() == mode_;
}

// The order of the writes keeps the fallback from being on together with local mode, even for code
// that runs between them: going to automatic sets the mode first, and leaving it clears the
// fallback first. If auto-routing is not possible, both values stay as they were.
void ModeCard::choose()
{
    if (automatic_) {
        if (!app_.canAutoRoute())
            return;
        app_.mode = ProcessingMode::api;
        app_.automaticOfflineFallback = true;
        return;
    }
    app_.automaticOfflineFallback = false;
    app_.mode = mode_;
}

void ModeCard::refresh()
{
    // Only the automatic card sets its own enabled state; the others are left as their owner set
    // them. A change here reaches dimContent through changeEvent.
    if (automatic_)
        setEnabled(app_.canAutoRoute());
    const bool on = selected();
    if (on)
        setThemedSymbol(mark_, QStringLiteral("checkmark.circle.fill"), BrandTheme::accent);
    else
        setThemedSymbol(mark_, QStringLiteral("circle"), BrandTheme::hairline);
    setAccessibleDescription(on ? QStringLiteral("Selected") : QString());
    update();
}

void ModeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity effect covers `content_` alone, so the surface and border are faded here by the
    // same half.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const bool on = selected();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    painter.fillPath(path, on ? BrandTheme::accent.current(0.1) : BrandTheme::surface.current());
    // The border also shows keyboard focus: 2 pixels wide while the card has it, 1 otherwise.
    painter.setPen(QPen(on ? BrandTheme::accent.current(0.5) : BrandTheme::hairline.current(), hasFocus() ? 2 : 1));
    painter.drawPath(path);
}

// Fills `cards` in the order of `choices`. The row becomes the cards' parent through its layout,
// so the pointers are valid only while the row lives. Equal stretch gives the cards equal shares
// of the width.
QWidget* routeRow(AppShared& app, ProviderKeys& keys, LocalModelsState& localModels,
    const std::array<RouteChoice, 3>& choices, std::array<ModeCard*, 3>& cards)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    for (std::size_t index = 0; index < choices.size(); ++index) {
        const RouteChoice& choice = choices[index];
        cards[index] = new ModeCard(app, keys, localModels, choice.mode, choice.icon, choice.detail, choice.automatic);
        line->addWidget(cards[index], 1);
    }
    return row;
}

// Explains in one line why routes cannot be chosen, and returns an empty string when there is
// nothing to explain. If cloud and auto-routing are both unavailable, the two sentences are joined
// by a space. Pass false for `cloudCardNeedsCloud` where the cloud card can be chosen without a
// working cloud.
QString unavailableRoutes(AppShared& app, const ProviderKeys& keys, bool cloudCardNeedsCloud)
{
    QStringList reasons;
    if (cloudCardNeedsCloud && !app.cloudAvailable()) {
        // With a key already saved, the advice turns to the streaming provider; otherwise it asks
        // for that key first.
        reasons.append(keys.keySaved
                ? QStringLiteral("Save a key for the streaming provider you chose on the Models page, or turn "
                                 "streaming speech off, to use the cloud.")
                : QStringLiteral("Save an OpenRouter key on the Models page to use the cloud."));
    }
    if (!app.canAutoRoute())
        reasons.append(QStringLiteral("Set up cloud cleanup and download local models to enable Auto-route."));
    return reasons.join(u' ');
}

QWidget* modelRow(Published<bool>& installed, const QString& title, const QString& name, const QString& icon)
{
    auto* row = new Panel(10, BrandTheme::background, 1);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(12);
    QWidget* symbol = themedSymbol(icon, 18, BrandTheme::ink2);
    symbol->setFixedWidth(30);
    line->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel(title, 13, QFont::Medium));
    QLabel* shownName = paragraph(name, 12);
    // The caller gets a plain QWidget, so the object names here and on the badge are the way to
    // find these labels in it.
    shownName->setObjectName(QStringLiteral("modelName"));
    texts->addWidget(shownName);
    line->addLayout(texts, 1);
    QLabel* badge = textLabel(QString(), 9, QFont::Bold, BrandTheme::muted);
    QFont spaced = badge->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    badge->setFont(spaced);
    badge->setObjectName(QStringLiteral("badge"));
    line->addWidget(badge);
    // The badge is created empty and gets its text here: READY when `installed` is true, LOCAL
    // otherwise.
    bind(installed, badge,
        [badge](bool ready) { badge->setText(ready ? QStringLiteral("READY") : QStringLiteral("LOCAL")); });
    row->setAccessibleName(title);
    return row;
}

// `perform` is called without a check at each press, so it must not be empty: calling an empty
// std::function throws. The row starts as not done.
SetupRow::SetupRow(
    const QString& title, const QString& detail, const QString& action, std::function<void()> perform, QWidget* parent)
    : QWidget(parent)
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(13);
    status_ = themedSymbol(QStringLiteral("circle.dashed"), 20, BrandTheme::muted, 0.5);
    line->addWidget(status_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = textLabel(title, 13, QFont::Medium);
    detail_ = paragraph(detail, 11);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    line->addLayout(texts, 1);
    button_ = new BrandButton(menuTitle(action), BrandButton::Style::secondary);
    button_->setControlSize(ControlSize::small);
    // Several rows can sit together with short button texts, so the accessible name adds the
    // subject: "Allow" and "Microphone" become "Allow Microphone".
    button_->setAccessibleName(action + u' ' + title);
    connect(button_, &QPushButton::clicked, this, [perform = std::move(perform)] { perform(); });
    line->addWidget(button_);
    setDone(false);
}

void SetupRow::setTitle(const QString& title, const QString& detail)
{
    title_->setText(title);
    detail_->setText(detail);
    // The action is recovered from the button's text, where a literal ampersand is doubled because
    // a single one marks a shortcut key. "A && B" is turned back into "A & B" before the new title
    // is added.
    button_->setAccessibleName(button_->text().replace(QStringLiteral("&&"), QStringLiteral("&")) + u' ' + title);
}

QString SetupRow::title() const
{
    return title_->text();
}

// A finished row needs no action, so its button is hidden and comes back if the state is undone.
// The symbol is only a picture, so its accessible name states the result in words.
void SetupRow::setDone(bool done)
{
    done_ = done;
    if (done)
        setThemedSymbol(status_, QStringLiteral("checkmark.circle.fill"), BrandTheme::accent);
    else
        setThemedSymbol(status_, QStringLiteral("circle.dashed"), BrandTheme::muted, 0.5);
    status_->setAccessibleName(done ? QStringLiteral("Done") : QStringLiteral("Not done"));
    button_->setVisible(!done);
}

QWidget* emptyState(const QString& title, const QString& detail, const QString& icon)
{
    auto* panel = new Panel(16, BrandTheme::surface, 0.7);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 40, 20, 40);
    column->setSpacing(12);
    QWidget* symbol = themedSymbol(icon, 27, BrandTheme::accent, 0.55);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    QLabel* heading = textLabel(title, 16, QFont::Medium);
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel* text = paragraph(detail, 12);
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(380);
    // Centred by stretches, not by an alignment: an aligned item gets its one-line width and height, so a wrapped
    // detail would be cut after its first line.
    auto* centred = new QHBoxLayout;
    // The text takes nearly all the width until it reaches its maximum of 380; the rest is then
    // split evenly. In a space of 800, about 210 is left on each side.
    centred->addStretch(1);
    centred->addWidget(text, 100);
    centred->addStretch(1);
    column->addLayout(centred);
    panel->setAccessibleName(title);
    panel->setObjectName(QStringLiteral("emptyState"));
    return panel;
}

QWidget* wideFeatureCard(QWidget* content)
{
    auto* surface = new FeatureCard(content);
    // Clearing the alignment lets the content fill the card's width instead of keeping to its size
    // hint. The cast is unchecked: it relies on FeatureCard having a box layout that holds
    // `content` directly.
    static_cast<QBoxLayout*>(surface->layout())->setAlignment(content, Qt::Alignment());
    return surface;
}

ReflowRow::ReflowRow(QWidget* parent) : QWidget(parent), line_(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    line_->setContentsMargins(0, 0, 0, 0);
    // The layout would otherwise hold the row at its side-by-side minimum.
    line_->setSizeConstraint(QLayout::SetNoConstraint);
}

// Reports the widest single item rather than the sum, so a parent can make the row narrow enough
// to fold. Items with minimum widths of 200 and 300 give 300.
QSize ReflowRow::minimumSizeHint() const
{
    int widest = 0;
    for (int index = 0; index < line_->count(); ++index)
        widest = std::max(widest, line_->itemAt(index)->minimumSize().width());
    return {widest, line_->minimumSize().height()};
}

// Adds up the items' own hints instead of asking the layout, whose hint follows the current
// direction; in a column it would not tell when the items fit side by side again. Hints of 200 and
// 300 with a spacing of 16 give 516.
int ReflowRow::widthSideBySide() const
{
    int width = 0;
    int shown = 0;
    for (int index = 0; index < line_->count(); ++index) {
        QLayoutItem* item = line_->itemAt(index);
        // Hidden widgets take no room and are skipped. Spacers also report themselves as empty, so
        // they are told apart and counted.
        if (item->isEmpty() && !item->spacerItem())
            continue;
        width += item->sizeHint().width();
        ++shown;
    }
    // The limits keep the gaps at zero for a row without items and for a negative spacing, which
    // Qt uses for an unset one.
    return width + std::max(0, shown - 1) * std::max(0, line_->spacing());
}

void ReflowRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An exact fit still counts as side by side: with a need of 516, a width of 516 gives a row
    // and 515 a column. Only the width decides, so a resize that changes just the height, as
    // updateGeometry() can cause, finds the same direction and stops at the early return.
    const QBoxLayout::Direction wanted =
        width() >= widthSideBySide() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (line_->direction() == wanted)
        return;
    line_->setDirection(wanted);
    // A column is taller: the page makes room for it.
    updateGeometry();
}

} // namespace zindle
