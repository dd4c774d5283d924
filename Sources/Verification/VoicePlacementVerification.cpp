// The voice placement check: the hub at each placement preset, recording, recording hands-free and showing each
// tone, rendered and snapshotted. It judges nothing; the user's placement and tone come back at the end.

#include "Verification/InterfaceVerification.h"

#include "AppStore/AppStore.h"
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
    AppStore& store = context.store;
    const Personalization keptPreferences = store.preferences;
    const DictationTone keptTone = store.sessionState().dictationTone;
    const QDir folder(output);
    QDir().mkpath(output);
    QJsonObject report;
    const auto record = [&](RecordingPanel& hub, const QString& key) {
        hub.renderStripForVerification(folder.filePath(key + QStringLiteral(".png")));
        report.insert(key, QJsonObject::fromVariantMap(hub.verificationSnapshot()));
    };

    for (const OverlayPlacement preset : allCases<OverlayPlacement>()) {
        const QString name = rawValue(preset);
        store.preferences.update([&](Personalization& p) { p.setHubPlacement(HubPlacement::of(preset)); });
        store.sessionState().phase = SessionPhase::idle;
        store.sessionState().overlayNotice = std::nullopt;
        RecordingPanel hub(HubSubjects{store, store.session(), store.library()}, context.hubServices(true), true);
        for (const bool handsFree : {false, true}) {
            store.sessionState().handsFreeRecording = handsFree;
            store.sessionState().phase = SessionPhase::recording;
            hub.show();
            co_await voiceFrames(context.waveform);
            record(hub, name + (handsFree ? QStringLiteral("-handsfree") : QStringLiteral("-recording")));
            store.sessionState().phase = SessionPhase::idle;
            hub.hide();
            co_await Verification::pause(0.55);
        }
        for (const DictationTone tone : allCases<DictationTone>()) {
            store.sessionState().dictationTone = tone;
            store.sessionState().overlayNotice = toneName(tone);
            store.sessionState().phase = SessionPhase::complete;
            hub.showTone();
            co_await Verification::pause(0.6);
            record(hub, name + u'-' + rawValue(tone));
        }
        hub.close();
    }
    store.sessionState().handsFreeRecording = false;

    const int status = Verification::writeReport(folder.filePath(QStringLiteral("report.json")), report) ? 0 : 1;
    store.preferences = keptPreferences;
    store.sessionState().dictationTone = keptTone;
    store.sessionState().phase = SessionPhase::idle;
    co_return status;
}

} // namespace zindle
