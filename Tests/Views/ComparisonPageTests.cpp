/*
 * Runs the comparison page on a real ModelComparison and checks both directions: what a click sets
 * in the lab, and what the page shows when the lab's published values change. The fixture makes
 * the store a second time so that it has a lab, and gives its page start callbacks that only
 * count. Finished trials are put into the lab directly, without recording, so the cards, votes and
 * timings can be compared with exact texts. After a click that votes or reveals, events are
 * processed before the labels are read, because the old cards go on a later turn. The last test
 * takes the page from the window's factory instead, where a start goes through the controller.
 */
#include "ViewFixture.h"

#include "AppStore/ComparisonEntry.h"
#include "Comparison/ModelComparison.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Kit/Surfaces.h"
#include "Speech/Local/LocalModels.h"
#include "Views/ComparisonPage.h"
#include "Views/Pages.h"
#include "Views/ViewText.h"

#include "Doubles/RunLoop.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

// The page on a real lab over the store's stand-ins; its published values are set as the lab's modes set them.
class ComparisonView : public ViewFixture
{
protected:
    ComparisonView()
    {
        makeComparison = [this] {
            return std::make_unique<ModelComparison>(models,
                ComparisonServices{*fake.microphone, *fake.sound, *settings, ServiceEndpoints::defaults(), {},
                    {folder.filePath(u"Models"_s)}, {}});
        };
        store.reset();
        makeStore(); // again, now with the lab
        lab = store->comparisonEntry().comparison();
        // The callbacks stand in the order record, import, sample. They start nothing, so a click
        // can be checked by its count alone.
        page = std::make_unique<ComparisonPage>(*store, store->library(), *lab,
            ComparisonStarts{[this] { ++records; }, [this] { ++imports; }, [this] { ++samples; }});
        page->show();
    }
    // The page holds on to the store, its library and the lab, so it goes while all of them still
    // exist.
    ~ComparisonView() override { page.reset(); }

    // A button's text writes a plain ampersand as two, since Qt reads a single one as the mark of
    // a shortcut key. They are joined again here, so a test can ask for "Finish & compare" as the
    // user sees it. Hidden buttons do not count.
    QList<QAbstractButton*> buttons(const QString& title) const
    {
        QList<QAbstractButton*> found;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
            if (button->text().replace(u"&&"_s, u"&"_s) == title && button->isVisibleTo(page.get()))
                found << button;
        return found;
    }
    // Null when no visible button has the title, but also when several have it. A test for null is
    // thus a test for absence only where the title cannot occur twice; for "Copy", which each card
    // has, use buttons().
    QAbstractButton* button(const QString& title) const
    {
        const QList<QAbstractButton*> found = buttons(title);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // Only the labels of the result section that are not hidden, so a text in another part of the
    // page cannot satisfy a check on the cards.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QLabel* label : page->resultSection()->findChildren<QLabel*>())
            if (label->isVisibleTo(page.get()))
                texts << label->text();
        return texts;
    }
    // The Copy buttons are left out, which leaves the choices offered for the trial.
    QStringList voteTitles() const
    {
        QStringList titles;
        for (QAbstractButton* shown : page->resultSection()->findChildren<BrandButton*>())
            if (shown->isVisibleTo(page.get()) && shown->text() != u"Copy")
                titles << shown->text();
        return titles;
    }
    // The trial goes to the front, as the newest, and is selected only after it is in the list, so
    // the selected id always has a trial behind it.
    void fileTrial(ComparisonTrial trial)
    {
        lab->trials.update([&](std::vector<ComparisonTrial>& trials) { trials.insert(trials.begin(), trial); });
        lab->selectedID = std::optional<QUuid>(trial.id);
    }
    // The raw text is the same text in lower case, so the two can be told apart wherever the text
    // has a capital. Timings and the rest keep their defaults.
    static ComparisonOutput output(const QString& model, const QString& text)
    {
        ComparisonOutput made;
        made.model = model;
        made.text = text;
        made.raw = text.toLower();
        return made;
    }

    // Initialised before the constructor's body runs, so the lab made there can refer to it. The
    // folder belongs to the base class and exists by then.
    LocalModels models{LocalModelsSetup{folder.filePath(u"Models"_s)}};
    ModelComparison* lab = nullptr; // the store's
    std::unique_ptr<ComparisonPage> page;
    int records = 0;
    int imports = 0;
    int samples = 0;
};

TEST_F(ComparisonView, theModesSetTheLabsSwitchesAndTheTextsFollowAtOnce)
{
    EXPECT_EQ(page->header()->title()->text(), u"Which sounds more like you?"_s);
    EXPECT_EQ(page->statusLine()->text(), u"Record your own voice, then compare the two results."_s);
    EXPECT_TRUE(page->trialRow()->isHidden());
    EXPECT_TRUE(page->resultSection()->isHidden());
    // What one mode has to give: its segment in the picker, the lab's three switches, the texts,
    // and whether the pause sample button and the capture summary are shown.
    struct Case
    {
        int segment;
        bool direct, cloud, smart;
        QString subtitle, bottomStart;
        bool sample, capture;
    };
    // At most one switch is on in each mode, and the plain comparison of two local models, segment
    // 2, has none.
    const std::vector<Case> cases = {
        {3, false, false, true, u"Same recording and Quomi recognizer. Compare Fast with a heavier local editor."_s,
            u"Quomi powered by Kelvatra Labs"_s, true, false},
        {0, true, false, false, u"Two streaming models. Same audio, same cleanup, separate timings."_s,
            u"Times include recognition"_s, true, true},
        {1, false, true, false, u"One recording. Three recognition paths. No cleanup hiding mistakes."_s,
            u"Streaming tests replay"_s, false, true},
        {2, false, false, false, u"Your voice. Two local models. One identical cleanup stage."_s,
            u"Quomi powered by Kelvatra Labs · speech stays on this computer. Models run"_s, false, false},
    };
    for (const Case& mode : cases) {
        // All three are switched on before each click, so a mode that set its own switch but
        // forgot to clear the others would fail.
        lab->cloudRecognition = true;
        lab->directOpenAI = true;
        lab->localSmartComparison = true;
        page->modePicker()->segment(mode.segment)->click();
        EXPECT_EQ(*lab->directOpenAI, mode.direct) << mode.segment;
        EXPECT_EQ(*lab->cloudRecognition, mode.cloud) << mode.segment;
        EXPECT_EQ(*lab->localSmartComparison, mode.smart) << mode.segment;
        EXPECT_EQ(page->modePicker()->currentIndex(), mode.segment);
        EXPECT_EQ(page->header()->subtitle()->text(), mode.subtitle);
        EXPECT_TRUE(page->bottomNote()->text().startsWith(mode.bottomStart))
            << page->bottomNote()->text().toStdString();
        EXPECT_FALSE(page->bottomNote()->text().contains(u"usage"_s));
        EXPECT_EQ(button(u"Use pause sample"_s) != nullptr, mode.sample) << mode.segment;
        EXPECT_EQ(page->captureSummary()->isVisibleTo(page.get()), mode.capture) << mode.segment;
        EXPECT_EQ(page->smartPicker()->isVisibleTo(page.get()), mode.smart);
        EXPECT_EQ(page->streamingPicker()->isVisibleTo(page.get()), mode.direct);
        EXPECT_EQ(page->challengerPicker()->isVisibleTo(page.get()), mode.cloud);
    }

    // Qt sends this signal only for a choice by the user, not when code changes the index, so it
    // is sent by hand here.
    page->smartPicker()->activated(0);
    EXPECT_EQ(*lab->smartEditorID, u"mlx-community/Qwen3.5-2B-4bit"_s);
    // The other direction, from the lab to the page. The last mode of the loop hides the streaming
    // picker, so its text and note have to follow even while they are not shown.
    lab->openAIChallenger = u"scribe_v2_realtime"_s;
    EXPECT_EQ(page->streamingPicker()->currentText(), u"GPT Live Transcribe vs Scribe v2 Realtime"_s);
    EXPECT_TRUE(page->streamingNote()->text().startsWith(u"Compare GPT Live Transcribe ($0.017/min)"_s));
}

TEST_F(ComparisonView, theButtonsFollowTheLabAndARunningDictation)
{
    // The pause sample is offered only in this mode, and the third click needs its button.
    lab->localSmartComparison = true;
    button(u"Record my voice"_s)->click();
    button(u"Use audio file…"_s)->click();
    button(u"Use pause sample"_s)->click();
    EXPECT_EQ(std::tuple(records, imports, samples), std::tuple(1, 1, 1));
    EXPECT_EQ(button(u"Cancel"_s), nullptr);
    EXPECT_FALSE(page->levelMeter()->isVisibleTo(page.get()));

    // Set by hand, with no microphone running: the page has to follow the published value alone.
    // The main button now finishes the recording, and whatever would change the comparison is
    // locked.
    lab->recording = true;
    ASSERT_NE(button(u"Finish & compare"_s), nullptr);
    EXPECT_TRUE(button(u"Finish & compare"_s)->isEnabled());
    EXPECT_FALSE(button(u"Use audio file…"_s)->isEnabled());
    EXPECT_FALSE(page->modePicker()->isEnabled());
    EXPECT_FALSE(page->smartPicker()->isEnabled());
    EXPECT_TRUE(page->levelMeter()->isVisibleTo(page.get()));
    // Levels outside the meter's range are held at its ends: 2.5 shows as full and -1 as empty.
    lab->level = 2.5f;
    EXPECT_EQ(page->levelMeter()->value(), page->levelMeter()->maximum());
    lab->level = -1.0f;
    EXPECT_EQ(page->levelMeter()->value(), 0);
    button(u"Cancel"_s)->click(); // the lab's own cancel
    EXPECT_FALSE(lab->recording);
    EXPECT_EQ(page->statusLine()->text(), u"Recording cancelled."_s);
    EXPECT_FALSE(page->levelMeter()->isVisibleTo(page.get()));

    // While the lab works, no new recording can start, but Cancel stays available.
    lab->processing = true;
    EXPECT_FALSE(button(u"Record my voice"_s)->isEnabled());
    EXPECT_TRUE(page->activity()->isVisibleTo(page.get()));
    EXPECT_TRUE(button(u"Cancel"_s)->isEnabled());
    lab->processing = false;

    // A dictation in the main app blocks all three starts, though the lab itself is idle. A
    // completed one frees them again.
    store->sessionState().phase = SessionPhase::transcribing;
    for (const QString& title : {u"Record my voice"_s, u"Use audio file…"_s, u"Use pause sample"_s})
        EXPECT_FALSE(button(title)->isEnabled()) << title.toStdString();
    store->sessionState().phase = SessionPhase::complete;
    EXPECT_TRUE(button(u"Record my voice"_s)->isEnabled());
}

TEST_F(ComparisonView, aBlindTrialShowsLettersVotesOnceAndRevealsTheModels)
{
    ComparisonTrial trial;
    trial.date = QDateTime::currentDateTimeUtc();
    // The three texts cover one with markup characters, an empty one and an ordinary one.
    trial.outputs = {output(u"Parakeet 110M · previous"_s, u"Hello <b>there</b> & you"_s),
        output(u"Quomi · runner"_s, u""_s), output(u"Third"_s, u"Three"_s)};
    fileTrial(trial);
    EXPECT_FALSE(page->trialRow()->isHidden());
    EXPECT_EQ(page->trialPicker()->count(), 1);
    EXPECT_EQ(page->trialPicker()->itemData(0).toUuid(), trial.id);
    QStringList shown = shownTexts();
    for (const QString& letter : {u"A"_s, u"B"_s, u"C"_s})
        EXPECT_TRUE(shown.contains(letter)) << letter.toStdString();
    // The models' names must not appear before the vote, or the trial would not be blind.
    EXPECT_FALSE(shown.contains(u"Parakeet 110M · previous"_s));
    const QList<SelectableText*> texts = page->resultSection()->findChildren<SelectableText*>();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0]->text(), u"Hello <b>there</b> & you"_s); // plain text, as written
    // The placeholder is only shown: the Copy button of this card, further down, must not put it
    // on the clipboard.
    EXPECT_EQ(texts[1]->text(), u"No text recognised"_s);
    EXPECT_EQ(voteTitles(),
        (QStringList{u"Prefer A"_s, u"Prefer B"_s, u"Prefer C"_s, u"Tie"_s, u"Neither"_s, u"Reveal without voting"_s}));

    // Any vote reveals the models, a tie included, and takes away the buttons for voting again.
    button(u"Tie"_s)->click();
    QCoreApplication::processEvents(); // the old cards go on a later turn
    EXPECT_EQ(lab->trials->front().choice, std::optional(u"Tie"_s));
    shown = shownTexts();
    EXPECT_TRUE(shown.contains(u"Your choice: Tie · Positions shuffle for each recording."_s));
    EXPECT_TRUE(shown.contains(u"Parakeet 110M · previous"_s));
    EXPECT_TRUE(shown.contains(u"Recognition 0 ms · cleanup 0 ms"_s));
    EXPECT_TRUE(voteTitles().filter(u"Prefer"_s).empty());

    const QString before = fake.clipboard->text();
    const QList<QAbstractButton*> copies = buttons(u"Copy"_s);
    ASSERT_EQ(copies.size(), 3);
    // The cards stand in the order of the outputs, so the second button belongs to the empty text.
    copies[1]->click(); // an empty text leaves the clipboard alone
    EXPECT_EQ(fake.clipboard->text(), before);
    copies[0]->click();
    EXPECT_EQ(fake.clipboard->text(), u"Hello <b>there</b> & you"_s);
}

TEST_F(ComparisonView, revealedDetailsFollowTheTrialsKind)
{
    ComparisonTrial recognition;
    recognition.date = QDateTime::currentDateTimeUtc();
    recognition.recognitionOnly = true;
    recognition.outputs = {output(u"Deepgram Nova-3"_s, u"Hi."_s)};
    // Below a second the time is shown in milliseconds: 0.412 s becomes 412 ms.
    recognition.outputs[0].speechSeconds = 0.412;
    // Gigabytes are counted in thousands: 1,234,567,890 bytes are 1.23 GB, where units of 1024
    // would give 1.15.
    recognition.outputs[0].workingMemoryBytes = 1'234'567'890;
    recognition.outputs[0].fallback = u"The cleanup changed the meaning."_s;
    fileTrial(recognition);
    button(u"Reveal without voting"_s)->click();
    QCoreApplication::processEvents();
    QStringList shown = shownTexts();
    for (const QString& line : {u"After release: 412 ms · recognition only"_s, u"Preparation/load 0.00 s (separate)"_s,
             u"Working memory 1.23 GB"_s, u"The cleanup changed the meaning."_s,
             u"Your choice: Not rated · Positions shuffle for each recording."_s})
        EXPECT_TRUE(shown.contains(line)) << line.toStdString();

    ComparisonTrial streaming;
    streaming.date = QDateTime::currentDateTimeUtc();
    streaming.streamingPipeline = true;
    // Filed as revealed already, so the models' names show without a click.
    streaming.revealed = true;
    streaming.outputs = {output(u"GPT-4o Transcribe"_s, u"One."_s), output(u"GPT Live Transcribe"_s, u""_s)};
    streaming.outputs[0].speechSeconds = 0.5;
    // For a streaming trial the time after release is recognition and cleanup together: 0.5 +
    // 0.754 = 1.254 s, shown as 1.25 s.
    streaming.outputs[0].cleanupSeconds = 0.754;
    streaming.outputs[0].firstTranscriptSeconds = 1.254;
    streaming.outputs[1].failed = true;
    fileTrial(streaming);
    EXPECT_EQ(page->trialPicker()->count(), 2);
    EXPECT_EQ(page->trialPicker()->currentIndex(), 0);
    shown = shownTexts();
    for (const QString& line : {u"GPT-4o Transcribe"_s, u"GPT Live Transcribe"_s, u"After release: 1.25 s"_s,
             u"First transcript text: 1.25 s from replay start"_s, u"Complete transcript formatted after release"_s})
        EXPECT_TRUE(shown.contains(line)) << line.toStdString();
    // The filter minds capitals, so the line "Complete transcript formatted after release" does
    // not match and only the timing of the first arm is counted.
    EXPECT_EQ(shown.filter(u"After release"_s).size(), 1); // the failed arm shows no timings
    EXPECT_TRUE(shown.filter(u"Preparation/load"_s).empty());
    // No choice is stored in this trial, so there is no such line. The button in the first trial
    // did give one, "Not rated".
    EXPECT_TRUE(shown.filter(u"Your choice"_s).empty());

    // An open disclosure stays open while the level moves, and the picker switches trials by id.
    auto* raw = page->resultSection()->findChildren<DisclosureGroup*>().front();
    raw->setExpanded(true);
    // The level changes many times during a recording. If each change rebuilt the cards, an opened
    // text would close under the reader.
    lab->level = 0.5f;
    EXPECT_TRUE(raw->isExpanded());
    // The newer trial was put in front, so index 1 is the recognition trial.
    page->trialPicker()->activated(1);
    EXPECT_EQ(*lab->selectedID, std::optional(recognition.id));
    // An id without a trial hides the results, but the picker row stays because there are still
    // trials to choose from.
    lab->selectedID = std::optional(QUuid::createUuid());
    EXPECT_FALSE(page->trialRow()->isHidden());
    EXPECT_TRUE(page->resultSection()->isHidden());
}

TEST_F(ComparisonView, theWindowsPageStartsThroughTheController)
{
    WindowState window{.settings = settings.get()};
    // A file address stored as the maker's link must not become a link: no label of the page may
    // then contain an href.
    settings->setString("link.speechEngineMaker"_L1, u"file:///etc/passwd"_s);
    std::unique_ptr<QWidget> shown((*pageFactory(u"A/B test"_s))(*store, window));
    auto* windowPage = qobject_cast<ComparisonPage*>(shown.get());
    ASSERT_NE(windowPage, nullptr);
    const QList<QLabel*> links = windowPage->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::none_of(links, [](QLabel* label) { return label->text().contains(u"href"_s); }));
    // Nothing exists at this path, so the lab refuses the start before anything is recorded.
    settings->setString("quomiComparisonModelPath"_L1, folder.filePath(u"nowhere"_s));
    // This page has the controller's start behind its button, not the fixture's counters. It works
    // on the same store, so the refusal can be read from the fixture's lab.
    windowPage->primaryButton()->click();
    // The controller's start asks who has the keyboard first, then the lab checks and refuses.
    const QString refusal =
        u"The Quomi test model or helper is missing. Restore the local test setup before recording."_s;
    // The refusal comes some turns after the click, so the status is waited for.
    EXPECT_TRUE(runUntil([&] { return *lab->status == refusal; })) << lab->status->toStdString();
}

} // namespace
} // namespace zindle::testing
