/*
 * Builds the page that lists the user's stored text transforms as cards, runs one on a typed draft
 * and shows source and result side by side, together with the dialog that edits a single
 * transform. The transforms live in the app's preferences: the dialog and the shortcuts switch
 * each write back a whole changed copy, and the page's watch on the preferences has refreshCards()
 * match the cards to the list. A run goes from a card's button into Transforms, whose busy, error,
 * source and result values refreshRun() puts on screen. Both refresh methods touch widgets from
 * all over the page, so they may run only once the constructor has built them.
 */
#include "Views/TransformsPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "AppStore/Transforms.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Layouts.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"
#include "Support/Text/Characters.h"
#include "Views/ControlRows.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace zindle {

namespace {

// The warning orange of a failed run, readable on either appearance's surface.
constexpr BrandColor warningOrange = BrandTheme::adaptive(0xFF9F0A, 0xB85200);

// The size and weight handed to textLabel() are placeholders, since setFont() replaces them right
// after; only the text and colour matter in that call.
QLabel* styledLabel(const QString& text, const QFont& font, BrandColor colour)
{
    QLabel* label = textLabel(text, 0, QFont::Normal, colour);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// A multi-line field in the window's colours with rounded corners; `title` is its accessible name.
QPlainTextEdit* roundedEditor(const QString& title, const QFont& font, int height)
{
    auto* editor = new QPlainTextEdit;
    editor->setAccessibleName(title);
    editor->setFont(font);
    editor->setFixedHeight(height);
    editor->setTabChangesFocus(true);
    // The style sheet holds plain colour names resolved at the moment it is built, so it has to be
    // built again whenever the interface environment changes. The editor is the connection's
    // context, which ends the connection with the editor and keeps the captured pointer valid.
    const auto style = [editor] {
        editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                             "border-radius: 8px; padding: 6px 8px; }"
                                             "QPlainTextEdit:focus { border: 1px solid %4; }")
                .arg(BrandTheme::surface.current().name(), BrandTheme::ink.current().name(),
                    BrandTheme::borderStrong.current().name(), BrandTheme::accent.current().name()));
    };
    style();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, editor, style);
    return editor;
}

BrandButton* secondary(const QString& title)
{
    auto* button = new BrandButton(menuTitle(title), BrandButton::Style::secondary);
    button->setAccessibleName(title);
    return button;
}

// The column of one side of the review: its title and the text as it is.
QWidget* comparison(const QString& title, SelectableText*& text)
{
    auto* holder = new QWidget;
    QVBoxLayout* column = columnOf(holder, 10);
    column->addWidget(styledLabel(title, BrandTypography::caption(), BrandTheme::muted));
    // Handed back through the reference so that the page can refill the text on later refreshes;
    // the holder's layout owns its place on screen.
    text = new SelectableText(14, BrandTheme::ink);
    text->setAccessibleName(title);
    column->addWidget(text);
    column->addStretch();
    return holder;
}

} // namespace

// Works on its own copy of the transform, so nothing reaches the preferences until save() or
// remove(), and cancelling needs no undo. The fields are filled before their signals are
// connected; filling the instructions afterwards would mark them as typed.
TransformEditor::TransformEditor(AppShared& app, TextTransform transform, QWidget* parent)
    : QDialog(parent), app_(app), transform_(std::move(transform))
{
    setWindowTitle(QStringLiteral("Shape a transform"));
    setWindowModality(Qt::WindowModal);
    // The dialog is deleted once it finishes by accept(), reject() or closing, so no pointer to it
    // may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(500);
    applyWindowPalette(this);
    QVBoxLayout* column = columnOf(this, 18);
    column->setContentsMargins(28, 28, 28, 28);
    QFont title = BrandTypography::title2();
    title.setWeight(QFont::Bold);
    column->addWidget(styledLabel(QStringLiteral("Shape a transform"), title, BrandTheme::ink));
    name_ = roundedField(QStringLiteral("Name"));
    name_->setText(transform_.name);
    column->addWidget(name_);
    prompt_ = roundedEditor(QStringLiteral("Transform instructions"), BrandTypography::body(), 180);
    prompt_->setPlainText(transform_.prompt);
    column->addWidget(prompt_);
    column->addWidget(styledLabel(QStringLiteral("Describe how to edit the text. Up to 4,000 characters."),
        BrandTypography::caption(), BrandTheme::muted));

    auto* buttons = new QHBoxLayout;
    cancel_ = new BrandButton(QStringLiteral("Cancel"), BrandButton::Style::secondary);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return in the name
    // field would then also click one of them, possibly Cancel. All three buttons switch this off,
    // which leaves Return to the name field's own handler.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    const std::vector<TextTransform>& stored = app_.preferences->transforms;
    // A transform made by "Create transform" has a fresh id that is not stored yet, so there is
    // nothing to delete and the button is left out.
    if (std::any_of(stored.begin(), stored.end(), [&](const TextTransform& t) { return t.id == transform_.id; })) {
        delete_ = plainButton(QStringLiteral("Delete"), true, 13);
        delete_->setAutoDefault(false);
        connect(delete_, &QPushButton::clicked, this, &TransformEditor::remove);
        buttons->addWidget(delete_);
    }
    buttons->addStretch();
    save_ = new BrandButton(QStringLiteral("Save"), BrandButton::Style::primary);
    save_->setAutoDefault(false);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &TransformEditor::save);
    connect(name_, &QLineEdit::textEdited, this, &TransformEditor::refreshSave);
    // Return in the name saves; in the instructions it is a new line.
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        // The field reports Return whatever state Save is in, so the limits checked by
        // refreshSave() have to be honoured here too.
        if (save_->isEnabled())
            save();
    });
    // Set by the first change and not cleared again: typing a letter and deleting it still counts
    // as typed, and from then on the editor's text is what gets saved.
    connect(prompt_, &QPlainTextEdit::textChanged, this, [this] {
        instructionsTyped_ = true;
        refreshSave();
    });
    refreshSave();
}

// A QPlainTextEdit does not give back exactly what it was given: line endings become plain
// newlines and no-break spaces become ordinary ones. Until the user types, the stored prompt is
// returned instead, so changing only the name leaves the instructions exactly as they were.
QString TransformEditor::instructions() const
{
    return instructionsTyped_ ? prompt_->toPlainText() : transform_.prompt;
}

// Both limits are inclusive and both fields must hold more than blanks. The name is measured as
// typed, including spaces around it, although save() stores it trimmed; the instructions are
// measured and stored untrimmed.
void TransformEditor::refreshSave()
{
    const QString name = name_->text();
    const QString prompt = instructions();
    save_->setEnabled(!isBlank(name) && characterCount(name) <= nameLimit && !isBlank(prompt) &&
        characterCount(prompt) <= instructionsLimit);
}

// Starts from the preferences as they are now, not as they were when the dialog opened, so other
// settings changed in the meantime survive.
void TransformEditor::save()
{
    TextTransform edited = transform_;
    edited.name = trimmed(name_->text());
    edited.prompt = instructions();
    Personalization next = app_.preferences;
    const auto existing = std::find_if(next.transforms.begin(), next.transforms.end(),
        [&](const TextTransform& stored) { return stored.id == edited.id; });
    // Replacing in place keeps the transform's position, and the position decides its Alt number
    // and its place in the grid. An id not found in the list goes to the end.
    if (existing != next.transforms.end())
        *existing = edited;
    else
        next.transforms.push_back(edited);
    app_.preferences = next;
    accept();
}

// Transforms after the removed one move up, and their shortcuts with them: with four stored,
// removing the second makes the fourth the third, so its card now shows Alt 3.
void TransformEditor::remove()
{
    Personalization next = app_.preferences;
    std::erase_if(next.transforms, [&](const TextTransform& stored) { return stored.id == transform_.id; });
    app_.preferences = next;
    accept();
}

// The draft's change signal is connected to refreshRun() in makeTryArea(), before the progress
// row, error line and review exist, so the draft must stay untouched until they do. The refresh
// calls come last for the same reason.
TransformsPage::TransformsPage(AppShared& app, NotesLibrary& library, Transforms& transforms, QWidget* parent)
    : QWidget(parent), app_(app), library_(library), transforms_(transforms)
{
    QVBoxLayout* column = columnOf(this, 22);
    auto* header = new QHBoxLayout;
    header->addWidget(new FeatureHeader(QStringLiteral("Give your words another shape."),
                          QStringLiteral("Polish, structure or run your own instructions. Review every result.")),
        1);
    column->addLayout(header);

    shortcuts_ = new SwitchRow(QStringLiteral("Enable selected-text shortcuts"));
    // Listens to clicked, not toggled, because refreshCards() sets the switch from the
    // preferences: setChecked() emits toggled but not clicked, so a refresh does not write the
    // preferences back.
    connect(shortcuts_->toggle(), &QAbstractButton::clicked, this, [this](bool on) {
        Personalization next = app_.preferences;
        next.transformsEnabled = on;
        app_.preferences = next;
    });
    column->addWidget(shortcuts_);
    column->addWidget(styledLabel(QStringLiteral("Select text in an app, then use Alt–1, Alt–2 or Alt–3 for the first "
                                                 "three transforms. Alt–O reopens the last comparison. These "
                                                 "shortcuts only take effect when enabled."),
        BrandTypography::caption(), BrandTheme::muted));

    auto* gridHolder = new QWidget;
    grid_ = new QGridLayout(gridHolder);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(14);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    column->addWidget(gridHolder);

    create_ = secondary(QStringLiteral("Create transform"));
    // The icon is drawn in the ink colour of the moment, so it is drawn again when the environment
    // changes.
    const auto paintIcon = [this] {
        create_->setIcon(symbolIcon(QStringLiteral("plus"), 13, BrandTheme::ink.current()));
    };
    paintIcon();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, create_, paintIcon);
    // The new transform has an id but no name or prompt, so the editor opens with Save disabled,
    // and the list stays as it is if the user cancels.
    connect(create_, &QPushButton::clicked, this, [this] { edit(TextTransform{QUuid::createUuid(), {}, {}}); });
    column->addWidget(create_, 0, Qt::AlignLeft);

    column->addWidget(makeTryArea());

    progress_ = busyRow(QStringLiteral("Working on your text…"));
    column->addWidget(progress_);

    error_ = paragraph(QString(), 13, QFont::Normal, warningOrange);
    error_->setObjectName(QStringLiteral("transformError"));
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error_);

    column->addWidget(review_ = makeReview());
    column->addStretch();

    watch(this, [this] { refreshCards(); }, app.preferences);
    // The destination is not published: it is read again whenever the run's state changes.
    watch(
        this, [this] { refreshRun(); }, transforms.transformBusy, transforms.transformError, transforms.transformSource,
        transforms.transformResult, app.sessionState().phase, library.insertionBusy);
    refreshCards();
    refreshRun();
}

QWidget* TransformsPage::makeTryArea()
{
    auto* holder = new QWidget;
    QVBoxLayout* column = columnOf(holder, 12);
    auto* row = new QHBoxLayout;
    row->addWidget(styledLabel(QStringLiteral("Try a transform"), BrandTypography::headline(), BrandTheme::ink), 1);
    lastDictation_ = secondary(QStringLiteral("Use last dictation"));
    // The session's last transcript wins whenever there is one, even if its text is empty;
    // otherwise the first history entry is used. With neither, the draft is cleared. Setting the
    // text fires textChanged, which brings the "Try on text" buttons up to date.
    connect(lastDictation_, &QPushButton::clicked, this, [this] {
        QString text;
        if (const std::optional<Transcript>& last = app_.sessionState().lastTranscript.get())
            text = last->text;
        else if (!library_.history->empty())
            text = library_.history->front().text;
        draft_->setPlainText(text);
    });
    row->addWidget(lastDictation_);
    column->addLayout(row);
    draft_ = roundedEditor(QStringLiteral("Text to transform"), BrandTypography::font(14), 120);
    connect(draft_, &QPlainTextEdit::textChanged, this, &TransformsPage::refreshRun);
    column->addWidget(draft_);
    column->addWidget(styledLabel(QStringLiteral("Local keeps the text on your computer. Cloud processes it online."),
        BrandTypography::caption(), BrandTheme::muted));
    return holder;
}

QWidget* TransformsPage::makeReview()
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("transform-review"));
    QVBoxLayout* column = columnOf(holder, 16);
    column->addWidget(styledLabel(QStringLiteral("Before & after"), BrandTypography::headline(), BrandTheme::ink));
    auto* sides = new QHBoxLayout;
    sides->setSpacing(20);
    sides->addWidget(comparison(QStringLiteral("Original"), source_), 1, Qt::AlignTop);
    sides->addWidget(comparison(QStringLiteral("Transformed"), result_), 1, Qt::AlignTop);
    column->addLayout(sides);
    auto* buttons = new QHBoxLayout;
    copyResult_ = secondary(QStringLiteral("Copy result"));
    copyOriginal_ = secondary(QStringLiteral("Copy original"));
    scratchpad_ = secondary(QStringLiteral("Add to scratchpad"));
    apply_ = new BrandButton(QStringLiteral("Apply to original field"), BrandButton::Style::primary);
    // These buttons read the texts from Transforms at the time of the click, not from the labels
    // or from copies taken when the page was built.
    connect(copyResult_, &QPushButton::clicked, this, [this] { library_.copy(transforms_.transformResult); });
    connect(copyOriginal_, &QPushButton::clicked, this, [this] { library_.copy(transforms_.transformSource); });
    connect(
        scratchpad_, &QPushButton::clicked, this, [this] { library_.appendToScratchpad(transforms_.transformResult); });
    connect(apply_, &QPushButton::clicked, this, [this] { transforms_.applyTransformToOriginal(); });
    buttons->addWidget(copyResult_);
    buttons->addWidget(copyOriginal_);
    buttons->addWidget(scratchpad_);
    buttons->addStretch();
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    column->addWidget(styledLabel(QStringLiteral("Applying checks that the original field and selection have not "
                                                 "changed."),
        BrandTypography::caption(), BrandTheme::muted));
    return holder;
}

// Builds the widgets with empty texts; refreshCards() fills in the name, badge and prompt, for a
// new card and a reused one alike.
TransformsPage::Card TransformsPage::makeCard(const TextTransform& transform)
{
    Card made;
    auto* content = new QWidget;
    QVBoxLayout* column = columnOf(content, 13);
    auto* top = new QHBoxLayout;
    made.name = styledLabel(QString(), BrandTypography::headline(), BrandTheme::ink);
    top->addWidget(made.name, 1);
    made.badge = textLabel(QString(), 0, QFont::Normal, BrandTheme::muted);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points, and setPixelSize() needs a positive number, so
    // 11 stands in for that case.
    mono.setPixelSize(BrandTypography::caption().pixelSize() > 0 ? BrandTypography::caption().pixelSize() : 11);
    made.badge->setFont(mono);
    top->addWidget(made.badge, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* instructions = new ClampedLabel(3);
    // refreshCards() finds this label by its object name, as Card has no pointer to it, and uses
    // the result without a null check. The name must stay the same in both places.
    instructions->setObjectName(QStringLiteral("instructions"));
    instructions->setFont(BrandTypography::font(12));
    tint(instructions, BrandTheme::muted);
    // A fixed height gives a one-line prompt and a clamped one the same room, which keeps the
    // cards' action rows level.
    instructions->setFixedHeight(48);
    column->addWidget(instructions);
    auto* actions = new QHBoxLayout;
    made.edit = secondary(QStringLiteral("Edit"));
    made.edit->setControlSize(ControlSize::small);
    made.tryOn = secondary(QStringLiteral("Try on text"));
    made.tryOn->setControlSize(ControlSize::small);
    actions->addWidget(made.edit);
    actions->addStretch();
    actions->addWidget(made.tryOn);
    column->addLayout(actions);
    // Only the id is kept, because the reference may point into a list that the next preferences
    // change replaces. Each click looks the transform up again, so it acts on the latest name and
    // prompt, and does nothing if the transform has gone.
    const QUuid id = transform.id;
    const auto stored = [this, id]() -> std::optional<TextTransform> {
        for (const TextTransform& each : app_.preferences->transforms) {
            if (each.id == id)
                return each;
        }
        return std::nullopt;
    };
    connect(made.edit, &QPushButton::clicked, this, [this, stored] {
        if (const std::optional<TextTransform> transform = stored())
            edit(*transform);
    });
    connect(made.tryOn, &QPushButton::clicked, this, [this, stored] {
        if (const std::optional<TextTransform> transform = stored())
            transforms_.runTransform(*transform, draft_->toPlainText(), std::nullopt);
    });
    made.card = wideFeatureCard(content);
    return made;
}

// Matches cards to transforms by id so that surviving widgets are reused. With cards A, B, C and
// stored transforms A, C, D, the cards of A and C move to the kept list, D gets a new one, and B
// is left behind in cards_ to be discarded.
void TransformsPage::refreshCards()
{
    const Personalization& preferences = app_.preferences;
    shortcuts_->toggle()->setChecked(preferences.transformsEnabled);
    std::vector<std::pair<QUuid, Card>> kept;
    for (const TextTransform& transform : preferences.transforms) {
        const auto existing =
            std::find_if(cards_.begin(), cards_.end(), [&](const auto& entry) { return entry.first == transform.id; });
        Card card;
        if (existing != cards_.end()) {
            card = existing->second;
            cards_.erase(existing);
        } else {
            card = makeCard(transform);
        }
        kept.emplace_back(transform.id, card);
    }
    // A card whose transform went is deleted later: its own editor's click may have removed it.
    for (auto& [id, card] : cards_) {
        // Deletion waits for the event loop, so the card is hidden first; otherwise it would stay
        // visible in a cell that another card may be taking over.
        card.card->hide();
        card.card->deleteLater();
    }
    cards_ = std::move(kept);
    // The kept list was filled in the order of the preferences, so the same index names a card and
    // its transform here.
    for (std::size_t index = 0; index < cards_.size(); ++index) {
        const TextTransform& transform = preferences.transforms[index];
        Card& card = cards_[index].second;
        card.name->setText(transform.name);
        card.badge->setText(index < 3 ? QStringLiteral("Alt %1").arg(index + 1) : QString());
        card.badge->setVisible(index < 3);
        card.card->findChild<ClampedLabel*>(QStringLiteral("instructions"))->setText(transform.prompt);
        card.card->setAccessibleName(transform.name);
        card.edit->setAccessibleName(QStringLiteral("Edit ") + transform.name);
        card.tryOn->setAccessibleName(QStringLiteral("Try ") + transform.name + QStringLiteral(" on text"));
        // Fills two columns row by row: index 4 lands in row 2, column 0. Adding a card that is
        // already in the grid moves it to its new cell.
        grid_->addWidget(card.card, int(index / 2), int(index % 2), Qt::AlignTop);
    }
    create_->setEnabled(preferences.transforms.size() < createLimit);
    // New cards come with "Try on text" enabled, so the rule about draft and run has to be applied
    // to them as well.
    refreshRun();
}

// Reads the whole state afresh on each call, so it can be called from any trigger in any order:
// typing in the draft, a change in the run, or rebuilt cards.
void TransformsPage::refreshRun()
{
    const bool busy = transforms_.transformBusy;
    // Only a completely empty draft counts as missing; one made of spaces still enables the
    // buttons.
    const bool drafted = !draft_->toPlainText().isEmpty();
    for (auto& [id, card] : cards_)
        card.tryOn->setEnabled(drafted && !busy);
    progress_->setVisible(busy);
    error_->setText(transforms_.transformError);
    error_->setVisible(!transforms_.transformError->isEmpty());
    const QString& result = transforms_.transformResult;
    // The review shows only while there is a result, so a run that has a source but no result yet
    // does not open it.
    review_->setVisible(!result.isEmpty());
    source_->setText(transforms_.transformSource);
    result_->setText(result);
    // Apply sits inside the review, so it takes both a result and a destination for it to appear.
    apply_->setVisible(transforms_.transformDestination().has_value());
}

// One editor at a time: a request made while one is open is ignored. The editor takes the
// transform by value, so the caller's temporary need not outlive this call, and open() returns at
// once instead of waiting for the dialog to finish.
void TransformsPage::edit(const TextTransform& transform)
{
    if (editor_)
        return;
    editor_ = new TransformEditor(app_, transform, this);
    editor_->open();
    editor_->nameField()->setFocus();
}

} // namespace zindle
