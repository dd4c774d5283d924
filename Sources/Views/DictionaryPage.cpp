/*
 * Shows and edits the dictionary kept in app_.preferences. The star, remove and e-mail buttons
 * copy the preferences, alter the copy and assign it back, while DictionaryEditor saves through
 * app_.saveDictionary(). The watch on the preferences then runs refreshList(), which takes the
 * filtered and sorted list from entries() and matches it to existing rows by entry id. Typing in
 * the search field runs the same refresh without changing anything stored. The widgets must exist
 * before the first refresh, so the constructor sets up its watches and refreshes last.
 */
#include "Views/DictionaryPage.h"

#include "AppStore/AppShared.h"
#include "Core/OnboardingInput.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"
#include "Support/Text/Characters.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zindle {

namespace {

// The dark hero card: the same in both appearances, and not glass.
class HeroCard final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(39, 39, 42));
        gradient.setColorAt(1, QColor(24, 24, 27));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(path, gradient);
    }
};

// The opacity becomes the alpha value: 0.75 gives 191.25, rounded to 191. The colour is fixed in
// the palette and does not follow the appearance, because the card behind it does not either.
QLabel* white(const QString& text, double size, QFont::Weight weight, double opacity)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(BrandTypography::font(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, int(std::lround(255 * opacity))));
    label->setPalette(palette);
    return label;
}

// The symbol and its two colours are kept as dynamic properties of the button, so that a repaint
// after a change of appearance uses what setIconButton() stored last, not what the button was made
// with.
QToolButton* iconButton(const QString& symbol, BrandColor colour, const QString& help)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(15, 15));
    button->setProperty("zindleSymbol", symbol);
    button->setProperty("zindleLight", colour.light);
    button->setProperty("zindleDark", colour.dark);
    const auto paint = [button] {
        const BrandColor tint{
            button->property("zindleLight").value<QRgb>(), button->property("zindleDark").value<QRgb>()};
        button->setIcon(symbolIcon(button->property("zindleSymbol").toString(), 15, tint.current()));
    };
    paint();
    // The button is the context object of the connection, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, button, paint);
    return button;
}

// Expects a button from iconButton(). Storing the properties matters as much as setting the icon:
// without them the next change of appearance would bring the former symbol back.
void setIconButton(QToolButton* button, const QString& symbol, BrandColor colour)
{
    button->setProperty("zindleSymbol", symbol);
    button->setProperty("zindleLight", colour.light);
    button->setProperty("zindleDark", colour.dark);
    button->setIcon(symbolIcon(symbol, 15, colour.current()));
}

// The entry's words as one button: a click anywhere in the row's free width opens it.
class EntryButton final : public QPushButton
{
public:
    EntryButton()
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        word_ = textLabel(QString(), 15, QFont::Medium);
        heard_ = textLabel(QString(), 15, QFont::Normal, BrandTheme::muted);
        // The labels lie over the button, so they let mouse events through; otherwise a click on
        // the words would land on a label.
        for (QLabel* label : {word_, heard_})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(word_);
        row->addWidget(heard_, 1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Refills the button, as rows are reused for later states of their entry. The name hides
    // QWidget::show(), so a plain show() on an EntryButton pointer does not compile. An entry "by
    // the way" heard as "btw" is announced as "by the way, replaces btw".
    void show(const DictionaryEntry& entry)
    {
        word_->setText(entry.word);
        heard_->setText(QStringLiteral("← ") + entry.heardAs);
        heard_->setVisible(!entry.heardAs.isEmpty());
        setAccessibleName(
            entry.heardAs.isEmpty() ? entry.word : entry.word + QStringLiteral(", replaces ") + entry.heardAs);
        setAccessibleDescription(QStringLiteral("Edit"));
    }
    // QPushButton works out its size from its own text and icon, which are not set here, so the
    // layout holding the labels is asked instead.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // No button face: the words are the button; the keyboard focus gets a thin accent line beneath them.
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 2, width(), 2), BrandTheme::accent.current(0.7));
    }

public:
    // The small fixed width lets a row with a long word shrink with the page instead of forcing
    // the page wider; the height still comes from the labels.
    QSize minimumSizeHint() const override { return {60, layout()->minimumSize().height()}; }

private:
    QLabel* word_;
    QLabel* heard_;
};

// rows_ holds these as plain QWidget pointers and refreshList() casts them back, so only widgets
// made by makeRow() may go into that map. The field shown is the entry as last displayed.
struct EntryRow final : QWidget
{
    QToolButton* star;
    EntryButton* entry;
    QToolButton* remove;
    DictionaryEntry shown;
};

} // namespace

// The dialog works on its own copy of the entry, so cancelling leaves the stored one as it was.
DictionaryEditor::DictionaryEditor(AppShared& app, DictionaryEntry entry, QWidget* parent)
    : QDialog(parent), app_(app), entry_(std::move(entry))
{
    setWindowTitle(QStringLiteral("Dictionary entry"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(430);
    applyWindowPalette(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(textLabel(QStringLiteral("Your word, your spelling"), 22, QFont::Bold));
    word_ = roundedField(QStringLiteral("Correct word or expanded phrase"));
    word_->setText(entry_.word);
    heard_ = roundedField(QStringLiteral("Replace this spelling or phrase (optional)"));
    heard_->setText(entry_.heardAs);
    star_ = new SwitchRow(QStringLiteral("Prioritise this word"));
    star_->toggle()->setChecked(entry_.starred);
    column->addWidget(word_);
    column->addWidget(heard_);
    column->addWidget(star_);
    error_ = paragraph(QString(), 11, QFont::Normal, BrandTheme::muted);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xD9, 0x3F, 0x3F));
    error_->setPalette(red);
    error_->hide();
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new BrandButton(QStringLiteral("Cancel"), BrandButton::Style::secondary);
    // Without this, Cancel would be an auto-default button and take Return when it has the focus.
    // Save is the default, so Return in either text field saves.
    cancel_->setAutoDefault(false);
    save_ = new BrandButton(QStringLiteral("Save"), BrandButton::Style::primary);
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(save_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &DictionaryEditor::save);
    // accept() and reject() then delete the dialog as well as hide it. It must therefore live on
    // the heap, and the page clears its pointer when destroyed() arrives.
    setAttribute(Qt::WA_DeleteOnClose);
}

void DictionaryEditor::save()
{
    // Starting from entry_ keeps the id, which ties the edit to its stored entry; the three fields
    // on screen are then laid over it.
    DictionaryEntry edited = entry_;
    edited.word = word_->text();
    edited.heardAs = heard_->text();
    edited.starred = star_->toggle()->isChecked();
    // A value here is the text of a refusal: the dialog stays open with its fields untouched. An
    // empty optional means the entry was taken, and the dialog closes.
    if (const std::optional<QString> refusal = app_.saveDictionary(edited)) {
        error_->setText(*refusal);
        error_->show();
        return;
    }
    accept();
}

DictionaryPage::DictionaryPage(AppShared& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    auto* header = new QHBoxLayout;
    header->addWidget(new FeatureHeader(QStringLiteral("Make every word yours."),
                          QStringLiteral("Your names, spellings and spoken shortcuts.")),
        1);
    add_ = new BrandButton(QStringLiteral("Add word"), BrandButton::Style::primary);
    add_->setIcon(symbolIcon(QStringLiteral("plus"), 13, BrandTheme::onGraphite.current()));
    connect(add_, &QPushButton::clicked, this, [this] {
        // The entry gets its id before the editor opens, since rows, stars and removals all find
        // entries by id. Nothing is stored until the editor saves, so a cancelled one leaves no
        // trace.
        DictionaryEntry fresh;
        fresh.id = QUuid::createUuid();
        edit(fresh);
    });
    header->addWidget(add_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(makeHero());
    column->addWidget(makeEmailCard());

    search_ = roundedField(QStringLiteral("Search words and corrections"));
    connect(search_, &QLineEdit::textEdited, this, &DictionaryPage::refreshList);
    column->addWidget(search_);

    auto* listHolder = new QWidget;
    list_ = new QVBoxLayout(listHolder);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    empty_ =
        textLabel(QStringLiteral("Add your first word or spelling correction."), 13, QFont::Normal, BrandTheme::muted);
    empty_->setAlignment(Qt::AlignHCenter);
    empty_->setContentsMargins(30, 30, 30, 30);
    // This label stays at index 0 of the list, even while hidden; refreshList() counts its
    // positions on that ground.
    list_->addWidget(empty_);
    column->addWidget(wideFeatureCard(listHolder));

    vocabulary_ = new QWidget;
    auto* vocabularyColumn = new QVBoxLayout(vocabulary_);
    vocabularyColumn->setContentsMargins(0, 0, 0, 0);
    vocabularyColumn->setSpacing(10);
    auto* text = new SelectableText(13, BrandTheme::ink);
    // refreshVocabulary() looks the widget up by this name, so the two strings must stay the same.
    text->setObjectName(QStringLiteral("vocabularyText"));
    vocabularyColumn->addWidget(new DisclosureGroup(QStringLiteral("Earlier vocabulary"), text));
    vocabularyColumn->addWidget(paragraph(
        QStringLiteral("Earlier vocabulary still guides cleanup. New entries can also apply exact corrections."), 11));
    column->addWidget(vocabulary_);
    column->addWidget(paragraph(QStringLiteral("Dictionary spellings guide cleanup. Correction rules also work with "
                                               "cleanup off. When you use cloud dictation, your spellings are included "
                                               "with the text to improve accuracy."),
        11));
    column->addStretch();

    // Both refreshes read the preferences. The text of the e-mail field is left out of them on
    // purpose to the user's benefit: rewriting it here would overwrite a half-typed address
    // whenever, say, a star is clicked.
    watch(
        this,
        [this] {
            refreshList();
            refreshEmail();
        },
        app.preferences);
    watch(this, [this] { refreshVocabulary(); }, app.vocabulary);
    refreshList();
    refreshEmail();
    if (email_)
        email_->setText(app_.preferences->emailSnippet.value_or(QString()));
    refreshVocabulary();
}

QWidget* DictionaryPage::makeHero()
{
    auto* hero = new HeroCard;
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    column->addWidget(white(QStringLiteral("A dictionary that sounds like you."), 25, QFont::Medium, 1));
    column->addWidget(white(QStringLiteral("Pin important names. Correct recurring misspellings. Expand a phrase like "
                                           "“btw” into “by the way”."),
        14, QFont::Normal, 0.75));
    auto* line = new QHBoxLayout;
    auto* lock = new SymbolView(QStringLiteral("lock.shield"), 11, Qt::white);
    lock->setAccessibleName(QString());
    line->addWidget(lock);
    line->addWidget(white(QStringLiteral("Personal · Stored on this computer"), 11, QFont::Normal, 1), 1);
    column->addLayout(line);
    return hero;
}

QWidget* DictionaryPage::makeEmailCard()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLabel(QStringLiteral("Say ‘my email’"), 15, QFont::DemiBold));
    column->addWidget(paragraph(QStringLiteral("Write your saved address when you dictate those words. Expanded on "
                                               "your computer after recognition."),
        11));
    auto* row = new QHBoxLayout;
    email_ = roundedField(QStringLiteral("you@example.com"));
    email_->setAccessibleName(QStringLiteral("Your e-mail address"));
    row->addWidget(email_, 1);
    emailSave_ = new BrandButton(QStringLiteral("Save"), BrandButton::Style::secondary);
    emailRemove_ = new BrandButton(QStringLiteral("Remove"), BrandButton::Style::secondary);
    emailSave_->setAccessibleName(QStringLiteral("Save e-mail address"));
    emailRemove_->setAccessibleName(QStringLiteral("Remove e-mail address"));
    row->addWidget(emailSave_);
    row->addWidget(emailRemove_);
    column->addLayout(row);
    connect(email_, &QLineEdit::textEdited, this, &DictionaryPage::refreshEmail);
    connect(emailSave_, &QPushButton::clicked, this, [this] {
        // The preferences are replaced as a whole, so the copy carries along the fields that this
        // handler does not touch. The other handlers on this page work the same way.
        Personalization next = app_.preferences;
        next.emailSnippet = trimmed(email_->text());
        app_.preferences = next;
    });
    connect(emailRemove_, &QPushButton::clicked, this, [this] {
        Personalization next = app_.preferences;
        next.emailSnippet.reset();
        app_.preferences = next;
        // clear() emits no textEdited, so refreshEmail() is called by hand to judge the Save
        // button by the field as it now stands.
        email_->clear();
        refreshEmail();
    });
    return wideFeatureCard(inner);
}

std::vector<DictionaryEntry> DictionaryPage::entries() const
{
    const QString search = search_->text();
    // Stored order breaks ties, so that equal words keep their places (a stable sort by hand: the library's
    // std::stable_sort warns under this compiler).
    std::vector<std::pair<size_t, DictionaryEntry>> kept;
    // Matching entries are copied out together with their index, so sorting them leaves the stored
    // order alone.
    const std::vector<DictionaryEntry>& stored = app_.preferences->dictionary;
    for (size_t index = 0; index < stored.size(); ++index) {
        const DictionaryEntry& entry = stored[index];
        // An empty search keeps every entry. Otherwise a match in either form is enough, so "btw"
        // finds the entry whose word is "by the way".
        if (search.isEmpty() || containsIgnoringCase(entry.word, search) || containsIgnoringCase(entry.heardAs, search))
            kept.emplace_back(index, entry);
    }
    // A starred "Zoe" goes before an unstarred "Ada", and two unstarred entries "Ada" stored at 3
    // and 7 stay in that order.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.second.starred != b.second.starred)
            return a.second.starred;
        if (ordersBeforeAsNames(a.second.word, b.second.word))
            return true;
        // The names are compared both ways round: if neither goes before the other they tie, and
        // the index decides. As no two items share an index, the order is fully determined,
        // whatever std::sort does with equal items.
        if (ordersBeforeAsNames(b.second.word, a.second.word))
            return false;
        return a.first < b.first;
    });
    std::vector<DictionaryEntry> shown;
    for (auto& [index, entry] : kept)
        shown.push_back(std::move(entry));
    return shown;
}

QWidget* DictionaryPage::row(const QUuid& id) const
{
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

// Builds the controls and their connections for a new id. The words and the star's state are left
// to refreshList(), which fills new and reused rows alike.
QWidget* DictionaryPage::makeRow(const DictionaryEntry& entry)
{
    auto* row = new EntryRow;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 14, 0, 14);
    line->setSpacing(12);
    row->star = iconButton(QStringLiteral("star"), BrandTheme::muted, QStringLiteral("Prioritise word"));
    row->entry = new EntryButton;
    row->remove = iconButton(QStringLiteral("trash"), BrandTheme::muted, QStringLiteral("Remove word"));
    line->addWidget(row->star);
    line->addWidget(row->entry, 1);
    line->addWidget(row->remove);
    // The id is copied for the handlers because entry is a reference that need not outlive this
    // call. They look the entry up by id when clicked, as its place in the stored list may have
    // changed by then.
    const QUuid id = entry.id;
    connect(row->star, &QToolButton::clicked, this, [this, id] {
        Personalization next = app_.preferences;
        for (DictionaryEntry& stored : next.dictionary) {
            if (stored.id == id) {
                stored.starred = !stored.starred;
                // The loop runs over the local copy, so assigning the preferences does not disturb
                // it. If the id is no longer stored, nothing is written.
                app_.preferences = next;
                return;
            }
        }
    });
    // The row is captured, not the entry, so a click opens the entry as last displayed even if it
    // was edited after the row was made.
    connect(row->entry, &QPushButton::clicked, this, [this, row] { edit(row->shown); });
    connect(row->remove, &QToolButton::clicked, this, [this, id] {
        Personalization next = app_.preferences;
        std::erase_if(next.dictionary, [&](const DictionaryEntry& stored) { return stored.id == id; });
        app_.preferences = next;
    });
    return row;
}

// Rows still needed move from rows_ to kept, and what remains in rows_ is out of date. With rows
// A, B and C and a new list C, A, the rows C and A are reused and B is dropped. This relies on
// each entry having an id of its own.
void DictionaryPage::refreshList()
{
    const std::vector<DictionaryEntry> shown = entries();
    std::map<QUuid, QWidget*> kept;
    for (const DictionaryEntry& entry : shown) {
        auto found = rows_.find(entry.id);
        QWidget* widget = found != rows_.end() ? found->second : makeRow(entry);
        if (found != rows_.end())
            rows_.erase(found);
        auto* row = static_cast<EntryRow*>(widget);
        row->shown = entry;
        row->entry->show(entry);
        setIconButton(row->star, entry.starred ? QStringLiteral("star.fill") : QStringLiteral("star"),
            entry.starred ? BrandTheme::accent : BrandTheme::muted);
        row->star->setAccessibleDescription(entry.starred ? QStringLiteral("Starred") : QString());
        kept[entry.id] = widget;
    }
    // Rows of entries no longer shown may hold the button that removed them: they go on a later turn.
    for (auto& [id, widget] : rows_) {
        list_->removeWidget(widget);
        // Deletion waits for the event loop, and a widget taken out of the layout would stay
        // visible where it was until then, so it is hidden at once.
        widget->hide();
        widget->deleteLater();
    }
    rows_ = std::move(kept);
    // Dividers belong to positions, not to entries, so they are not matched up but made anew for
    // each list.
    for (QWidget* divider : dividers_) {
        list_->removeWidget(divider);
        divider->deleteLater();
    }
    dividers_.clear();
    int position = 1; // after the empty line
    for (size_t i = 0; i < shown.size(); ++i) {
        QWidget* widget = rows_[shown[i].id];
        // A reused row is taken out before it is put back, so that it moves to its new place; for
        // a new row this does nothing. Three entries end up at 1, 3 and 5 with dividers at 2 and
        // 4, and none follows the last.
        list_->removeWidget(widget);
        list_->insertWidget(position++, widget);
        // A child added to a parent that is already on screen is not shown by itself straight
        // away.
        widget->show();
        if (i + 1 < shown.size()) {
            QWidget* divider = hairlineDivider();
            dividers_.push_back(divider);
            list_->insertWidget(position++, divider);
        }
    }
    empty_->setVisible(shown.empty());
}

// The two buttons follow different things: Save depends on the text in the field, Remove on
// whether an address is stored. Typing and changes to the preferences therefore both lead here.
void DictionaryPage::refreshEmail()
{
    const bool saved = app_.preferences->emailSnippet.has_value();
    emailSave_->setEnabled(OnboardingInput::validEmail(email_->text()));
    emailRemove_->setVisible(saved);
}

void DictionaryPage::refreshVocabulary()
{
    // The whole section, explanation included, disappears when there is no earlier vocabulary.
    vocabulary_->setVisible(!app_.vocabulary->isEmpty());
    if (auto* text = vocabulary_->findChild<SelectableText*>(QStringLiteral("vocabularyText")))
        text->setText(app_.vocabulary);
}

void DictionaryPage::edit(const DictionaryEntry& entry)
{
    // One editor at a time: a further request is ignored until the open dialog has been destroyed,
    // which resets editor_.
    if (editor_)
        return;
    editor_ = new DictionaryEditor(app_, entry, this);
    connect(editor_, &QObject::destroyed, this, [this] { editor_ = nullptr; });
    // open() returns at once instead of waiting for an answer, so the focus can be set on the next
    // line and the result comes back through the preferences, not through a return value.
    editor_->open();
    editor_->wordField()->setFocus();
}

} // namespace zindle
