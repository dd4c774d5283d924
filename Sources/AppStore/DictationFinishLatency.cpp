// How long a delivered dictation took, told three ways: the completion event for product analytics, the latency
// line the window shows, and the recent latency entries kept across launches. Also what every end of a finishing
// task does on its way out: a command session's latency sample, and the live recogniser and early cleanup closed.

#include "AppStore/DictationFinish.h"

#include "AppStore/AccountLink.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Commands/Device/CommandModelUsage.h"
#include "Insertion/TextInserter.h"
#include "Speech/Local/EarlyTranscription.h"
#include "Storage/SettingsFile.h"

#include <QLocale>

#include <cmath>

namespace zindle {

namespace {

// New entries go to the front of the list, so the ones dropped beyond this count are the oldest.
constexpr qsizetype recentLatencyLimit = 10;

// The cast drops the fraction of a millisecond, so parts can add up to slightly less than the
// whole: stages of 100.6 and 50.6 ms show as 100 and 50, their total as 151.
qint64 millisecondsBetween(Clock::TimePoint start, Clock::TimePoint end)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

QString number(qint64 value)
{
    return QString::number(value);
}

} // namespace

void DictationFinish::recordLatency(const Delivery& delivery)
{
    const InsertionResult& result = delivery.result;
    const Clock::TimePoint released = snapshot_.releasedAt;
    const Clock::TimePoint now = Clock::current().now();
    // Time to output ends when the paste was sent. A result without a paste time falls back to the
    // moment of this call, which makes it equal to the time to completion.
    const qint64 toOutput = millisecondsBetween(released, result.pasteSentAt.value_or(now));
    const qint64 toCompletion = millisecondsBetween(released, now);
    const qint64 speech = millisecondsBetween(released, transcribedAt_);
    const qint64 cleanup = millisecondsBetween(transcribedAt_, delivery.cleanedAt);

    session_.services().account.capture(QStringLiteral("dictation_completed"),
        {.route = snapshot_.mode == ProcessingMode::api ? QStringLiteral("api") : QStringLiteral("local"),
            .durationMS = toOutput,
            .speechMS = speech,
            .cleanupMS = cleanup,
            .delivered = result.delivered});

    // The clock is read again here, after the event was captured. With the words recognised 400 ms
    // after release, cleaned at 650 and this line reached at 900, the line shows Speech 400,
    // Cleanup 250 and Save / delivery 250.
    const qint64 saving = millisecondsBetween(delivery.cleanedAt, Clock::current().now());
    state_.lastLatency = QStringLiteral("Release to completion: ") + number(toCompletion) +
        QStringLiteral(" ms \u00b7 Speech ") + number(speech) + QStringLiteral(" ms \u00b7 Cleanup ") +
        number(cleanup) + QStringLiteral(" ms \u00b7 Save / delivery ") + number(saving) + QStringLiteral(" ms");
    // Each call extends what lastLatency already holds, so the assignment above, which replaces
    // the previous dictation's text, has to come first.
    const auto appendLine = [this](const QString& line) { state_.lastLatency = state_.lastLatency + u'\n' + line; };
    if (!delivery.routeNote.isEmpty())
        appendLine(QStringLiteral("Auto: ") + delivery.routeNote);
    if (result.pasteSentAt)
        appendLine(QStringLiteral("Paste sent at ") + number(millisecondsBetween(released, *result.pasteSentAt)) +
            QStringLiteral(" ms \u00b7 Editor confirmation ") +
            (result.pasteUnconfirmed ? QStringLiteral("unavailable") : QStringLiteral("received")));
    // A paste that was sent but not confirmed does not count as a failure to find the field, so it
    // gets no focus diagnostic.
    if (!result.delivered && !result.pasteUnconfirmed)
        appendLine(QStringLiteral("Focus: ") + session_.services().inserter.captureDiagnostic() +
            QStringLiteral(" \u00b7 ") + result.message);

    // Built last, because it embeds lastLatency with the optional lines appended above; the early
    // draft note therefore lands on whichever line came last.
    const QString entry = QLocale::system().toString(Clock::current().currentDateTime().time(), QLocale::ShortFormat) +
        QStringLiteral(" \u00b7 ") + snapshot_.speechLabel + QStringLiteral(" \u00b7 ") +
        number(std::lround(snapshot_.duration)) + QStringLiteral(" s recording\n") + state_.lastLatency +
        QStringLiteral(" \u00b7 Early draft ") +
        (earlyResultUsed_ ? QStringLiteral("reused") : QStringLiteral("not reused"));
    state_.recentLatencies.update([&](QStringList& entries) {
        entries.prepend(entry);
        while (entries.size() > recentLatencyLimit)
            entries.removeLast();
    });
}

// Cancellation overrides the recorded outcome. Otherwise a command that never reached a result is
// sampled as an error, the value commandOutcome_ starts with.
void DictationFinish::exitActions(bool cancelled)
{
    if (snapshot_.command) {
        const CommandModelUsage::Totals usage = usage_->totals();
        peers_.commands.recordLatency(recorder_.finish(Clock::current().now(), *commandRoute_,
            cancelled ? CommandLatencyOutcome::cancelled : commandOutcome_, usage.model, std::nullopt,
            usage.inputTokens, usage.outputTokens));
    }
    if (snapshot_.live)
        snapshot_.live->abort();
    // Unlike live and heard, early is used without a null check, so each snapshot must carry one,
    // command sessions included.
    snapshot_.early->cancel();
    session_.releaseUnsavedWords(snapshot_.id);
    if (snapshot_.heard)
        snapshot_.heard->cancel();
    peers_.app.residencyChanged();
}

} // namespace zindle
