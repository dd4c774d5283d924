/*
 * Edits how dictations are written: the tone, a writing style for each app category, the cleanup
 * switches and the apps assigned to a category by hand. The controls write to the session state,
 * to cleanupEnabled or to a changed copy of the preferences, and the watch set up in the
 * constructor then runs refresh, which sets the controls from those stores. editing_ is the
 * category being edited; the style cards and the override form both act on it, so choosing another
 * category changes what their clicks mean.
 */
#include "Views/StylesPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/SessionState.h"
#include "Core/RawValue.h"
#include "Core/WritingStyle.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace zindle {

namespace {

// The cards all show this one sentence, each passed through its own style, so the differences
// between them come from the style alone.
const QString sampleSentence = QStringLiteral("Hey, are you free for lunch tomorrow? Let's meet at 12.");

// The phases with work under way; refresh locks the tone picker during them.
bool active(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

QLabel* headline(const QString& text)
{
    QLabel* label = textLabel(text, 0);
    label->setFont(BrandTypography::headline());
    return label;
}

QLabel* caption(const QString& text, BrandColor colour = BrandTheme::muted)
{
    QLabel* label = paragraph(text, 0, QFont::Normal, colour);
    label->setFont(BrandTypography::caption());
    return label;
}

// A sample's backing: a rounded tile of the second surface at half strength.
class SampleTile final : public QWidget
{
public:
    SampleTile()
    {
        // paintEvent reads the theme colour each time, so a repaint is all a theme change needs.
        connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, BrandTheme::surface2.current(0.5));
    }
};

void styleField(QLineEdit* field)
{
    // A style sheet holds fixed colour names, so it has to be built again whenever the interface
    // changes. The field is the connection's context and is captured by value, so the lambda can
    // outlive this function but is not called after the field is gone.
    const auto apply = [field] {
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                            "border-radius: 8px; padding: 4px 10px; }"
                                            "QLineEdit:focus { border: 1px solid %4; }")
                .arg(BrandTheme::surface.current().name(), BrandTheme::ink.current().name(),
                    BrandTheme::borderStrong.current().name(), BrandTheme::accent.current().name()));
    };
    apply();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, field, apply);
}

// Spaces and tabs only: an app id keeps any other character the user typed.
QString trimSpacesAndTabs(const QString& text)
{
    // Narrows a half-open range from both ends. For a space, a tab, "org.a.b" and a space, the
    // size is 10, begin stops at 2 and end at 9, which leaves the 7 characters between. In a text
    // of blanks alone begin reaches end, the second loop does not run and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

// A card is a button that does not select itself: a click is handled by the page, which stores the
// style and then calls setSelected on the cards. The frame, the fill and the check mark are drawn
// here in place of a button's usual look.
StyleCard::StyleCard(const QString& title, const QString& description, const QString& sample, QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(description);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* heading = new QHBoxLayout;
    heading->addWidget(headline(title));
    heading->addStretch();
    check_ = themedSymbol(QStringLiteral("checkmark.circle.fill"), 16, BrandTheme::accent);
    heading->addWidget(check_);
    column->addLayout(heading);
    QLabel* detail = paragraph(description, 12);
    // The minimum heights here and on the tile keep the parts of neighbouring cards level as long
    // as their texts fit within them, since the page aligns the cards at the top and does not
    // stretch them.
    detail->setMinimumHeight(35);
    detail->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(detail);
    auto* tile = new SampleTile;
    tile->setMinimumHeight(125);
    auto* inside = new QVBoxLayout(tile);
    inside->setContentsMargins(15, 15, 15, 15);
    sample_ = paragraph(sample, 15, QFont::Normal, BrandTheme::ink);
    sample_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    inside->addWidget(sample_);
    inside->addStretch();
    column->addWidget(tile);
    // Lets the mouse through to the card, so that a click on a label or on the tile counts as a
    // click on the card. It must come after the layouts are filled: findChildren finds only
    // widgets that already have their parent, and one added later would be missed.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    check_->hide();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, [this] { update(); });
}

void StyleCard::setSelected(bool selected)
{
    selected_ = selected;
    check_->setVisible(selected);
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    // The check mark shows itself, but the outline's colour is chosen in paintEvent and needs a
    // repaint.
    update();
}

QString StyleCard::sample() const
{
    return sample_->text();
}

QSize StyleCard::sizeHint() const
{
    return layout()->sizeHint();
}

QSize StyleCard::minimumSizeHint() const
{
    // The width may shrink to 120 whatever the texts would like, so that the row of cards does not
    // force the page wide. The height still comes from the layout.
    return {120, layout()->minimumSize().height()};
}

void StyleCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half of the normal 1.5 pen is 0.75, so this inset puts the outline's outer edge on the
    // widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 18, 18);
    painter.fillPath(path, BrandTheme::surface.current(0.72));
    const double width = hasFocus() ? 2.5 : 1.5;
    painter.setPen(QPen(selected_ ? BrandTheme::accent.current() : BrandTheme::hairline.current(), width));
    painter.drawPath(path);
}

QString StylesPage::categoryLabel(WritingCategory category)
{
    switch (category) {
    case WritingCategory::personal:
        return QStringLiteral("Personal messages");
    case WritingCategory::work:
        return QStringLiteral("Work messages");
    case WritingCategory::email:
        return QStringLiteral("Email");
    case WritingCategory::other:
        return QStringLiteral("Other");
    }
    // Reached only by a value outside the four categories. There is no default case, so a compiler
    // that checks switches can point out a category added later.
    return {};
}

StylesPage::StylesPage(AppShared& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(new FeatureHeader(QStringLiteral("The right style, everywhere."),
        QStringLiteral("Adjust punctuation and capitalisation. Keep your own words.")));

    QStringList tones;
    for (const DictationTone tone : allCases<DictationTone>())
        tones << toneName(tone);
    tone_ = new SegmentedPicker(tones, QStringLiteral("Tone"));
    // The picker's index is used as a position in allCases, whose order gave the labels above.
    // refresh goes the other way by casting the tone to int, so the enumerators must count from 0
    // in that same order.
    connect(tone_, &SegmentedPicker::selected, this,
        [this](int index) { app_.sessionState().dictationTone = allCases<DictationTone>()[size_t(index)]; });
    column->addWidget(labelledPicker(QStringLiteral("Tone"), tone_));
    explanation_ = caption(QString());
    column->addWidget(explanation_);

    column->addWidget(headline(QStringLiteral("Punctuation by app")));
    QStringList categories;
    for (const WritingCategory category : allCases<WritingCategory>())
        categories << categoryLabel(category);
    category_ = new SegmentedPicker(categories, QStringLiteral("App category"));
    category_->setCurrentIndex(0);
    // editing_ belongs to the page and is not among the watched values, so the handler has to call
    // refresh itself. That moves the selected card and changes the override heading; nothing is
    // stored.
    connect(category_, &SegmentedPicker::selected, this, [this](int index) {
        editing_ = allCases<WritingCategory>()[size_t(index)];
        refresh();
    });
    column->addWidget(labelledPicker(QStringLiteral("App category"), category_));

    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    // Indexed by the value of the style, as cards_ is, so the entries must stand in the
    // enumerators' order. The size is fixed at 3: a fourth style would index past the end until it
    // had an entry here.
    const std::array<std::pair<QString, QString>, 3> styles{
        std::pair{QStringLiteral("Formal"), QStringLiteral("Capital letters and full punctuation")},
        std::pair{QStringLiteral("Casual"), QStringLiteral("Capital letters, lighter punctuation")},
        std::pair{QStringLiteral("Very casual"), QStringLiteral("Lowercase, lighter punctuation")}};
    for (const WritingStyle style : allCases<WritingStyle>()) {
        const auto& [title, description] = styles[size_t(style)];
        auto* card = new StyleCard(title, description, applyWritingStyle(style, sampleSentence));
        // The style is fixed for each card, while the category is read from editing_ at the click,
        // so one set of cards serves all the categories.
        connect(card, &QAbstractButton::clicked, this, [this, style] { chooseStyle(style); });
        cards_[size_t(style)] = card;
        cards->addWidget(card, 1, Qt::AlignTop);
    }
    column->addLayout(cards);
    column->addWidget(makeCleanupCard());
    column->addWidget(makeOverrideCard());
    column->addStretch();

    // These are the values refresh reads, apart from editing_. Changes made by this page's own
    // handlers come back this way too, which is why those handlers do not update the controls
    // themselves.
    watch(
        this, [this] { refresh(); }, app.sessionState().dictationTone, app.sessionState().phase, app.heldShortcut,
        app.cleanupEnabled, app.preferences);
    refresh();
}

QWidget* StylesPage::makeCleanupCard()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(headline(QStringLiteral("Natural cleanup")));
    // The order matters: the connections below and refresh address the switches by index, with 0
    // for cleanup, 1 for corrections and 2 for lists.
    switches_ = {new SwitchRow(QStringLiteral("Clean up dictations")),
        new SwitchRow(QStringLiteral("Resolve clear spoken corrections")),
        new SwitchRow(QStringLiteral("Format lists when I dictate a list"))};
    for (SwitchRow* row : switches_)
        column->addWidget(row);
    // Connected to clicked and not to toggled: refresh calls setChecked, which does not emit
    // clicked, so showing a stored value does not write it back.
    connect(switches_[0]->toggle(), &QAbstractButton::clicked, this, [this](bool on) { app_.cleanupEnabled = on; });
    connect(switches_[1]->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        // Changes one field in a copy and assigns the whole, so the other preferences are kept and
        // the watchers see one complete change. The other handlers on this page that edit
        // preferences work the same way.
        Personalization preferences = app_.preferences;
        preferences.backtrackEnabled = on;
        app_.preferences = preferences;
    });
    connect(switches_[2]->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        Personalization preferences = app_.preferences;
        preferences.listsEnabled = on;
        app_.preferences = preferences;
    });
    column->addWidget(paragraph(QStringLiteral("“Six apples, no actually two apples” keeps the final quantity. “I "
                                               "actually enjoyed it” stays as spoken."),
        12));
    return wideFeatureCard(content);
}

QWidget* StylesPage::makeOverrideCard()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    overrideHeading_ = headline(QString());
    column->addWidget(overrideHeading_);
    column->addWidget(caption(QStringLiteral("Known native messaging and mail apps are categorised automatically. "
                                             "Browsers use Other; add an app override below. Websites inside one "
                                             "browser share its category.")));
    auto* entry = new QHBoxLayout;
    appField_ = new QLineEdit;
    appField_->setPlaceholderText(QStringLiteral("App ID, e.g. org.mozilla.Thunderbird.desktop"));
    appField_->setAccessibleName(QStringLiteral("App ID"));
    appField_->setFont(BrandTypography::font(13));
    appField_->setMinimumHeight(32);
    styleField(appField_);
    assign_ = new BrandButton(QStringLiteral("Assign"), BrandButton::Style::secondary);
    // Asks for a dot and no space: "org.example.App" passes, while "firefox" and an id with a
    // space before or after it do not. A tab gets past this check and is trimmed from the ends in
    // assign.
    const auto enable = [this](
                            const QString& text) { assign_->setEnabled(text.contains(u'.') && !text.contains(u' ')); };
    connect(appField_, &QLineEdit::textChanged, this, enable);
    connect(appField_, &QLineEdit::returnPressed, this, [this] {
        // Return in the field does not go through the button, so the button's state is checked
        // here; otherwise Return could assign a text the check had turned down.
        if (assign_->isEnabled())
            assign();
    });
    connect(assign_, &QAbstractButton::clicked, this, [this] { assign(); });
    // No textChanged has been emitted yet, so the button is set by hand. An empty text has no dot,
    // so it starts disabled.
    enable(QString());
    entry->addWidget(appField_, 1);
    entry->addWidget(assign_);
    column->addLayout(entry);
    auto* list = new QWidget;
    overrideList_ = new QVBoxLayout(list);
    overrideList_->setContentsMargins(0, 0, 0, 0);
    overrideList_->setSpacing(8);
    column->addWidget(list);
    return wideFeatureCard(content);
}

void StylesPage::chooseStyle(WritingStyle style)
{
    Personalization preferences = app_.preferences;
    // Stores the style under the raw value of the category being edited and replaces the one
    // there; the other categories keep theirs.
    preferences.styles.insert(rawValue(editing_), style);
    app_.preferences = preferences;
}

void StylesPage::assign()
{
    Personalization preferences = app_.preferences;
    // An app has one category at most, because the id is the map's key. Assigning an id already
    // listed under Email while editing Work messages moves it, and no second row appears.
    preferences.appCategories.insert(trimSpacesAndTabs(appField_->text()), editing_);
    app_.preferences = preferences;
    // Clearing emits textChanged, which disables Assign again until another id is typed.
    appField_->clear();
}

void StylesPage::removeOverride(const QString& appID)
{
    Personalization preferences = app_.preferences;
    preferences.appCategories.remove(appID);
    // The row with the clicked button can be dropped while this assignment runs. appID refers to
    // the string held by that button's click handler, and refreshOverrides deletes the row later,
    // not at once, so the handler is still there.
    app_.preferences = preferences;
}

void StylesPage::refresh()
{
    // The enumerator's value serves as the segment's index, the reverse of the lookup in the
    // picker's handler.
    tone_->setCurrentIndex(int(app_.sessionState().dictationTone.get()));
    tone_->setEnabled(!active(app_.sessionState().phase));
    explanation_->setText(QStringLiteral("Double-tap ") + shortcutLabel(app_.heldShortcut) +
        QStringLiteral(" to cycle Casual → Normal → Formal. Applies to the next dictation with cleanup enabled."));

    const Personalization& preferences = app_.preferences;
    // A category with no style stored counts as formal, so one card is selected even before the
    // user has chosen.
    const WritingStyle chosen = preferences.styles.value(rawValue(editing_), WritingStyle::formal);
    for (const WritingStyle style : allCases<WritingStyle>())
        cards_[size_t(style)]->setSelected(style == chosen);

    const bool cleanup = app_.cleanupEnabled;
    switches_[0]->toggle()->setChecked(cleanup);
    switches_[1]->toggle()->setChecked(preferences.backtrackEnabled);
    switches_[2]->toggle()->setChecked(preferences.listsEnabled);
    // With cleanup off, the two finer switches are disabled but still show their stored values,
    // which come back into use when cleanup is turned on.
    switches_[1]->setEnabled(cleanup);
    switches_[2]->setEnabled(cleanup);

    overrideHeading_->setText(QStringLiteral("Assign an app to ") + categoryLabel(editing_).toLower());
    refreshOverrides();
}

// Brings the rows in line with the stored assignments in two passes: the first drops rows whose id
// is gone, the second adds the missing ones and updates and orders them all. Rows are kept by app
// id, so an unchanged row keeps its widgets and its keyboard focus is not lost to a rebuild.
void StylesPage::refreshOverrides()
{
    const QMap<QString, WritingCategory>& categories = app_.preferences->appCategories;
    for (auto row = overrideRows_.begin(); row != overrideRows_.end();) {
        if (categories.contains(row->first)) {
            ++row;
            continue;
        }
        // The row's own Remove button may be what is running now.
        row->second.row->hide();
        row->second.row->deleteLater();
        // erase returns the next row, so the loop steps forward by itself only when a row stays.
        row = overrideRows_.erase(row);
    }
    // QMap iterates in plain code-point order of the ids, the order the rows keep.
    int position = 0;
    for (auto each = categories.begin(); each != categories.end(); ++each, ++position) {
        // Finds the row of this id or adds an empty one, and added tells which. The widgets are
        // built only for a new row; the reference lets them be filled in place.
        auto [found, added] = overrideRows_.try_emplace(each.key());
        OverrideRow& row = found->second;
        if (added) {
            row.row = new QWidget;
            auto* line = new QHBoxLayout(row.row);
            line->setContentsMargins(0, 0, 0, 0);
            row.id = textLabel(each.key(), 0);
            row.id->setFont(BrandTypography::caption());
            // An ignored width keeps a long id from pushing the card wider: the label takes what
            // the category and the button leave, and the rest of the id is cut off.
            row.id->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row.category = textLabel(QString(), 0);
            row.category->setFont(BrandTypography::caption());
            auto* remove = new QPushButton(QStringLiteral("Remove"));
            remove->setFlat(true);
            remove->setCursor(Qt::PointingHandCursor);
            remove->setFont(BrandTypography::caption());
            remove->setAccessibleName(QStringLiteral("Remove ") + each.key());
            remove->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"
                                                 "QPushButton:focus { text-decoration: underline; }"));
            tint(remove, BrandTheme::ink);
            // A copy, because the handler outlives this loop and the map it reads the key from.
            const QString id = each.key();
            connect(remove, &QAbstractButton::clicked, this, [this, id] { removeOverride(id); });
            row.remove = remove;
            line->addWidget(row.id, 1);
            line->addWidget(row.category);
            line->addWidget(remove);
        }
        // Done for existing rows too: assigning a listed app to another category changes this text
        // and nothing else in its row.
        row.category->setText(categoryLabel(each.value()));
        // Moves a row already in the list. With b and c shown and a added, a goes to 0, b to 1 and
        // c to 2; a hidden row waiting for deletion ends up behind them.
        overrideList_->insertWidget(position, row.row);
    }
}

std::vector<std::pair<QString, QString>> StylesPage::overrides() const
{
    std::vector<std::pair<QString, QString>> shown;
    // Reads the rows from the layout and not from the map, so the result has the order on screen.
    // A row waiting for deletion may still be in the layout, but it has left overrideRows_,
    // matches nothing and is skipped.
    for (int index = 0; index < overrideList_->count(); ++index) {
        QWidget* widget = overrideList_->itemAt(index)->widget();
        for (const auto& [id, row] : overrideRows_) {
            if (row.row == widget)
                shown.emplace_back(id, row.category->text());
        }
    }
    return shown;
}

QAbstractButton* StylesPage::removeButton(const QString& appID) const
{
    const auto found = overrideRows_.find(appID);
    // An app without an override has no row, and the result is then null.
    return found == overrideRows_.end() ? nullptr : found->second.remove;
}

} // namespace zindle
