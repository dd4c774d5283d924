#include "Verification/InsertionVerification.h"

#include "AppStore/AppShared.h"
#include "AppStore/SessionState.h"
#include "Feedback/MediaClock.h"
#include "Hub/RecordingPanel.h"
#include "Verification/VerificationContext.h"
#include "Verification/VerificationSupport.h"

#include <QJsonObject>

#include <cmath>

namespace zindle {

Task<int> InsertionVerification::run(VerificationContext& context, QString outputPath)
{
    AppShared& app = context.app;
    // Time for the developer to click into the field that should receive the sentence.
    co_await Verification::pause(12);
    const std::optional<InsertionTarget> target = co_await context.inserter.capture(false);
    const std::optional<QString> clipboardBefore = context.clipboardText();

    RecordingPanel hub(context.hubSubjects(), context.hubServices(false), false);
    app.sessionState().phase = SessionPhase::recording;
    hub.show();
    context.waveform.append(0.15f, mediaTime());
    for (int step = 1; step < 120; ++step) {
        co_await Verification::pause(0.033);
        context.waveform.append(float(std::abs(std::sin(0.1 * step)) * 0.65 + 0.15), mediaTime());
    }
    co_await Verification::pause(0.033);

    app.sessionState().phase = SessionPhase::transcribing;
    const InsertionResult result = co_await context.inserter.insert(insertedText, target);
    app.sessionState().phase = result.delivered ? SessionPhase::complete : SessionPhase::recovery;

    const QJsonObject report{
        {QStringLiteral("accessibility"), context.accessibilityTrusted()},
        {QStringLiteral("clipboardRestored"), context.clipboardText() == clipboardBefore},
        {QStringLiteral("delivered"), result.delivered},
        {QStringLiteral("message"), result.message},
        {QStringLiteral("target"), target ? target->appName : QStringLiteral("none")},
    };
    Verification::writeReport(outputPath, report);

    co_await Verification::pause(2);
    hub.hide();
    co_await Verification::pause(1);
    co_return result.delivered ? 0 : 1;
}

} // namespace zindle
