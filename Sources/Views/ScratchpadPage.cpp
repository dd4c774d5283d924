/*
 * Carries one text both ways between the editor and the library's scratchpad, and saves it after a
 * pause. Typing goes from textChanged into the store; a change made elsewhere goes from the
 * store's observer through showStoredText into the editor. showing_ is up during either transfer
 * so that one does not set off the other. Both paths raise changed_ and call scheduleSave, and the
 * saving paths all end in save, which lowers changed_ once the write has succeeded.
 */
#include "Views/ScratchpadPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/DictationSession.h"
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
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace zindle {

namespace {

// The heading, with the button that dictates into the scratchpad at its end.
QHBoxLayout* headingWith(BrandButton* dictate)
{
    auto* heading = new QHBoxLayout;
    heading->addWidget(new FeatureHeader(
        QStringLiteral("A little room to think."), QStringLiteral("Type, dictate, collect and reshape your notes.")));
    heading->addStretch();
    // Captures the button pointer by value, as this lambda outlives the function. The button is
    // also the connection's context, so the lambda is not called after the button is gone.
    const auto paintIcon = [dictate] {
        dictate->setIcon(symbolIcon(QStringLiteral("mic"), 14, BrandTheme::ink.current()));
    };
    paintIcon();
    QObject::connect(&InterfaceEnvironment::current(), &InterfaceEnvironment::changed, dictate, paintIcon);
    heading->addWidget(dictate, 0, Qt::AlignVCenter);
    return heading;
}

QPlainTextEdit* scratchpadEditor()
{
    auto* editor = new QPlainTextEdit;
    editor->setAccessibleName(QStringLiteral("Scratchpad text"));
    editor->setFont(BrandTypography::font(16));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setMinimumHeight(300);
    editor->viewport()->setAutoFillBackground(false);
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    applyWindowPalette(editor);
    return editor;
}

} // namespace

ScratchpadPage::ScratchpadPage(
    AppShared& app, DictationSession& session, NotesLibrary& library, Transforms& transforms, QWidget* parent)
    : QWidget(parent), app_(app), session_(session), library_(library), transforms_(transforms)
{
    QVBoxLayout* column = columnOf(this, 22);
    auto* dictate = new BrandButton(QStringLiteral("Dictate note"), BrandButton::Style::secondary);
    dictate_ = dictate;
    connect(dictate_, &QAbstractButton::clicked, this, [this] {
        // One button both starts and finishes. refresh disables it while the session is preparing,
        // transcribing or cleaning, so a click outside recording is a request to begin.
        if (app_.sessionState().phase == SessionPhase::recording)
            session_.finish();
        else
            session_.begin({.scratchpadOnly = true, .handsFree = true, .deviceAction = false});
    });
    column->addLayout(headingWith(dictate));

    editor_ = scratchpadEditor();
    column->addWidget(wideFeatureCard(editor_));
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (showing_)
            return;
        // Only typing reaches here: the store's own changes are shown with this guard up.
        library_.noteScratchpadEdit();
        changed_ = true;
        // Raised before the store is written: the observer further down would otherwise take this
        // assignment for an outside change and handle it a second time. shown_ is set first, so it
        // already equals the stored text when that text is next compared.
        showing_ = true;
        shown_ = editor_->toPlainText();
        library_.scratchpad = shown_;
        showing_ = false;
        scheduleSave();
    });

    storage_ = textLabel(QString(), 0, QFont::Normal, BrandTheme::muted);
    storage_->setFont(BrandTypography::caption());
    save_ = new BrandButton(QStringLiteral("Save now"), BrandButton::Style::secondary);
    copy_ = new BrandButton(QStringLiteral("Copy"), BrandButton::Style::secondary);
    connect(save_, &QAbstractButton::clicked, this, [this] { saveNow(); });
    connect(copy_, &QAbstractButton::clicked, this, [this] { library_.copy(library_.scratchpad); });
    column->addLayout(spreadRow({storage_}, {save_, copy_}));

    transformRow_ = new QHBoxLayout;
    transformRow_->addStretch();
    column->addLayout(transformRow_);
    progress_ = busyRow(QStringLiteral("Reshaping your words…"));
    column->addWidget(progress_);
    column->addStretch();

    // Handles changes from outside the editor. The guard skips the page's own write, for which the
    // typing handler has already done the same steps.
    library.scratchpad.observe(this, [this](const QString&) {
        if (showing_)
            return;
        // A dictation, another page or the library load changed it: the page shows it and saves it too.
        changed_ = true;
        showStoredText();
        scheduleSave();
    });
    watch(this, [this] { refresh(); }, app.sessionState().phase, library.historyLocked);
    // Watches the scratchpad as well, since the buttons depend on whether it is empty: the first
    // character typed enables them, and deleting the last one disables them.
    watch(this, [this] { refreshTransforms(); }, app.preferences, transforms.transformBusy, library.scratchpad);
    showStoredText();
    refresh();
    refreshTransforms();
}

ScratchpadPage::~ScratchpadPage()
{
    // The scheduled callback holds a pointer to this page, so it must not fire after the page is
    // destroyed. The text is not saved here.
    if (pending_)
        Clock::current().cancel(*pending_);
}

void ScratchpadPage::showStoredText()
{
    const QString& text = library_.scratchpad;
    // The editor reads no-break spaces back as spaces, so the page compares with the string it last showed or
    // wrote; the stored string stays as it is until the user types.
    if (shown_ == text)
        return;
    shown_ = text;
    // Replacing and formatting the text makes the editor emit textChanged. Without the guard that
    // would count as typing, and the editor's reading, with its no-break spaces turned into
    // spaces, would overwrite the stored string.
    showing_ = true;
    editor_->setPlainText(text);
    QTextCursor cursor(editor_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spaced);
    // The new text replaces the old one whole, so the caret goes to the end, wherever it stood
    // before.
    editor_->moveCursor(QTextCursor::End);
    showing_ = false;
}

void ScratchpadPage::refresh()
{
    const SessionPhase phase = app_.sessionState().phase;
    const bool recording = phase == SessionPhase::recording;
    dictate_->setText(recording ? QStringLiteral("Finish") : QStringLiteral("Dictate note"));
    // Recording is left out of this list on purpose: the button must stay usable then, because it
    // is what finishes the dictation.
    dictate_->setEnabled(
        phase != SessionPhase::preparing && phase != SessionPhase::transcribing && phase != SessionPhase::cleaning);
    storage_->setText(library_.historyLocked
            ? QStringLiteral("Unlock saved notes to keep this scratchpad after quitting.")
            : QStringLiteral("Saved automatically · Encrypted on this computer"));
}

void ScratchpadPage::refreshTransforms()
{
    constexpr std::size_t shortcutTransforms = 3;
    const std::vector<TextTransform>& all = app_.preferences->transforms;
    // The smaller of the two counts keeps the range inside the list: five transforms give three,
    // one gives one, and none gives an empty row.
    const std::vector<TextTransform> first(all.begin(), all.begin() + std::min(all.size(), shortcutTransforms));
    // Buttons are kept by transform id and only renamed, so that a click never deletes the button it is running in.
    std::vector<std::pair<QUuid, BrandButton*>> kept;
    for (const TextTransform& transform : first) {
        const auto found = std::find_if(transformButtons_.begin(), transformButtons_.end(),
            [&](const auto& entry) { return entry.first == transform.id; });
        BrandButton* button = nullptr;
        if (found != transformButtons_.end()) {
            button = found->second;
            transformButtons_.erase(found);
        } else {
            button = new BrandButton(QString(), BrandButton::Style::secondary);
            // The handler keeps the id, not the transform, and looks it up at the click. An edited
            // transform therefore runs in its present form, and an id no longer in the preferences
            // runs nothing.
            const QUuid id = transform.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                for (const TextTransform& each : app_.preferences->transforms) {
                    if (each.id == id)
                        transforms_.runTransform(each, library_.scratchpad, std::nullopt);
                }
            });
        }
        button->setText(menuTitle(transform.name));
        button->setAccessibleName(transform.name);
        kept.emplace_back(transform.id, button);
    }
    // What is left here had no match among the first three transforms: it was removed or has moved
    // further down the list. Such a button may be the one being clicked, so it is hidden now and
    // deleted from the event loop.
    for (auto& [id, gone] : transformButtons_) {
        gone->hide();
        gone->deleteLater();
    }
    transformButtons_ = std::move(kept);
    // The same condition holds for the whole row: no transform is running and there is text to
    // work on.
    const bool usable = !transforms_.transformBusy && !library_.scratchpad->isEmpty();
    for (std::size_t index = 0; index < transformButtons_.size(); ++index) {
        BrandButton* button = transformButtons_[index].second;
        // Moves a button already in the row and adds a new one. Positions count from 0, so the
        // buttons stay in front of the stretch added in the constructor. When A, B, C becomes B,
        // C, D, the hidden A slides behind them until it is deleted.
        transformRow_->insertWidget(int(index), button);
        button->setEnabled(usable);
    }
    progress_->setVisible(transforms_.transformBusy);
}

std::vector<BrandButton*> ScratchpadPage::transformButtons() const
{
    std::vector<BrandButton*> buttons;
    for (const auto& [id, button] : transformButtons_)
        buttons.push_back(button);
    return buttons;
}

// Restarts the delay at each change, so the save follows the last one: changes at 0 and 400 ms
// give one save at 1000 ms.
void ScratchpadPage::scheduleSave()
{
    if (pending_)
        Clock::current().cancel(*pending_);
    pending_ = Clock::current().schedule(saveDelay, [this] {
        // Cleared before saving, because the timer has now fired: pending_ holds a value only
        // while there is a timer left to cancel.
        pending_.reset();
        save();
    });
}

void ScratchpadPage::saveBeforeQuitting()
{
    // No pending timer means no delayed save is waiting, and then nothing is attempted or
    // announced.
    if (pending_)
        saveNow();
}

void ScratchpadPage::saveNow()
{
    // Without this the timer would still fire and call save a second time.
    if (pending_) {
        Clock::current().cancel(*pending_);
        pending_.reset();
    }
    save();
}

void ScratchpadPage::save()
{
    // With nothing changed since the last save there is nothing to keep: a write could only repeat the stored file,
    // or fail where the notes cannot be written yet, and marking it would let an unlock write an empty text over the
    // stored one.
    if (!changed_)
        return;
    // The text stays in the store and changed_ stays up, so a save after the notes are unlocked
    // still writes it.
    if (!library_.historyAvailable()) {
        app_.sessionState().message =
            QStringLiteral("Scratchpad is held in memory. Unlock saved notes before quitting.");
        return;
    }
    // A failed write keeps the change, so that leaving the page or the next save tries again.
    if (!library_.persistLibrary())
        return;
    app_.sessionState().message = QStringLiteral("Scratchpad saved on this computer.");
    // Lowered only after a successful write; the two earlier returns for locked notes and a failed
    // write leave it up.
    changed_ = false;
}

void ScratchpadPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Called with or without a pending timer, so that a change whose earlier save did not succeed
    // gets another try when the page is left.
    saveNow();
}

} // namespace zindle
