/*
 * Checks how the recording pill follows the session state in the store. A test builds a pill on
 * the fixture's store, writes the phase or the command flag, and reads the widget back in the next
 * statements without running an event loop, so the pill has to react during the write itself. The
 * session's wording is checked through the pill's accessible name.
 */
#include "ViewFixture.h"

#include "Feedback/WaveformSignal.h"
#include "Kit/Controls.h"
#include "Kit/VoiceSignatureView.h"
#include "Views/RecordingPill.h"

#include <QAccessible>

namespace zindle::testing {
namespace {

using Pill = ViewFixture;

TEST_F(Pill, ShowsTheSignatureWhileASessionRunsAndASymbolOtherwiseAtOneSize)
{
    WaveformSignal waveform;
    RecordingPill pill(*store, waveform);
    pill.show();
    struct Case
    {
        SessionPhase phase;
        bool command;
        bool signature;
        QString title;
    };
    // Between the two complete rows the phase stays the same and the flag alone turns the title
    // from "Text inserted" into "Command complete", so the pill must follow the flag as well as
    // the phase.
    const std::vector<Case> cases{{SessionPhase::idle, false, false, QStringLiteral("Ready when you are")},
        {SessionPhase::preparing, false, true, QStringLiteral("Opening microphone")},
        {SessionPhase::recording, true, true, QStringLiteral("Listening for a command")},
        {SessionPhase::cleaning, true, true, QStringLiteral("Running your command")},
        {SessionPhase::complete, false, false, QStringLiteral("Text inserted")},
        {SessionPhase::complete, true, false, QStringLiteral("Command complete")},
        {SessionPhase::recovery, false, false, QStringLiteral("Your text is ready")},
        {SessionPhase::failed, false, false, QStringLiteral("Let's try again")}};
    for (const Case& each : cases) {
        store->sessionState().sessionIsDeviceAction = each.command;
        store->sessionState().phase = each.phase;
        EXPECT_EQ(pill.signature()->isVisible(), each.signature) << each.title.toStdString();
        EXPECT_EQ(pill.symbol()->isVisible(), !each.signature);
        EXPECT_EQ(pill.accessibleName(), each.title);
        EXPECT_EQ(pill.accessibleDescription(),
            each.command ? QStringLiteral("Release the command key to run. Escape cancels.")
                         : QStringLiteral("Release the recording key to insert. Escape cancels."));
        EXPECT_EQ(pill.size(), QSize(68, 46));
        // A hidden signature may keep an earlier phase; it has to match while it is shown.
        if (each.signature)
            EXPECT_EQ(pill.signature()->phase(), each.phase);
    }
}

// The pill is one element to assistive technology: its signature and symbol are drawing, not views of their own.
TEST_F(Pill, AssistiveTechnologySeesOneElementNamedForTheSession)
{
    WaveformSignal waveform;
    RecordingPill pill(*store, waveform);
    pill.show();
    store->sessionState().phase = SessionPhase::recording;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&pill);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), pill.accessibleName());
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->child(0), nullptr);
    // childAt takes screen coordinates, so the centre is mapped out of the pill's own coordinates
    // first.
    const QPoint middle = pill.mapToGlobal(pill.rect().center());
    EXPECT_EQ(element->childAt(middle.x(), middle.y()), nullptr);
}

} // namespace
} // namespace zindle::testing
