/*
 * Checks the recording hub from session phase to screen: its active state, notices, result panel,
 * clipboard popup, liquid view and the output made for self-tests. Most tests build a hub over the
 * fixture's store, change session state or call the hub directly, and read the answer from its
 * presentation, liquid state or popup windows. Changes in the store reach the hub as queued
 * events, so tests settle before they look, and fields that a phase change reads are set before
 * the phase. Delays are stepped with advance, which lets the tests check both sides of a limit.
 */
#include "HubFixture.h"

#include "AppStore/NotesLibrary.h"
#include "Hub/DictationResultView.h"
#include "Hub/HubWindow.h"
#include "Hub/NativeNotchClipboard.h"
#include "Hub/NativeNotchStrip.h"
#include "Kit/AccessibleDetails.h"
#include "Kit/InterfaceEnvironment.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace zindle::testing {
namespace {

class RecordingPanelTest : public HubFixture
{
protected:
    // Only the environment is set here. A test that needs a housing, or a new store for each case,
    // asks for it itself.
    void SetUp() override { InterfaceEnvironment::current().set(false, false, false); }
};

// Checks both sides of the delay: at 119 ms the glyph is still out, at 120 ms it is in.
TEST_F(RecordingPanelTest, ShowsTheSessionAndLetsTheVoiceGlyphInAMomentLater)
{
    RecordingPanel& hub = makeHub();
    hub.show();
    EXPECT_TRUE(hub.presentation().active);
    EXPECT_FALSE(hub.presentation().waveform);
    EXPECT_TRUE(hub.liquid().window().isVisible());
    advance(119);
    EXPECT_FALSE(hub.presentation().waveform);
    advance(1);
    EXPECT_TRUE(hub.presentation().waveform);

    // Showing an active hub again changes nothing: no second delay, and a running hold stays.
    hub.show();
    EXPECT_TRUE(hub.presentation().waveform);
}

TEST_F(RecordingPanelTest, AHideWithinTheDelayKeepsTheGlyphOutAndANewShowWaitsAgain)
{
    RecordingPanel& hub = makeHub();
    hub.show();
    advance(60);
    hub.hide();
    // This takes the time to 160 ms after the first show, past its 120 ms, so a delay that
    // survived the hide would let the glyph in here.
    advance(100);
    EXPECT_FALSE(hub.presentation().waveform);
    hub.show();
    // The second show starts a full delay of its own: 100 ms is too early, and 20 more complete
    // it.
    advance(100);
    EXPECT_FALSE(hub.presentation().waveform);
    advance(20);
    EXPECT_TRUE(hub.presentation().waveform);
}

TEST_F(RecordingPanelTest, HoldsTheDoneStateAfterACompleteSessionThenHides)
{
    for (bool lessMotion : {false, true}) {
        InterfaceEnvironment::current().set(false, lessMotion, false);
        RecordingPanel& hub = makeHub();
        setPhase(SessionPhase::recording);
        EXPECT_TRUE(hub.presentation().active);
        setPhase(SessionPhase::complete);
        EXPECT_TRUE(hub.completing());
        EXPECT_EQ(hub.liquid().state().mode, PixelGlyph::Mode::done);
        // The hold is bracketed to 20 ms: the hub is still there at 1090 and gone at 1110, or at
        // 690 and 710 with less motion.
        advance(lessMotion ? 690 : 1090);
        EXPECT_TRUE(hub.presentation().active) << lessMotion;
        advance(20);
        EXPECT_FALSE(hub.presentation().active) << lessMotion;
        EXPECT_FALSE(hub.completing());
        // Both rounds share one store, so its phase goes back to idle before the second hub is
        // made; otherwise that hub would start from a completed session.
        store->sessionState().phase.initialize(SessionPhase::idle);
    }
}

TEST_F(RecordingPanelTest, ANewSessionDuringTheHoldKeepsTheHub)
{
    RecordingPanel& hub = makeHub();
    setPhase(SessionPhase::recording);
    setPhase(SessionPhase::complete);
    advance(500);
    store->sessionState().phase = SessionPhase::preparing; // arrives with the hold still waiting
    setPhase(SessionPhase::recording);
    // Together with the 500 ms above, this is well past the hold of about 1100 ms, so a hold that
    // was not dropped would have hidden the hub and ended the new recording's display.
    advance(1200);
    EXPECT_TRUE(hub.presentation().active);
    EXPECT_FALSE(hub.completing());
}

TEST_F(RecordingPanelTest, IgnoresAPhaseEventThatTheStoreHasMovedPast)
{
    RecordingPanel& hub = makeHub();
    store->sessionState().phase = SessionPhase::recording;
    store->sessionState().phase = SessionPhase::idle; // both events are queued; the first is stale when it runs
    settle();
    EXPECT_FALSE(hub.presentation().active);
    // The liquid window may stay on screen at rest; what it must not do is show any other mode.
    EXPECT_FALSE(hub.liquid().window().isVisible() && hub.liquid().state().mode != PixelGlyph::Mode::resting);
}

TEST_F(RecordingPanelTest, ShowsNoticesAndOffersTextThatCouldNotBeInserted)
{
    struct Case
    {
        SessionPhase phase;
        std::optional<QString> notice;
        bool transcript;
        bool device;
        std::optional<QString> feedback;
        bool result;
    };
    // The rows fix three rules. The result panel needs the recovery phase, a notice and a
    // transcript together: take one away and it stays shut. A failure ignores the stored notice
    // and says "Try again", or "Command failed" for a device action. Recovery without a notice
    // shows nothing, even with a transcript.
    const Case cases[] = {
        {SessionPhase::complete, QStringLiteral("Copied"), false, false, QStringLiteral("Copied"), false},
        {SessionPhase::recovery, QStringLiteral("In recents"), true, false, QStringLiteral("In recents"), true},
        {SessionPhase::recovery, QStringLiteral("In recents"), false, false, QStringLiteral("In recents"), false},
        {SessionPhase::recovery, std::nullopt, true, false, std::nullopt, false},
        {SessionPhase::failed, QStringLiteral("Ignored"), false, false, QStringLiteral("Try again"), false},
        {SessionPhase::failed, std::nullopt, false, true, QStringLiteral("Command failed"), false},
        {SessionPhase::idle, std::nullopt, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the notice, transcript and device flag of the one before
        // from leaking in.
        makeStore();
        RecordingPanel& hub = makeHub();
        setPhase(SessionPhase::recording);
        // These fields are set before the phase, because the hub reads them when the phase
        // changes.
        store->sessionState().overlayNotice = c.notice;
        store->sessionState().sessionIsDeviceAction = c.device;
        store->sessionState().message = QStringLiteral("Paste was blocked.");
        if (c.transcript) {
            Transcript note;
            note.text = QStringLiteral("Meet at noon.");
            store->sessionState().lastTranscript = note;
        }
        setPhase(c.phase);
        // This holds for the completed session as well: with a notice to show, the hub leaves its
        // active state at once instead of holding the done state.
        EXPECT_FALSE(hub.presentation().active);
        EXPECT_EQ(hub.presentation().feedback, c.feedback) << int(c.phase);
        EXPECT_EQ(hub.resultPanel().isVisible(), c.result) << int(c.phase);
        if (c.result) {
            EXPECT_EQ(hub.resultView().text(), QStringLiteral("Meet at noon."));
            EXPECT_EQ(hub.resultView().toolTip(), QStringLiteral("Paste was blocked."));
        }
        if (c.feedback) {
            // The next line reads through the optional, so the test has to stop here when it is
            // empty.
            ASSERT_TRUE(hub.liquid().state().extra);
            EXPECT_EQ(hub.liquid().state().extra->text, *c.feedback);
            // Text that was kept or copied counts as done, while a failure shows its words with
            // the glyph at rest.
            const bool done = c.phase == SessionPhase::recovery || *c.feedback == QLatin1String("Copied");
            EXPECT_EQ(hub.liquid().state().mode, done ? PixelGlyph::Mode::done : PixelGlyph::Mode::resting);
        }
    }
}

TEST_F(RecordingPanelTest, TheResultPanelCopiesAndStaysUntilDismissedOrANewSession)
{
    RecordingPanel& hub = makeHub();
    // With no text there is nothing to offer, so the panel stays shut.
    hub.presentResult(QString());
    EXPECT_FALSE(hub.resultPanel().isVisible());
    hub.presentResult(QStringLiteral("Call Sam back."));
    ASSERT_TRUE(hub.resultPanel().isVisible());
    EXPECT_EQ(hub.resultPanel().size(), QSize(248, 92));
    hub.resultView().copyButton()->click();
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("Call Sam back."));
    EXPECT_EQ(hub.resultView().copyButton()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(hub.resultView().heading()->text(), QStringLiteral("Copied to clipboard"));
    EXPECT_TRUE(hub.resultPanel().isVisible());

    // A copy that the clipboard refuses must not go on claiming success: the button and heading
    // change from the copied wording to a retry.
    fake.clipboard->refusesWrites = true;
    hub.resultView().copyButton()->click();
    EXPECT_EQ(hub.resultView().copyButton()->text(), QStringLiteral("Retry"));
    EXPECT_EQ(hub.resultView().heading()->text(), QStringLiteral("Couldn\u2019t copy"));

    // A new session both closes the panel and empties it, so old text cannot come back with the
    // next result.
    hub.show();
    EXPECT_FALSE(hub.resultPanel().isVisible());
    EXPECT_TRUE(hub.resultView().text().isEmpty());
    hub.hide();
    hub.presentResult(QStringLiteral("Again."));
    hub.resultView().closeButton()->click();
    EXPECT_FALSE(hub.resultPanel().isVisible());

    // Without any screen there is no place to put the panel, and the request is dropped rather
    // than failing.
    fake.screens->replace({});
    hub.presentResult(QStringLiteral("Nowhere to go."));
    EXPECT_FALSE(hub.resultPanel().isVisible());
}

TEST_F(RecordingPanelTest, WithoutACompositorThePopupsTakeTheirRoundedShape)
{
    // Without a compositor a window cannot have see-through corners, so the popup has to be cut to
    // its outline instead.
    fake.screens->compositor = false;
    RecordingPanel& hub = makeHub();
    hub.presentResult(QStringLiteral("Call Sam back."));
    const QRegion shape = fake.screens->shapes[hub.resultPanel().windowHandle()];
    // This is the middle of the 248 × 92 panel.
    EXPECT_TRUE(shape.contains(QPoint(124, 46)));
    EXPECT_FALSE(shape.contains(QPoint(1, 1))); // outside the rounded corner, which would otherwise show black
    // The same row as the point before but 14 in, where the corner's curve has ended.
    EXPECT_TRUE(shape.contains(QPoint(14, 1)));

    hub.setExpanded(true);
    hub.strip().clipboardButton()->click();
    // The popup opens by way of queued events, so its window exists and is shaped only after these
    // have run.
    settle();
    ASSERT_TRUE(hub.clipboardPanel().isVisible());
    EXPECT_FALSE(fake.screens->shapes[hub.clipboardPanel().windowHandle()].contains(QPoint(247, 187)));

    fake.screens->compositor = true;
    // Presenting again works the shape out anew, so the region left from before is cleared once a
    // compositor is there. An empty region means the window is not cut.
    hub.presentResult(QStringLiteral("Again."));
    EXPECT_TRUE(fake.screens->shapes[hub.resultPanel().windowHandle()].isEmpty());
}

TEST_F(RecordingPanelTest, ShowsTheToneAsANotice)
{
    RecordingPanel& hub = makeHub();
    store->sessionState().dictationTone = DictationTone::formal;
    hub.showTone();
    // A tone notice is feedback only; it must not make the hub look as if a session were running.
    EXPECT_FALSE(hub.presentation().active);
    EXPECT_EQ(hub.presentation().feedback, QStringLiteral("Formal"));
}

TEST_F(RecordingPanelTest, OpensOutOnlyWhileIdleAndHoverPicksThePopup)
{
    RecordingPanel& hub = makeHub();
    hub.show();
    // While a session is active the request to open is dropped, not kept for later: after the hide
    // it has to be made again.
    hub.setExpanded(true);
    EXPECT_FALSE(hub.presentation().expanded);
    hub.hide();

    hub.setExpanded(true);
    ASSERT_TRUE(hub.presentation().expanded);
    // The numbers stand for the controls in order: 0 opens the clipboard history, 1 the files, and
    // 2 neither, so moving on to it closes whichever was open.
    hub.controlHovered(0, true);
    settle();
    EXPECT_TRUE(hub.presentation().historyExpanded);
    EXPECT_TRUE(hub.clipboardPanel().isVisible());
    hub.controlHovered(1, true);
    settle();
    EXPECT_FALSE(hub.presentation().historyExpanded);
    EXPECT_TRUE(hub.presentation().filesExpanded);
    EXPECT_FALSE(hub.clipboardPanel().isVisible()); // this app has no file dump to show
    hub.controlHovered(2, true);
    EXPECT_FALSE(hub.presentation().historyExpanded || hub.presentation().filesExpanded);
    // The leave of one control can arrive after the enter of the next. Acting on it would clear
    // the hover on control 2.
    hub.controlHovered(0, false); // not the hovered control
    EXPECT_EQ(hub.presentation().hoveredControl, 2);

    hub.setExpanded(false);
    EXPECT_FALSE(hub.presentation().expanded);
    // Closing forgets the hovered control, so the next opening does not start with a popup.
    EXPECT_FALSE(hub.presentation().hoveredControl);
}

TEST_F(RecordingPanelTest, TheClipboardPopupListsTheNewestThreeAndActsOnThem)
{
    RecordingPanel& hub = makeHub();
    NativeNotchClipboard& popup = hub.clipboardView();
    settle();
    EXPECT_TRUE(popup.emptyText()->isVisibleTo(&popup));
    // An empty list swaps the rows for a text; one of the two is shown, not both.
    EXPECT_FALSE(popup.row(0)->isVisibleTo(&popup));

    ClipboardEntry first{
        QUuid::createUuid(), QDateTime(), QStringLiteral("two\nlines"), QStringLiteral("Mousepad"), {}};
    ClipboardEntry second{QUuid::createUuid(), QDateTime(), QStringLiteral("second"), QStringLiteral("Dictation"), {}};
    store->library().clipboardItems = std::vector{first, second};
    settle();
    EXPECT_FALSE(popup.emptyText()->isVisibleTo(&popup));
    EXPECT_TRUE(popup.row(1)->isVisibleTo(&popup));
    EXPECT_FALSE(popup.row(2)->isVisibleTo(&popup));
    EXPECT_FALSE(popup.copyButton(2)->isVisibleTo(&popup));
    // The accessible name keeps the line break of the entry, as does the text that is inserted
    // below.
    EXPECT_EQ(popup.row(0)->accessibleName(), QStringLiteral("two\nlines"));

    // A click on the row inserts the entry, while the button beside it only puts the entry on the
    // clipboard.
    popup.row(0)->click();
    EXPECT_EQ(inserted, std::vector{QStringLiteral("two\nlines")});
    popup.copyButton(1)->click();
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("second"));
    // A copy button of an entry that is gone does nothing.
    store->library().clipboardItems.initialize({first});
    // Entry 1 no longer exists, so the index has to be checked against the store's list at the
    // time of the click. The clipboard still holds the text from the copy before.
    popup.copyButton(1)->click();
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("second"));

    store->library().copied = true;
    settle();
    EXPECT_EQ(popup.footer()->text(), QStringLiteral("Copied!"));
}

TEST_F(RecordingPanelTest, OnlyARealInstancePollsThePointerAndCloseStopsEverything)
{
    // True asks for a preview hub, which leaves the pointer alone; false asks for a real one.
    EXPECT_FALSE(makeHub(true).pointerTracking());
    RecordingPanel& hub = makeHub(false);
    EXPECT_TRUE(hub.pointerTracking());
    // The hub is shown first so that close has something to take down.
    hub.show();
    hub.close();
    EXPECT_FALSE(hub.pointerTracking());
    EXPECT_FALSE(hub.liquid().window().isVisible());
    EXPECT_FALSE(hub.panel().isVisible());
    // Subscriptions end with close.
    setPhase(SessionPhase::failed);
    // A hub that still listened would say "Try again" here.
    EXPECT_FALSE(hub.presentation().feedback);
}

TEST_F(RecordingPanelTest, TheLiquidHubShowsAStopOrCommandWhileRecording)
{
    RecordingPanel& hub = makeHub();
    // Set before the phase so that the first layout of the recording already has the stop control.
    store->sessionState().handsFreeRecording = true;
    setPhase(SessionPhase::recording);
    ASSERT_TRUE(hub.liquid().state().extra);
    EXPECT_EQ(hub.liquid().state().extra->kind, LiquidHubState::Extra::Kind::stop);
    EXPECT_EQ(hub.liquid().state().mode, PixelGlyph::Mode::listening);

    // Assistive technology sees an image it can press to stop, as a click on the stop control does.
    hub.liquid().tick();
    LiquidHubView& view = hub.liquid().view();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&view)->role(), QAccessible::Graphic);
    int stops = 0;
    // The count replaces what a stop normally does, so the press is seen without ending the
    // session.
    view.stop = [&] { ++stops; };
    EXPECT_TRUE(doAccessibleAction(&view, QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(stops, 1);

    store->sessionState().sessionIsDeviceAction = true;
    // The phase stays the same, so the hub has to be laid out by hand to take up the changed flag.
    hub.layout(true);
    // Hands-free is still on, so a device action decides over it here as well.
    EXPECT_EQ(hub.liquid().state().extra->kind, LiquidHubState::Extra::Kind::command);
    setPhase(SessionPhase::transcribing);
    EXPECT_FALSE(hub.liquid().state().extra);
    EXPECT_EQ(hub.liquid().state().mode, PixelGlyph::Mode::writing);
    hub.liquid().tick();
    // With the extra gone there is nothing to press, and the view must not go on offering an
    // action that does nothing.
    EXPECT_TRUE(accessibleActionNames(&view).isEmpty());
}

// Each input region handed to the desktop waits for the display server, which shares the cores with the speech
// engine while the hub animates: a frame hands one over only when it differs from the window's.
TEST_F(RecordingPanelTest, TheLiquidHubHandsOverItsInputRegionOnlyWhenItChanges)
{
    RecordingPanel& hub = makeHub();
    store->sessionState().handsFreeRecording = true;
    setPhase(SessionPhase::recording);
    LiquidHub& liquid = hub.liquid();
    QWindow* window = liquid.window().windowHandle();
    // Runs frames by hand, 16 ms each, and returns how many regions were handed over during them.
    // The difference is taken because the fake counts from its beginning.
    const auto framesWrite = [&](int frames) {
        const int before = fake.screens->inputRegionWrites;
        for (int i = 0; i < frames; ++i) {
            clock.advance(std::chrono::milliseconds(16));
            liquid.tick();
        }
        return fake.screens->inputRegionWrites - before;
    };
    // The stop control takes clicks on the body; once the blob has come out, a second of frames hands nothing over.
    framesWrite(180);
    EXPECT_FALSE(fake.screens->inputRegions[window].isEmpty());
    // 60 frames of 16 ms are 0.96 s. The hub goes on animating in that time, but the region it
    // takes clicks in stays the same.
    EXPECT_EQ(framesWrite(60), 0);

    // Writing takes no clicks: once the blob has settled, a second of writing frames hands nothing over.
    setPhase(SessionPhase::transcribing);
    // These 180 frames, about 2.9 s, let the stop control's blob go back in, during which the
    // region may still change.
    framesWrite(180);
    // An empty region here means that clicks pass the hub by.
    EXPECT_TRUE(fake.screens->inputRegions[window].isEmpty());
    EXPECT_EQ(framesWrite(60), 0);
}

TEST_F(RecordingPanelTest, TheSelfTestSnapshotReadsTheHousingAndHoldsZerosWithoutAScreen)
{
    giveNotch();
    RecordingPanel& hub = makeHub();
    QVariantMap snapshot = hub.verificationSnapshot();
    // Pins the number of values, so a value added to the snapshot or dropped from it has to be
    // changed here too.
    EXPECT_EQ(snapshot.size(), 26);
    // No wing motion runs, so the wings are the presentation's.
    EXPECT_EQ(snapshot.value(QStringLiteral("left")).toDouble(), hub.presentation().leftWidth);
    EXPECT_EQ(snapshot.value(QStringLiteral("right")).toDouble(), hub.presentation().rightWidth);
    EXPECT_EQ(snapshot.value(QStringLiteral("notchHeight")).toDouble(), 32);
    // The middle of the housing: 700 + 200 / 2 = 800.
    EXPECT_EQ(snapshot.value(QStringLiteral("resultAnchorX")).toDouble(), 800);
    // The hub's points run up from the bottom of the screen, so the top edge is at 1000 and not at
    // 0.
    EXPECT_EQ(snapshot.value(QStringLiteral("screenTop")).toDouble(), 1000);

    fake.screens->replace({});
    // The loss of the screen reaches the hub as an event, so the second snapshot is taken after it
    // has run.
    settle();
    snapshot = hub.verificationSnapshot();
    for (const QString& key :
        {QStringLiteral("notchHeight"), QStringLiteral("screenTop"), QStringLiteral("resultAnchorX")}) {
        // The type is checked apart from the value, since toInt would also turn a floating 0.0
        // into 0. With a screen these values are read as floating numbers, without one they are
        // integers.
        EXPECT_EQ(snapshot.value(key).typeId(), QMetaType::Int) << key.toStdString();
        EXPECT_EQ(snapshot.value(key).toInt(), 0) << key.toStdString();
    }
}

TEST_F(RecordingPanelTest, OnlyAPreviewHubRendersForTheSelfTests)
{
    // The folder removes itself and the images in it when the test ends.
    const QTemporaryDir folder;
    const QString strip = folder.filePath(QStringLiteral("strip.png"));
    const QString result = folder.filePath(QStringLiteral("result.png"));
    // At a housing the strip has a width even before its wings open.
    giveNotch();
    RecordingPanel& real = makeHub(false);
    real.show();
    // A real hub returns 0 and writes no file, even though it is shown and has a width to draw.
    EXPECT_EQ(real.renderStripForVerification(strip), 0);
    real.renderResultForVerification(result);
    EXPECT_FALSE(QFileInfo::exists(strip));
    EXPECT_FALSE(QFileInfo::exists(result));

    RecordingPanel& preview = makeHub(true);
    preview.show();
    preview.renderStripForVerification(strip);
    // The result view needs text before it is drawn, so the result is presented first.
    preview.presentResult(QStringLiteral("Could you review the design tomorrow?"));
    preview.renderResultForVerification(result);
    EXPECT_TRUE(QFileInfo::exists(strip));
    EXPECT_TRUE(QFileInfo::exists(result));
}

} // namespace
} // namespace zindle::testing
