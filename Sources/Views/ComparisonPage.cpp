/*
 * Builds the page on which one recording goes through several models and the user judges the
 * outputs. The state lives in ModelComparison: buttons and pickers write to it or call it, and the
 * watches set up in the constructor then bring the widgets back in line. refresh() sets the
 * controls, showLevel() the meter, and refreshTrials() with showTrial() the results, so a new
 * status line leaves the result cards standing. The builder methods fill in the member pointers
 * and have to run before the first refresh. makeComparisonPage() chooses the comparison object and
 * the maker's link.
 */
#include "Views/ComparisonPage.h"

#include "AppStore/AppShared.h"
#include "AppStore/ComparisonEntry.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "Comparison/ModelComparison.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTypography.h"
#include "Kit/Controls.h"
#include "Kit/Layouts.h"
#include "Kit/Surfaces.h"
#include "Storage/SettingsFile.h"
#include "Views/PageBlocks.h"
#include "Views/ViewText.h"
#include "Views/Watch.h"
#include "Views/WindowState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zindle {

using namespace Qt::StringLiterals;

namespace {

// Names for the modes within this page. The comparison itself stores three flags; modeID() and
// setMode() translate between the two.
const QString smartID = QStringLiteral("smart");
const QString streamingID = QStringLiteral("openai");
const QString cloudID = QStringLiteral("cloud");
const QString localID = QStringLiteral("local");

QLabel* styled(const QString& text, const QFont& font, bool muted = false)
{
    QLabel* label = paragraph(text, 0, QFont::Normal, muted ? BrandTheme::muted : BrandTheme::ink);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, bool muted = false)
{
    return styled(text, BrandTypography::caption(), muted);
}

// The title is what the pop-up shows; the value is what goes into the bound setting and is used to
// find the item again.
struct Choice
{
    QString title;
    QString value;
};

// A pop-up picker of fixed choices, written back only when the user picks one.
QComboBox* choicePicker(const std::vector<Choice>& choices, Published<QString>& bound, QWidget* context)
{
    auto* picker = new QComboBox;
    picker->setFont(BrandTypography::body());
    for (const Choice& choice : choices)
        picker->addItem(choice.title, choice.value);
    applyWindowPalette(picker);
    // A bound value that is not among the choices makes findData return -1: the picker then shows
    // nothing selected, and the value itself is left alone.
    const auto show = [picker, &bound] { picker->setCurrentIndex(picker->findData(*bound)); };
    show();
    bound.observe(context, [show](const QString&) { show(); });
    // The activated signal comes from a user's choice and not from setCurrentIndex, so show()
    // cannot write back what it has just read. The lambdas hold the setting by reference, so it
    // has to outlive the picker.
    QObject::connect(picker, &QComboBox::activated, context,
        [picker, &bound](int index) { bound = picker->itemData(index).toString(); });
    return picker;
}

// "Label" and the pop-up picker on one line.
QWidget* labelled(const QString& label, QComboBox* picker)
{
    auto* holder = new QWidget;
    QHBoxLayout* line = rowOf(holder, 12);
    QLabel* title = textLabel(label, 13, QFont::Medium);
    // The buddy ties the title to the picker for keyboard focus, and the accessible name gives the
    // picker the same words for a screen reader.
    title->setBuddy(picker);
    picker->setAccessibleName(label);
    line->addWidget(title);
    line->addWidget(picker);
    line->addStretch();
    return holder;
}

// Two models have a note of their own; any other value, a new choice in the picker included, gets
// the Live Transcribe text until a case is added here.
QString streamingNoteFor(const QString& challenger)
{
    if (challenger == u"gpt-realtime-2.1")
        return QStringLiteral(
            "Realtime 2.1 is a conversational model prompted to transcribe faithfully, with audio replies disabled. It "
            "is a more expensive accuracy/speed experiment: $32/M audio input tokens and $24/M text output tokens, "
            "plus "
            "prompts and cleanup.");
    if (challenger == u"scribe_v2_realtime")
        return QStringLiteral("Compare GPT Live Transcribe ($0.017/min) with ElevenLabs Scribe v2 Realtime "
                              "($0.39/hour), plus the same text cleanup.");
    return QStringLiteral(
        "Live Transcribe costs $0.017 per audio minute before cleanup. Your account must have sufficient model rate "
        "limits.");
}

// The flags are tested in the same order as in modeID(), so the subtitle agrees with the selected
// segment even if more than one flag were set.
QString subtitleFor(const ModelComparison& lab)
{
    if (lab.localSmartComparison)
        return QStringLiteral("Same recording and Quomi recognizer. Compare Fast with a heavier local editor.");
    if (lab.directOpenAI)
        return QStringLiteral("Two streaming models. Same audio, same cleanup, separate timings.");
    if (lab.cloudRecognition)
        return QStringLiteral("One recording. Three recognition paths. No cleanup hiding mistakes.");
    return QStringLiteral("Your voice. Two local models. One identical cleanup stage.");
}

// There is no case for the smart comparison: setMode() turns the other two flags off for it, so it
// ends at the last text, which speaks of both local tests.
QString cardNoteFor(const ModelComparison& lab)
{
    if (lab.directOpenAI)
        return QStringLiteral(
            "Sends the same recording to the two selected speech models, plus your selected text cleanup model. Normal "
            "API charges apply to both. At one-second pauses, cleanup can start early. Full results appear only after "
            "replay ends; nothing is pasted. Audio stays in memory for playback; export results to keep them.");
    if (lab.cloudRecognition)
        return QStringLiteral("This test sends your recording to Deepgram twice and OpenRouter once; normal API "
                              "charges apply. No text is "
                              "pasted. Audio stays in memory for playback until deleted, replaced or the app closes. "
                              "Results stay in this "
                              "session; export to keep them.");
    return QStringLiteral("No text is pasted. Audio is deleted after the comparison. Results stay in this session; "
                          "export to keep them. Both tests use local cleanup, regardless of the normal processing "
                          "setting.");
}

QString bottomNoteFor(const ModelComparison& lab)
{
    if (lab.directOpenAI)
        return QStringLiteral(
            "Times include recognition and cleanup after simulated release, not text-field insertion. Both models "
            "receive identical levelled audio concurrently. Try several recordings; one result does not establish "
            "which model is faster.");
    if (lab.cloudRecognition)
        return QStringLiteral(
            "Streaming tests replay the recording at real time and measure the final response after release. The "
            "comparison model uploads after release. Network conditions vary; these timings exclude cleanup and text "
            "insertion.");
    return QStringLiteral("Quomi powered by Kelvatra Labs · speech stays on this computer. Models run sequentially to "
                          "limit memory. Timings are diagnostic, not normal end-to-end dictation latency.");
}

// The phases in which a dictation is under way. refresh() keeps recordings, file imports and the
// sample from starting during them; idle and complete do not count.
bool dictationRuns(SessionPhase phase)
{
    return phase == SessionPhase::preparing || phase == SessionPhase::recording ||
        phase == SessionPhase::transcribing || phase == SessionPhase::cleaning;
}

// The trial whose id is selected, or null when nothing is selected or the id is no longer in the
// list. The pointer leads into the list of trials and holds only until that list changes.
const ComparisonTrial* shownTrial(const ModelComparison& lab)
{
    if (!lab.selectedID->has_value())
        return nullptr;
    // The first star reaches the optional inside the published value, the second the id inside the
    // optional; the check above makes the second one valid.
    const auto found = std::find_if(lab.trials->begin(), lab.trials->end(),
        [&](const ComparisonTrial& trial) { return trial.id == **lab.selectedID; });
    return found == lab.trials->end() ? nullptr : &*found;
}

QString seconds(double value)
{
    return ComparisonExport::decimals(value, 2);
}

// Takes seconds, as the outputs store them: 0.25 is shown as 250.
QString milliseconds(double seconds)
{
    return ComparisonExport::decimals(seconds * 1000, 0);
}

} // namespace

ComparisonPage::ComparisonPage(AppShared& app, NotesLibrary& library, ModelComparison& comparison,
    ComparisonStarts starts, QUrl makerSite, QWidget* parent)
    : QWidget(parent), app_(app), library_(library), comparison_(comparison), starts_(std::move(starts))
{
    QVBoxLayout* page = columnOf(this, 18);
    header_ = new FeatureHeader(QStringLiteral("Which sounds more like you?"), subtitleFor(comparison));
    page->addWidget(header_);
    page->addWidget(wideFeatureCard(controlsCard()));
    page->addWidget(makeTrialRow());
    result_ = new QWidget;
    resultColumn_ = columnOf(result_, 16);
    page->addWidget(result_);
    page->addWidget(bottomBlock());
    // bottomBlock() has made the label by now, with the maker's name as plain text; without a site
    // it stays that way. The address is escaped because it goes into an HTML attribute, where an
    // ampersand or a quote would otherwise be read as markup.
    if (!makerSite.isEmpty()) {
        makerLink_->setText(
            QStringLiteral("<a href=\"%1\">Kelvatra Labs</a>").arg(makerSite.toString().toHtmlEscaped()));
        makerLink_->setTextFormat(Qt::RichText);
        makerLink_->setOpenExternalLinks(true);
    }
    page->addStretch();

    // These values reach refresh() alone and the trials have a watch of their own further down, so
    // progress during a run does not refill the trial picker.
    watch(
        this, [this] { refresh(); }, comparison.localSmartComparison, comparison.directOpenAI,
        comparison.cloudRecognition, comparison.recording, comparison.processing, comparison.status,
        comparison.captureSummary, comparison.canPlayCapture);
    // A dictation elsewhere in the program also decides which buttons may start something here.
    watch(this, [this] { refresh(); }, app.sessionState().phase);
    // The level changes about 33 times a second: it moves the meter and nothing else, so that an open disclosure or
    // pop-up stays as it is.
    comparison.level.observe(this, [this](float) { showLevel(); });
    watch(this, [this] { refreshTrials(); }, comparison.trials, comparison.selectedID);
    // Both run once by hand, so that the page is filled before the first change arrives.
    refresh();
    refreshTrials();
}

// The order is that of the segments made in controlsCard(), and both directions depend on it: a
// click on segment 2 looks up "local" here, and refresh() turns "local" back into 2. A new mode
// needs its id and its title at the same position.
const QStringList& ComparisonPage::modeIDs()
{
    static const QStringList ids{streamingID, cloudID, localID, smartID};
    return ids;
}

// Local is the absence of the three flags. Should several be set, smart wins over streaming and
// streaming over cloud.
QString ComparisonPage::modeID(const ModelComparison& comparison)
{
    if (comparison.localSmartComparison)
        return smartID;
    if (comparison.directOpenAI)
        return streamingID;
    if (comparison.cloudRecognition)
        return cloudID;
    return localID;
}

// Writes all three flags, so at most one is on afterwards: "cloud" gives false, true, false.
// "local" matches none of them and turns all off, as an unknown name would.
void ComparisonPage::setMode(ModelComparison& comparison, const QString& mode)
{
    comparison.directOpenAI = mode == streamingID;
    comparison.cloudRecognition = mode == cloudID;
    comparison.localSmartComparison = mode == smartID;
}

// One option for each output, then the two that favour none: two outputs give four options, three
// give five. These strings are what vote() receives, not just what the buttons show.
QStringList ComparisonPage::voteOptions(std::size_t outputCount)
{
    QStringList options;
    for (std::size_t index = 0; index < outputCount; ++index)
        options.append(ModelComparison::label(index));
    options << QStringLiteral("Tie") << QStringLiteral("Neither");
    return options;
}

// Makes the controls of every mode at once; refresh() then shows the ones that belong to the
// current mode. Switching modes therefore creates no widgets and keeps the choice made in each
// picker.
QWidget* ComparisonPage::controlsCard()
{
    auto* content = new QWidget;
    QVBoxLayout* controls = columnOf(content, 12);

    mode_ = new SegmentedPicker({QStringLiteral("Streaming models"), QStringLiteral("Cloud recognition"),
                                    QStringLiteral("Local models + cleanup"), QStringLiteral("Fast vs Smart")},
        QStringLiteral("Compare"));
    connect(mode_, &SegmentedPicker::selected, this, [this](int index) { setMode(comparison_, modeIDs().at(index)); });
    auto* modeRow = new QWidget;
    QHBoxLayout* modeLine = rowOf(modeRow, 12);
    modeLine->addWidget(textLabel(QStringLiteral("Compare"), 13, QFont::Medium));
    modeLine->addWidget(mode_);
    modeLine->addStretch();
    controls->addWidget(modeRow);

    smart_ = choicePicker({{QStringLiteral("Qwen3.5 2B · 4-bit"), QStringLiteral("mlx-community/Qwen3.5-2B-4bit")},
                              {QStringLiteral("Llama 3.2 3B Instruct · 4-bit"),
                                  QStringLiteral("mlx-community/Llama-3.2-3B-Instruct-4bit")}},
        comparison_.smartEditorID, this);
    smartBlock_ = new QWidget;
    QVBoxLayout* smartColumn = columnOf(smartBlock_, 6);
    smartColumn->addWidget(labelled(QStringLiteral("Smart candidate"), smart_));
    // No memory figure stands here that was not measured on this kind of computer; the result shows what was.
    smartColumn->addWidget(
        caption(QStringLiteral("Smart uses more RAM and may take longer. Usage varies. Models run one "
                               "at a time; the result shows working memory, not peak. This test does "
                               "not change your normal dictation model."),
            true));
    controls->addWidget(smartBlock_);

    challenger_ =
        choicePicker({{QStringLiteral("GPT-4o Transcribe"), QStringLiteral("openai/gpt-4o-transcribe")},
                         {QStringLiteral("Whisper large v3 turbo"), QStringLiteral("openai/whisper-large-v3-turbo")}},
            comparison_.challenger, this);
    challengerBlock_ = labelled(QStringLiteral("Compare Deepgram against"), challenger_);
    controls->addWidget(challengerBlock_);

    streaming_ = choicePicker(
        {{QStringLiteral("GPT-4o vs GPT Live Transcribe"), QStringLiteral("gpt-live-transcribe")},
            {QStringLiteral("GPT Live Transcribe vs Scribe v2 Realtime"), QStringLiteral("scribe_v2_realtime")},
            {QStringLiteral("GPT-Realtime-2.1 · text only"), QStringLiteral("gpt-realtime-2.1")}},
        comparison_.openAIChallenger, this);
    streamingBlock_ = new QWidget;
    QVBoxLayout* streamingColumn = columnOf(streamingBlock_, 6);
    streamingColumn->addWidget(labelled(QStringLiteral("Comparison"), streaming_));
    streamingNote_ = caption(QString(), true);
    streamingColumn->addWidget(streamingNote_);
    // The chosen streaming model is not among the values that call refresh(), so its note follows
    // it here. The observer answers later changes; the line after it sets the first text.
    comparison_.openAIChallenger.observe(
        this, [this](const QString& value) { streamingNote_->setText(streamingNoteFor(value)); });
    streamingNote_->setText(streamingNoteFor(comparison_.openAIChallenger));
    controls->addWidget(streamingBlock_);

    controls->addWidget(
        styled(QStringLiteral("Hold Alt on this page, or use Record and Finish."), BrandTypography::headline()));
    controls->addWidget(buttonRow());
    status_ = styled(QString(), BrandTypography::callout());
    controls->addWidget(status_);
    controls->addWidget(captureBlock());
    cardNote_ = caption(QString(), true);
    controls->addWidget(cardNote_);
    return content;
}

QWidget* ComparisonPage::buttonRow()
{
    auto* holder = new QWidget;
    QHBoxLayout* buttons = rowOf(holder, 10);
    primary_ = new BrandButton(QString(), BrandButton::Style::primary);
    // One button both starts and ends a recording, so the click asks for the state at that moment.
    // The starts are optional functions: calling an empty one would throw, hence the test before
    // each call.
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (comparison_.recording)
            comparison_.finish();
        else if (starts_.record)
            starts_.record();
    });
    file_ = new BrandButton(QStringLiteral("Use audio file…"), BrandButton::Style::secondary);
    connect(file_, &QAbstractButton::clicked, this, [this] {
        if (starts_.importFile)
            starts_.importFile();
    });
    sample_ = new BrandButton(QStringLiteral("Use pause sample"), BrandButton::Style::secondary);
    connect(sample_, &QAbstractButton::clicked, this, [this] {
        if (starts_.useSample)
            starts_.useSample();
    });
    cancel_ = new BrandButton(QStringLiteral("Cancel"), BrandButton::Style::secondary);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { comparison_.cancel(); });
    meter_ = new QProgressBar;
    // Thousandths of the full level; showLevel() scales to the same range.
    meter_->setRange(0, 1000);
    meter_->setTextVisible(false);
    meter_->setFixedWidth(150);
    meter_->setAccessibleName(QStringLiteral("Microphone level"));
    activity_ = busyBar(QStringLiteral("Comparing"));
    // The casts give the list a single element type, without which the loop would not compile. The
    // order is the order on screen, and hidden ones take no room.
    for (QWidget* widget :
        {static_cast<QWidget*>(primary_), static_cast<QWidget*>(file_), static_cast<QWidget*>(sample_),
            static_cast<QWidget*>(cancel_), static_cast<QWidget*>(meter_), static_cast<QWidget*>(activity_)})
        buttons->addWidget(widget, 0, Qt::AlignVCenter);
    buttons->addStretch();
    return holder;
}

// refresh() shows the block in the cloud and streaming modes, and the playback row inside it only
// while there is a recording to play.
QWidget* ComparisonPage::captureBlock()
{
    capture_ = new QWidget;
    QVBoxLayout* block = columnOf(capture_, 8);
    block->addWidget(
        styled(QStringLiteral("Try a short whispered sentence, a normal sentence, and a spoken correction. "
                              "Use your own words. Maximum 60 seconds."),
            BrandTypography::callout()));
    captureSummary_ = caption(QString());
    block->addWidget(captureSummary_);
    playback_ = new QWidget;
    QHBoxLayout* buttons = rowOf(playback_, 10);
    play_ = new BrandButton(QStringLiteral("Play original recording"), BrandButton::Style::secondary);
    connect(play_, &QAbstractButton::clicked, this, [this] { comparison_.playCapture(); });
    delete_ = new BrandButton(QStringLiteral("Delete recording"), BrandButton::Style::secondary);
    connect(delete_, &QAbstractButton::clicked, this, [this] { comparison_.clearCapture(); });
    buttons->addWidget(play_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    block->addWidget(playback_);
    return capture_;
}

// Starts with an empty picker; refreshTrials() fills it and hides the whole row while there are no
// trials.
QWidget* ComparisonPage::makeTrialRow()
{
    trialRow_ = new QWidget;
    QHBoxLayout* line = rowOf(trialRow_, 12);
    trialPicker_ = new QComboBox;
    trialPicker_->setFont(BrandTypography::body());
    trialPicker_->setMaximumWidth(280);
    trialPicker_->setAccessibleName(QStringLiteral("Recording"));
    applyWindowPalette(trialPicker_);
    connect(trialPicker_, &QComboBox::activated, this, [this](int index) {
        // By id, not by position: a new trial goes first and moves the others down.
        comparison_.selectedID = std::optional<QUuid>(trialPicker_->itemData(index).toUuid());
    });
    QLabel* title = textLabel(QStringLiteral("Recording"), 13, QFont::Medium);
    title->setBuddy(trialPicker_);
    line->addWidget(title, 0, Qt::AlignVCenter);
    line->addWidget(trialPicker_, 0, Qt::AlignVCenter);
    line->addStretch();
    export_ = new BrandButton(QStringLiteral("Export results"), BrandButton::Style::secondary);
    // The save panel is modal and runs the loop again: the page reads nothing of the lab until it returns.
    connect(export_, &QAbstractButton::clicked, this, [this] { comparison_.exportResults(); });
    line->addWidget(export_, 0, Qt::AlignVCenter);
    return trialRow_;
}

// Makes the maker's label, which the constructor may turn into a link afterwards. The interaction
// flags let such a link be reached with the keyboard as well as the mouse.
QWidget* ComparisonPage::bottomBlock()
{
    auto* holder = new QWidget;
    QVBoxLayout* block = columnOf(holder, 4);
    bottomNote_ = caption(QString(), true);
    block->addWidget(bottomNote_);
    makerLink_ = caption(QStringLiteral("Kelvatra Labs"));
    makerLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    block->addWidget(makerLink_);
    return holder;
}

// Sets every control from the current state instead of following what changed, so it can run at
// any time and in any order with the other updates. It leaves the trial picker and the result
// cards alone.
void ComparisonPage::refresh()
{
    const ModelComparison& lab = comparison_;
    const bool recording = lab.recording;
    const bool processing = lab.processing;
    const bool busy = recording || processing;
    const bool dictating = dictationRuns(app_.sessionState().phase);

    header_->subtitle()->setText(subtitleFor(lab));
    // modeID() returns one of the ids in modeIDs(), so the index is found. Setting it here also
    // brings the segment in line when the mode was changed elsewhere.
    mode_->setCurrentIndex(int(modeIDs().indexOf(modeID(lab))));
    mode_->setEnabled(!busy);
    smartBlock_->setVisible(lab.localSmartComparison);
    // Streaming takes precedence over cloud, as in modeID(), so the two blocks never show
    // together.
    challengerBlock_->setVisible(lab.cloudRecognition && !lab.directOpenAI);
    streamingBlock_->setVisible(lab.directOpenAI);
    for (QComboBox* picker : {smart_, challenger_, streaming_})
        picker->setEnabled(!busy);

    // A single ampersand in a Qt button's text marks a shortcut key; two of them stand for one
    // that is shown.
    primary_->setText(recording ? QStringLiteral("Finish && compare") : QStringLiteral("Record my voice"));
    // Stays enabled while recording, because the same button ends it; the file and sample buttons
    // need both recording and processing to be over.
    primary_->setEnabled(!processing && !dictating);
    file_->setEnabled(!busy && !dictating);
    sample_->setVisible(lab.directOpenAI || lab.localSmartComparison);
    sample_->setEnabled(!busy && !dictating);
    cancel_->setVisible(busy);
    meter_->setVisible(recording);
    activity_->setVisible(processing);
    showLevel();

    status_->setText(lab.status);
    capture_->setVisible(lab.cloudRecognition || lab.directOpenAI);
    captureSummary_->setText(lab.captureSummary);
    playback_->setVisible(lab.canPlayCapture);
    play_->setEnabled(!busy);
    delete_->setEnabled(!busy);
    cardNote_->setText(cardNoteFor(lab));

    export_->setEnabled(!busy);
    // True for the smart comparison too, since both local modes use the recognizer that the bottom
    // note credits to the maker.
    const bool local = !lab.directOpenAI && !lab.cloudRecognition;
    bottomNote_->setText(bottomNoteFor(lab));
    makerLink_->setVisible(local);
}

void ComparisonPage::showLevel()
{
    const float level = comparison_.level;
    // Clamping lets a NaN through, and turning that into an integer gives no meaningful value, so
    // anything not finite counts as silence. A level of 0.4256 sets the bar to 426, and 1.3 sets
    // it to 1000.
    const float shown = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    meter_->setValue(int(std::lround(shown * 1000)));
}

// Refills the picker from scratch. Clearing and adding items moves the picker's current index, but
// without the activated signal, so the selection kept in the comparison is not overwritten on the
// way.
void ComparisonPage::refreshTrials()
{
    const std::vector<ComparisonTrial>& trials = comparison_.trials;
    trialRow_->setVisible(!trials.empty());
    trialPicker_->clear();
    for (const ComparisonTrial& trial : trials)
        trialPicker_->addItem(timeText(trial.date.toLocalTime()), trial.id);
    const std::optional<QUuid>& selected = comparison_.selectedID;
    // With -1 the picker shows no recording; findData returns the same for an id that is not in
    // the list.
    trialPicker_->setCurrentIndex(selected ? trialPicker_->findData(*selected) : -1);
    showTrial();
}

// Rebuilds the result section for the selected trial, and only when something it depends on has
// changed. Otherwise an opened raw text or a text selection would be lost at every notification.
void ComparisonPage::showTrial()
{
    const ComparisonTrial* trial = shownTrial(comparison_);
    // The key of what is on screen: which trial, whether it is revealed, and the vote. An empty
    // key means no trial. The outputs are not compared, so a change to them alone does not rebuild
    // the cards.
    std::optional<std::tuple<QUuid, bool, std::optional<QString>>> next;
    if (trial)
        next.emplace(trial->id, trial->revealed, trial->choice);
    // On the first call the stored key is empty, as is the new one when there is no trial. The
    // flag keeps that from passing for "nothing changed", which would leave the empty result area
    // visible.
    if (next == shown_ && showingTrials_)
        return;
    showingTrials_ = true;
    shown_ = next;
    // A vote or reveal button asks for this change from its own click: the old section goes on a later turn.
    while (QLayoutItem* item = resultColumn_->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt hands over the layout item, which is not a widget and can go at once; deleting it
        // does not delete the widget it held.
        delete item;
    }
    result_->setVisible(trial != nullptr);
    if (!trial)
        return;
    auto* section = new QWidget;
    QVBoxLayout* sectionColumn = columnOf(section, 16);
    auto* cards = new QWidget;
    QHBoxLayout* cardRow = rowOf(cards, 16);
    // Equal stretch gives the cards the same width whatever their texts; the top alignment lets
    // each keep its own height.
    for (std::size_t index = 0; index < trial->outputs.size(); ++index)
        cardRow->addWidget(outputCard(*trial, index), 1, Qt::AlignTop);
    sectionColumn->addWidget(cards);
    // An unrevealed trial offers the vote. Once revealed, it shows the choice instead, or "Not
    // rated" when the user revealed without voting; streaming trials have no such line, as their
    // titles name the models from the start.
    if (!trial->revealed)
        sectionColumn->addWidget(voteRow(*trial));
    else if (!trial->streamingPipeline)
        sectionColumn->addWidget(
            styled(QStringLiteral("Your choice: ") + trial->choice.value_or(QStringLiteral("Not rated")) +
                    QStringLiteral(" · Positions shuffle for each recording."),
                BrandTypography::callout()));
    resultColumn_->addWidget(section);
    // A layout shows a widget added to a visible parent only on a later turn; the section is complete now.
    section->show();
}

// The card of one output. Until the trial is revealed it holds a title and the text alone, and
// outside the streaming tests the title is a neutral label, so the vote is blind. Timings, raw
// text and the copy button come with the reveal, when the section is built anew.
QWidget* ComparisonPage::outputCard(const ComparisonTrial& trial, std::size_t index)
{
    const ComparisonOutput& output = trial.outputs[index];
    auto* content = new QWidget;
    // Lets a card be found by its output's id, whatever position the output has.
    content->setObjectName(output.id.toString(QUuid::WithoutBraces));
    QVBoxLayout* card = columnOf(content, 12);
    QLabel* title =
        styled(trial.streamingPipeline ? output.model : ModelComparison::label(index), BrandTypography::title2());
    title->setAccessibleName(title->text());
    card->addWidget(title);
    auto* text = new SelectableText(14, BrandTheme::ink);
    text->setText(output.text.isEmpty() ? QStringLiteral("No text recognised") : output.text);
    text->setMinimumHeight(110);
    card->addWidget(text);

    if (trial.revealed) {
        if (trial.streamingPipeline) {
            // A failed output gets no timings, here or in the line further down.
            if (!output.failed) {
                // The wait after release is recognition plus cleanup: 0.80 s and 0.35 s are shown
                // as 1.15 s.
                card->addWidget(styled(
                    QStringLiteral("After release: %1 s").arg(seconds(output.speechSeconds + output.cleanupSeconds)),
                    BrandTypography::headline()));
                if (output.firstTranscriptSeconds)
                    card->addWidget(caption(QStringLiteral("First transcript text: %1 s from replay start")
                            .arg(seconds(*output.firstTranscriptSeconds))));
                card->addWidget(
                    caption(output.earlyCleanupReused ? QStringLiteral("Matching early cleanup reused")
                                                      : QStringLiteral("Complete transcript formatted after release")));
            }
        } else {
            card->addWidget(styled(output.model, BrandTypography::headline()));
        }
        // Recognition and cleanup apart, in milliseconds. A trial of recognition alone has no
        // cleanup time to show and says so.
        if (!output.failed)
            card->addWidget(caption(trial.recognitionOnly
                    ? QStringLiteral("After release: %1 ms · recognition only").arg(milliseconds(output.speechSeconds))
                    : QStringLiteral("Recognition %1 ms · cleanup %2 ms")
                          .arg(milliseconds(output.speechSeconds), milliseconds(output.cleanupSeconds))));
        if (!trial.streamingPipeline)
            card->addWidget(
                caption(QStringLiteral("Preparation/load %1 s (separate)").arg(seconds(output.loadSeconds)), true));
        // Shown only when it was measured, in decimal gigabytes: 2,147,483,648 bytes are 2.15 GB.
        if (output.workingMemoryBytes)
            card->addWidget(caption(QStringLiteral("Working memory %1 GB")
                    .arg(ComparisonExport::decimals(double(*output.workingMemoryBytes) / 1e9, 2))));
        auto* raw = new SelectableText(13, BrandTheme::ink);
        raw->setText(output.raw);
        card->addWidget(new DisclosureGroup(QStringLiteral("Raw recognition"), raw));
        if (output.fallback)
            card->addWidget(caption(*output.fallback));
        auto* copy = new BrandButton(QStringLiteral("Copy"), BrandButton::Style::secondary);
        copy->setControlSize(ControlSize::small);
        // The text is captured by value, because the trial is only a reference into a list that
        // may change while the card stands. An output without text copies nothing, not even the
        // placeholder shown in its place.
        connect(copy, &QAbstractButton::clicked, this, [this, text = output.text] {
            if (!text.isEmpty())
                library_.copy(text);
        });
        card->addWidget(copy, 0, Qt::AlignLeft);
    }
    card->addStretch();
    return wideFeatureCard(content);
}

// The buttons for a trial not yet revealed, used by showTrial(). They touch no widget themselves:
// the vote or reveal changes the trial, and the watch on the trials replaces this row.
QWidget* ComparisonPage::voteRow(const ComparisonTrial& trial)
{
    auto* holder = new QWidget;
    QHBoxLayout* votes = rowOf(holder, 10);
    for (const QString& option : voteOptions(trial.outputs.size())) {
        // An option of one character is an output's label, so A becomes "Prefer A", while Tie and
        // Neither stand as they are. The click passes on the bare option, not this title.
        const QString title = option.size() == 1 ? QStringLiteral("Prefer ") + option : option;
        auto* vote = new BrandButton(title, BrandButton::Style::secondary);
        // The id is captured and not the trial, so the vote goes to the recording it was cast for
        // even after newer ones have moved it down the list.
        connect(vote, &QAbstractButton::clicked, this, [this, option, id = trial.id] { comparison_.vote(option, id); });
        votes->addWidget(vote, 0, Qt::AlignVCenter);
    }
    votes->addStretch();
    auto* reveal = new BrandButton(QStringLiteral("Reveal without voting"), BrandButton::Style::secondary);
    connect(reveal, &QAbstractButton::clicked, this, [this, id = trial.id] { comparison_.reveal(id); });
    votes->addWidget(reveal, 0, Qt::AlignVCenter);
    return holder;
}

// The window's own comparison comes first and the program's shared one second. With neither there
// is nothing to compare, and the caller still gets a widget to place, though an empty one.
QWidget* makeComparisonPage(AppShared& app, NotesLibrary& library, ComparisonEntry& entry, WindowState& window)
{
    ModelComparison* lab = window.comparison ? window.comparison : entry.comparison();
    if (!lab)
        return new QWidget;
    // Without settings, or without this entry in them, the address is empty and the maker's name
    // stays plain text.
    QUrl site(window.settings ? window.settings->string("link.speechEngineMaker"_L1).value_or(QString()) : QString());
    // A web page only: the link opens whatever it names.
    if (site.scheme() != u"https" && site.scheme() != u"http")
        site.clear();
    // The starts go through the entry and not straight to the comparison. They hold it by
    // reference, so it has to outlive the page.
    return new ComparisonPage(app, library, *lab,
        ComparisonStarts{[&entry] { entry.startComparison(std::nullopt); }, [&entry] { entry.importComparison(); },
            [&entry] { entry.startPauseSample(); }},
        site);
}

} // namespace zindle
