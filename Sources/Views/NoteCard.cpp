/*
 * Shows one note and keeps its own copy of it, while copying, deleting and project names go
 * through the shared library. The constructor builds the widgets empty; refresh() then fills in
 * what depends on the note, and refreshCopy() what depends on the copied flag and the theme. Both
 * run again when a watched value changes, so they set every varying text anew instead of adjusting
 * the old one.
 */
#include "Views/NoteCard.h"

#include "AppStore/NotesLibrary.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/InterfaceEnvironment.h"
#include "Kit/Surfaces.h"
#include "Kit/SymbolIcon.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace zindle {

namespace {

// Made without a parent: the layout that takes the button gives it one, and with that an owner.
QPushButton* plainButton(const QString& title, double size)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setFont(BrandTypography::font(size));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; background: transparent; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    tint(button, BrandTheme::ink);
    return button;
}

} // namespace

NoteCard::NoteCard(const Transcript& note, NotesLibrary& library, QWidget* parent)
    : QWidget(parent), note_(note), library_(library)
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    header->addWidget(themedSymbol(QStringLiteral("text.bubble"), 12, BrandTheme::ink2));
    // Outside names on one line each, cut with an ellipsis rather than widen the card; whole in the tooltip.
    app_ = new ClampedLabel(1);
    app_->setFont(BrandTypography::font(11, QFont::Medium));
    tint(app_, BrandTheme::ink2);
    project_ = new ClampedLabel(1);
    project_->setFont(BrandTypography::font(11));
    tint(project_, BrandTheme::muted);
    date_ = textLabel(QString(), 11, QFont::Normal, BrandTheme::muted);
    header->addWidget(app_);
    header->addWidget(project_);
    header->addStretch();
    header->addWidget(date_);
    column->addLayout(header);

    body_ = new SelectableText(15, BrandTheme::ink);
    body_->setObjectName(QStringLiteral("noteBody"));
    column->addWidget(body_);

    auto* footer = new QHBoxLayout;
    footer_ = textLabel(QString(), 10, QFont::Normal, BrandTheme::muted);
    footer->addWidget(footer_);
    footer->addStretch();
    originalButton_ = plainButton(QString(), 11);
    // Only the switch is flipped here; refresh() then picks raw or text, and the button's label
    // names the other wording.
    connect(originalButton_, &QPushButton::clicked, this, [this] {
        original_ = !original_;
        refresh();
    });
    footer->addWidget(originalButton_);
    copyButton_ = new BrandButton(QStringLiteral("Copy"), BrandButton::Style::secondary);
    copyButton_->setControlSize(ControlSize::small);
    // Reads the note and the switch at the moment of the click, so it copies the wording now on
    // show, also after setNote().
    connect(copyButton_, &QPushButton::clicked, this, [this] { library_.copy(original_ ? note_.raw : note_.text); });
    footer->addWidget(copyButton_);
    more_ = new QToolButton;
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setFixedWidth(22);
    more_->setAccessibleName(QStringLiteral("More actions"));
    more_->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    auto* menu = new BrandMenu(more_);
    QAction* remove = menu->addAction(QStringLiteral("Delete note"));
    // Deleting replaces the list that holds this card; the card goes later, not inside its own menu.
    connect(remove, &QAction::triggered, this, [this] {
        // The id is copied out because the queued call runs after this handler returns, when the
        // card may be gone. The library is the context object, so the call does not depend on the
        // card, and Qt drops it if the library is destroyed first.
        const QUuid id = note_.id;
        QMetaObject::invokeMethod(
            &library_, [library = &library_, id] { library->deleteTranscript(id); }, Qt::QueuedConnection);
    });
    more_->setMenu(menu);
    // The icon is drawn in the colour current at that moment, so it has to be drawn again when the
    // environment changes.
    const auto paintMore = [this] {
        more_->setIcon(symbolIcon(QStringLiteral("ellipsis"), 14, BrandTheme::muted.current()));
    };
    paintMore();
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, more_, paintMore);
    footer->addWidget(more_);
    column->addLayout(footer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card(inner));

    // A project may be renamed or removed while the card is shown, and its name is looked up in
    // refresh(), hence the full refresh. The copied flag touches only the button.
    watch(this, [this] { refresh(); }, library.projects);
    watch(this, [this] { refreshCopy(); }, library.copied);
    connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, this, &NoteCard::refreshCopy);
    refresh();
    refreshCopy();
}

// Leaves original_ alone, so a reader of the original wording stays on it when the note changes.
void NoteCard::setNote(const Transcript& note)
{
    note_ = note;
    refresh();
}

void NoteCard::refresh()
{
    app_->setText(note_.appName);
    app_->setVisible(!note_.appName.isEmpty());
    // Stays empty when the note has no project or when its id is no longer in the list; the label
    // is then hidden, which also hides the lone "/ ".
    QString projectName;
    if (note_.projectID) {
        for (const NoteProject& project : library_.projects.get()) {
            if (project.id == *note_.projectID) {
                projectName = project.name;
                break;
            }
        }
    }
    project_->setText(QStringLiteral("/ ") + projectName);
    project_->setVisible(!projectName.isEmpty());
    date_->setText(noteDateText(note_.date));
    body_->setText(original_ ? note_.raw : note_.text);
    body_->setAccessibleName(QStringLiteral("Note"));
    body_->setAccessibleDescription(body_->text());
    footer_->setText(QString::number(note_.wordCount()) + QStringLiteral(" words · ") +
        (note_.mode == ProcessingMode::local ? QStringLiteral("On this computer") : QStringLiteral("Cloud")));
    // Only a cleaned note has two wordings to switch between.
    originalButton_->setVisible(note_.cleaned);
    originalButton_->setText(original_ ? QStringLiteral("Show cleaned") : QStringLiteral("Show original"));
    setAccessibleName(QStringLiteral("Note from ") + date_->text());
}

void NoteCard::refreshCopy()
{
    // The flag belongs to the library, not to this note, so each card that watches it changes its
    // button together with the others.
    const bool copied = library_.copied;
    copyButton_->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    copyButton_->setIcon(
        symbolIcon(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 12, BrandTheme::ink.current()));
    copyButton_->setAccessibleName(copied ? QStringLiteral("Copied") : QStringLiteral("Copy note"));
}

} // namespace zindle
