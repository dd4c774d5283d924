// The voice placement check: the hub at each placement preset, recording, recording hands-free and showing each
// tone, rendered and snapshotted. It judges nothing; the user's placement and tone come back at the end.

#include "Verification/InterfaceVerification.h"

#include "AppStore/AppShared.h"
#include "AppStore/SessionState.h"
#include "Core/RawValue.h"
#include "Core/WritingStyle.h"
#include "Feedback/MediaClock.h"
#include "Hub/HubPresentation.h"
#include "Hub/RecordingPanel.h"
#include "Verification/VerificationContext.h"
#include "Verification/VerificationSupport.h"

#include <QDir>
#include <QJsonObject>

#include <cmath>

namespace zindle {

namespace {

// Feeds the waveform a made-up voice: 24 levels with a pause of 0.03 s after each, so about 0.7 s
// in all. The level swings between 0.15 and 0.70; i = 0 gives 0.15, and i = 1 gives 0.15 + 0.55 *
// 0.605, about 0.48.
Task<void> voiceFrames(WaveformSignal& waveform)
{
    for (int i = 0; i < 24; ++i) {
        waveform.append(float(0.15 + 0.55 * std::abs(std::sin(0.65 * i))), mediaTime());
        co_await Verification::pause(0.03);
    }
}

} // namespace

Task<int> InterfaceVerification::runVoicePlacements(VerificationContext& context, QString output)
{
    AppShared& app = context.app;
    // Copies, taken before the first change below, because the loops write to the live preferences
    // and session state.
    const Personalization keptPreferences = app.preferences;
    const DictationTone keptTone = app.sessionState().dictationTone;
    const QDir folder(output);
    QDir().mkpath(output);
    QJsonObject report;
    // One key names both the picture and the report entry, so each picture can be matched to its
    // snapshot.
    const auto record = [&](RecordingPanel& hub, const QString& key) {
        hub.renderStripForVerification(folder.filePath(key + QStringLiteral(".png")));
        report.insert(key, QJsonObject::fromVariantMap(hub.verificationSnapshot()));
    };

    for (const OverlayPlacement preset : allCases<OverlayPlacement>()) {
        const QString name = rawValue(preset);
        app.preferences.update([&](Personalization& p) { p.setHubPlacement(HubPlacement::of(preset)); });
        app.sessionState().phase = SessionPhase::idle;
        app.sessionState().overlayNotice = std::nullopt;
        // Built anew for each preset, after the placement is set and the session is back to idle.
        RecordingPanel hub(context.hubSubjects(), context.hubServices(true), true);
        for (const bool handsFree : {false, true}) {
            app.sessionState().handsFreeRecording = handsFree;
            app.sessionState().phase = SessionPhase::recording;
            hub.show();
            co_await voiceFrames(context.waveform);
            record(hub, name + (handsFree ? QStringLiteral("-handsfree") : QStringLiteral("-recording")));
            // Back to idle before hiding, so that the hands-free round starts from the same phase
            // as the first one.
            app.sessionState().phase = SessionPhase::idle;
            hub.hide();
            co_await Verification::pause(0.55);
        }
        for (const DictationTone tone : allCases<DictationTone>()) {
            app.sessionState().dictationTone = tone;
            app.sessionState().overlayNotice = toneName(tone);
            // The phase stays complete from one tone to the next; the following preset, or the end
            // of the run, sets it to idle.
            app.sessionState().phase = SessionPhase::complete;
            hub.showTone();
            co_await Verification::pause(0.6);
            record(hub, name + u'-' + rawValue(tone));
        }
        hub.close();
    }
    // The last round of the inner loop left this on.
    app.sessionState().handsFreeRecording = false;

    // An unwritable report gives status 1 and does not throw, so the restoring below still runs.
    const int status = Verification::writeReport(folder.filePath(QStringLiteral("report.json")), report) ? 0 : 1;
    app.preferences = keptPreferences;
    app.sessionState().dictationTone = keptTone;
    app.sessionState().phase = SessionPhase::idle;
    co_return status;
}

} // namespace zindle
