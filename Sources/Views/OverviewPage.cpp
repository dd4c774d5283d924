/*
 * Builds the home page's widgets once, in the constructor, and afterwards follows the app by
 * refreshing them. Each refresh method re-reads the state it shows and writes it into the widgets,
 * and a watch on the published values it depends on calls it again after a change. Button presses
 * go the other way: they write to the shared state or call the session, and the page catches up
 * through the watches. The slot for the latest note is the one place where a refresh replaces
 * widgets rather than updating them.
 */
#include "Views/OverviewPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SessionState.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandMark.h"
#include "Kit/BrandTypography.h"
#include "Kit/Surfaces.h"
#include "Views/NoteCard.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLocale>

namespace zindle {

namespace {

// The phases in which a dictation is under way. A phase not listed counts as idle and leaves the
// dictation button enabled, so a new working phase has to be added here.
bool busy(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

QWidget* divider()
{
    auto* line = new Panel(0, BrandTheme::hairline, 1);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The services are kept as references and read at every refresh and press, so they have to outlive
// the page.
OverviewPage::OverviewPage(AppShared& app, DictationSession& session, NotesLibrary& library, NoteProjects& projects,
    ProviderKeys& keys, LocalModelsState& localModels, QWidget* parent)
    : QWidget(parent),
      app_(app),
      session_(session),
      library_(library),
      projects_(projects),
      keys_(keys),
      localModels_(localModels)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(25);

    auto* greeting = new QVBoxLayout;
    greeting->setContentsMargins(0, 8, 0, 8);
    greeting->setSpacing(14);
    QLabel* headline = textLabel(QStringLiteral("Your thoughts.\nBeautifully put."), 36, QFont::DemiBold);
    QFont tight = headline->font();
    tight.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    headline->setFont(tight);
    // The visible headline contains a line break; the accessible name gives the same words as one
    // line.
    headline->setAccessibleName(QStringLiteral("Your thoughts. Beautifully put."));
    greeting->addWidget(headline);
    greeting->addWidget(paragraph(QStringLiteral("Speak naturally. Zindle takes care of the words."), 14));
    column->addLayout(greeting);

    column->addWidget(setupCard_ = makeSetupCard());
    column->addWidget(makeDictationCard());

    auto* totals = new QHBoxLayout;
    totals->setSpacing(16);
    // The tiles start without a value. refreshTotals fills them by index, so their order here has
    // to match the order there.
    totals_[0] = new StatTile(QStringLiteral("Dictations saved"), {}, QStringLiteral("text.bubble"));
    totals_[1] = new StatTile(QStringLiteral("Words captured"), {}, QStringLiteral("text.alignleft"));
    totals_[2] = new StatTile(QStringLiteral("Projects"), {}, QStringLiteral("folder"));
    for (StatTile* tile : totals_)
        totals->addWidget(tile, 1);
    column->addLayout(totals);

    auto* latestHeading = new QHBoxLayout;
    latestHeading->addWidget(textLabel(QStringLiteral("Your latest words"), 18, QFont::DemiBold));
    latestHeading->addStretch();
    auto* viewHistory = new QPushButton(QStringLiteral("View history →"));
    viewHistory->setFlat(true);
    viewHistory->setCursor(Qt::PointingHandCursor);
    viewHistory->setFont(BrandTypography::font(13, QFont::Medium));
    viewHistory->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }"
                                              "QPushButton:focus { text-decoration: underline; }"));
    tint(viewHistory, BrandTheme::ink);
    // Going to another page is a write to the shared section value. The name is a plain string, so
    // the compiler does not notice a misspelt one.
    connect(viewHistory, &QPushButton::clicked, this, [this] { app_.section = QStringLiteral("History"); });
    latestHeading->addWidget(viewHistory);
    column->addLayout(latestHeading);

    // Holds one widget at a time, either the latest note's card or the empty state; refreshLatest
    // swaps them. The stretch after it takes up the spare height.
    latestSlot_ = new QVBoxLayout;
    latestSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(latestSlot_);
    column->addStretch();

    // The list has to cover what refreshSetup reads, also indirectly: the streaming values and the
    // account are there for missingForDictation() and cloudAvailable(). A value left out would
    // leave the card stale until some other one changes.
    watch(
        this, [this] { refreshSetup(); }, app.microphoneAllowed, app.accessibilityAllowed, app.mode,
        app.automaticOfflineFallback, localModels.modelsInstalled, localModels.cleanupInstalled, keys.keySaved,
        app.streamingEnabled, app.streamingProvider, keys.openAIKeySaved, keys.elevenLabsKeySaved,
        keys.streamingKeySaved, app.accountSignedIn);
    // `elapsed` is in this list, so the refresh runs repeatedly while a recording counts; keep
    // refreshDictation cheap.
    watch(
        this, [this] { refreshDictation(); }, app.sessionState().phase, app.sessionState().elapsed,
        localModels.installing, projects.summarizing, app.sessionState().sessionIsDeviceAction, app.heldShortcut,
        app.mode, app.automaticOfflineFallback, localModels.modelsInstalled, keys.keySaved, app.streamingEnabled,
        app.streamingProvider, keys.streamingKeySaved, keys.openAIKeySaved, keys.elevenLabsKeySaved,
        app.accountSignedIn);
    watch(this, [this] { refreshTotals(); }, library.history, library.projects);
    // Both sources are watched because the history's first note stands in while there is no last
    // transcript.
    watch(this, [this] { refreshLatest(); }, library.history, app.sessionState().lastTranscript);
    // The first fill. Until here the session title, hint and tiles are empty and the latest slot
    // has no widget.
    refreshSetup();
    refreshDictation();
    refreshTotals();
    refreshLatest();
}

// The rows are made once and keep their actions. The third serves both routes: refreshSetup
// changes its title with the mode, while its button opens the Processing section in either case.
QWidget* OverviewPage::makeSetupCard()
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(17);
    auto* heading = new QHBoxLayout;
    heading->addWidget(textLabel(QStringLiteral("Make yourself at home"), 16, QFont::DemiBold));
    heading->addStretch();
    QLabel* quick = textLabel(QStringLiteral("QUICK SETUP"), 9, QFont::Bold, BrandTheme::muted);
    QFont spaced = quick->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    quick->setFont(spaced);
    heading->addWidget(quick);
    column->addLayout(heading);

    rows_[0] = new SetupRow(QStringLiteral("Microphone"), QStringLiteral("Hear your voice when you start dictating."),
        QStringLiteral("Allow"), [this] { app_.requestMicrophone(); });
    rows_[1] = new SetupRow(QStringLiteral("Type into your apps"),
        QStringLiteral("Enable Accessibility for the shortcut and text insertion."), QStringLiteral("Enable"), [this] {
            app_.requestAccessibility();
            app_.openSettings(QStringLiteral("Privacy_Accessibility"));
        });
    rows_[2] =
        new SetupRow(QStringLiteral("Local models"), QStringLiteral("Download speech and cleanup models in one click."),
            QStringLiteral("Set up"), [this] { app_.section = QStringLiteral("Processing"); });
    column->addWidget(rows_[0]);
    column->addWidget(divider());
    column->addWidget(rows_[1]);
    column->addWidget(divider());
    column->addWidget(rows_[2]);
    QWidget* surface = card(inner);
    surface->setAccessibleName(QStringLiteral("Quick setup"));
    return surface;
}

QWidget* OverviewPage::makeDictationCard()
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto* tile = new Panel(16, BrandTheme::surface2, 1);
    tile->setFixedSize(58, 58);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(7, 7, 7, 7);
    tileLayout->addWidget(new BrandEmblem);
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    sessionTitle_ = textLabel(QString(), 17, QFont::DemiBold);
    sessionTitle_->setWordWrap(true); // it may say what the next dictation lacks
    hint_ = paragraph(QString(), 12);
    texts->addWidget(sessionTitle_);
    texts->addWidget(hint_);
    row->addLayout(texts, 1);
    elapsed_ = textLabel(QString(), 15, QFont::Medium);
    // Room for three digits, so the button beside the figure stays put while the seconds count.
    elapsed_->setMinimumWidth(elapsed_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(elapsed_);
    dictate_ = new BrandButton(QStringLiteral("Try dictation"), BrandButton::Style::primary);
    dictate_->setControlSize(ControlSize::large);
    // One button starts and finishes. The phase is read at the moment of the press, not when the
    // connection is made.
    connect(dictate_, &QPushButton::clicked, this, [this] {
        if (app_.sessionState().phase.get() == SessionPhase::recording)
            session_.finish();
        else
            session_.begin({});
    });
    row->addWidget(dictate_);
    return card(inner);
}

// The card hides only when nothing is left to do. For example, with both permissions given, local
// mode and the speech model installed but not the cleanup model, modelsReady is false, so the card
// stays and its third row is not done. In cloud mode missing local models do not keep it open by
// themselves.
void OverviewPage::refreshSetup()
{
    const bool local = app_.mode.get() == ProcessingMode::local;
    const bool modelsReady = localModels_.modelsInstalled && localModels_.cleanupInstalled;
    setupCard_->setVisible(
        !app_.microphoneAllowed || !app_.accessibilityAllowed || (local && !modelsReady) || app_.missingForDictation());
    rows_[0]->setDone(app_.microphoneAllowed);
    rows_[1]->setDone(app_.accessibilityAllowed);
    // Both branches set the title again, since the row may still carry the other route's words
    // from before a change of mode.
    if (local) {
        rows_[2]->setTitle(
            QStringLiteral("Local models"), QStringLiteral("Download speech and cleanup models in one click."));
        rows_[2]->setDone(modelsReady);
    } else {
        rows_[2]->setTitle(QStringLiteral("Cloud setup"), QStringLiteral("Set up cloud dictation."));
        rows_[2]->setDone(app_.cloudAvailable());
    }
}

void OverviewPage::refreshDictation()
{
    const SessionPhase phase = app_.sessionState().phase;
    const bool recording = phase == SessionPhase::recording;
    sessionTitle_->setText(app_.statusTitle());
    hint_->setText(QStringLiteral("Hold ") + shortcutLabel(app_.heldShortcut) +
        QStringLiteral(" in a text field. Release to insert."));
    elapsed_->setVisible(recording);
    // Rounded to the nearest whole second: 12.4 shows 12 and 12.5 shows 13. The text is written
    // even while the label is hidden, so it is current when the label appears.
    elapsed_->setText(QLocale().toString(qint64(std::llround(app_.sessionState().elapsed.get()))));
    dictate_->setText(recording ? QStringLiteral("Finish dictation") : QStringLiteral("Try dictation"));
    // Recording counts as busy, yet the button must stay usable to finish it, hence the exception.
    // While transcribing it is disabled. An install or a summary under way disables it in every
    // phase.
    dictate_->setEnabled((!busy(phase) || recording) && !localModels_.installing && !projects_.summarizing);
}

// Counts the words of the whole history afresh at each change instead of keeping a running sum, so
// edits and deletions need no bookkeeping. Two notes of 3 and 5 words give 2 dictations and 8
// words.
void OverviewPage::refreshTotals()
{
    qsizetype words = 0;
    for (const Transcript& note : library_.history.get())
        words += note.wordCount();
    totals_[0]->setValue(QString::number(library_.history->size()));
    totals_[1]->setValue(QString::number(words));
    totals_[2]->setValue(QString::number(library_.projects->size()));
}

void OverviewPage::refreshLatest()
{
    // The session's last transcript takes precedence over the front of the history. With neither,
    // `note` stays empty and the empty state is shown.
    std::optional<Transcript> note = app_.sessionState().lastTranscript;
    if (!note && !library_.history->empty())
        note = library_.history->front();
    // The same note with new content is updated in its existing card, so the widget is not rebuilt
    // for an edit. A different id falls through to the replacement below.
    if (note && latest_ && latest_->note().id == note->id) {
        latest_->setNote(*note);
        return;
    }
    // Hiding takes the old widget out of the layout at once, while deleteLater() lets a handler of
    // that widget that may still be running return first. The cast gives both list entries one
    // type.
    for (QWidget* old : {static_cast<QWidget*>(latest_), empty_}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    // Cleared before the new widget is made, so neither accessor returns a widget that is about to
    // be deleted and at most one of the two is set.
    latest_ = nullptr;
    empty_ = nullptr;
    if (note)
        latestSlot_->addWidget(latest_ = new NoteCard(*note, library_));
    else
        latestSlot_->addWidget(empty_ = emptyState(QStringLiteral("Good ideas start with a word."),
                                   QStringLiteral("Your dictations will appear here, ready to copy or revisit."),
                                   QStringLiteral("text.quote")));
}

} // namespace zindle
