#include "ViewFixture.h"

#include "Feedback/WaveformSignal.h"
#include "Kit/Controls.h"
#include "Kit/VoiceSignatureView.h"
#include "Views/RecordingPill.h"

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
    const std::vector<Case> cases{{SessionPhase::idle, false, false, QStringLiteral("Ready when you are")},
        {SessionPhase::preparing, false, true, QStringLiteral("Opening microphone")},
        {SessionPhase::recording, true, true, QStringLiteral("Listening for a command")},
        {SessionPhase::cleaning, true, true, QStringLiteral("Running your command")},
        {SessionPhase::complete, false, false, QStringLiteral("Text inserted")},
        {SessionPhase::complete, true, false, QStringLiteral("Command complete")},
        {SessionPhase::recovery, false, false, QStringLiteral("Your text is ready")},
        {SessionPhase::failed, false, false, QStringLiteral("Let's try again")}};
    for (const Case& each : cases) {
        store->sessionIsDeviceAction = each.command;
        store->phase = each.phase;
        EXPECT_EQ(pill.signature()->isVisible(), each.signature) << each.title.toStdString();
        EXPECT_EQ(pill.symbol()->isVisible(), !each.signature);
        EXPECT_EQ(pill.accessibleName(), each.title);
        EXPECT_EQ(pill.accessibleDescription(),
            each.command ? QStringLiteral("Release the command key to run. Escape cancels.")
                         : QStringLiteral("Release the recording key to insert. Escape cancels."));
        EXPECT_EQ(pill.size(), QSize(68, 46));
        if (each.signature)
            EXPECT_EQ(pill.signature()->phase(), each.phase);
    }
}

} // namespace
} // namespace zindle::testing
