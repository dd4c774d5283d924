/*
 * Replays one recording to two streaming recognisers side by side and reports each one's
 * transcript, cleaned text and timings. run picks the pair, cuts the audio once and spawns an arm
 * for each; an arm feeds its connection while queued pause handlers start cleanups in its
 * ArmState. Once the input is closed and the final transcript is in, CleanupChain is given
 * screenScript and candidateFor, which asks that same ArmState for the early cleanup before making
 * a new request. An error during the replay or after it becomes a failed output, so the other
 * arm's result survives.
 */
#include "Comparison/OpenAIComparison.h"

#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Comparison/CleanupChain.h"
#include "Comparison/ReplayPacing.h"
#include "Core/ZindleError.h"
#include "Speech/Streaming/EarlyCleanup.h"
#include "Speech/Streaming/ElevenLabsSocket.h"
#include "Speech/Streaming/OpenAITranscriptionSocket.h"
#include "Speech/Streaming/RealtimeTextTranscriptionSocket.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Support/Async/Spawn.h"
#include "Support/Text/Pattern.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace zindle {
namespace {

const QString scribe = QStringLiteral("scribe_v2_realtime");
const QString transcribe = QStringLiteral("gpt-4o-transcribe");
const QString realtime = QStringLiteral("gpt-realtime-2.1");
const QString liveTranscribe = QStringLiteral("gpt-live-transcribe");

// What one arm shares with the pause handler, which may be called after the arm has ended.
struct ArmState
{
    // Taken before the arm constructs its StreamingSpeech, so the time to the first transcript
    // includes setting up the connection.
    Clock::TimePoint start = Clock::current().now();
    EarlyCleanup early;
    // Cleared once the final transcript is in or the arm has failed; a pause handler still queued
    // then starts no further cleanup.
    bool earlyCleanupOn = true;
    std::optional<double> firstTranscriptSeconds;
};

// How the final candidate came about.
struct Choice
{
    bool reused = false;
    std::optional<QString> note;
};

std::shared_ptr<SpeechSocket> socketFor(const QString& model, const QString& key, const ServiceEndpoints& endpoints)
{
    if (model == scribe)
        return std::make_shared<ElevenLabsSocket>(endpoints.elevenLabs, key, false);
    if (model == realtime) {
        return std::make_shared<RealtimeTextTranscriptionSocket>(
            std::make_shared<OpenAITranscriptionSocket>(endpoints.openAI, key, realtime), realtime);
    }
    // gpt-4o-transcribe and gpt-live-transcribe share this socket; arm passes the model id to
    // StreamingSpeech as well, which tells them apart.
    return std::make_shared<OpenAITranscriptionSocket>(endpoints.openAI, key);
}

void screenScript(const QString& sanitized)
{
    // ICU's Script property, not the script extensions, which would count shared punctuation.
    static const Pattern foreign(QStringLiteral(
        "[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Hangul}\\p{Cyrillic}\\p{Arabic}\\p{Hebrew}\\p{Devanagari}\\p{Thai}]"));
    // One listed letter anywhere rejects the whole text: "meet Иван" throws, while "café" passes
    // because Latin is not listed.
    if (foreign.isFoundIn(sanitized))
        throw ZindleError(QStringLiteral("Recognition returned an unexpected script while English is selected."));
}

// Arguments come by value because the coroutine may still be waiting after its caller's variables
// are gone.
Task<QString> cloudCleanup(CloudProvider cloud, QString prompt, QString text)
{
    co_return co_await cloud.clean({std::move(text), std::move(prompt), std::nullopt, CleanupTask::dictation, false});
}

// The early cleanup of exactly this text, else a fresh one; a failed fresh one keeps the rules' text with a note.
Task<QString> candidateFor(
    std::shared_ptr<ArmState> state, CloudProvider cloud, QString prompt, QString formatted, Choice* choice)
{
    std::optional<QString> early;
    try {
        early = co_await state->early.result(formatted);
    } catch (...) {
        // A failed or cancelled early cleanup is replaced by a fresh one below.
    }
    // The catch above also swallows a cancel of this task, so it is checked here before a new
    // request goes out.
    co_await throwIfCancelled();
    if (early) {
        choice->reused = true;
        co_return *early;
    }
    // Starts as the rules' text, which is what remains if the request fails.
    QString candidate = formatted;
    try {
        candidate = co_await cloudCleanup(std::move(cloud), std::move(prompt), formatted);
    } catch (const Failure& failure) {
        choice->note = QStringLiteral("Cleanup failed; conservative transcript shown. ") + failure.sentence();
    }
    co_await throwIfCancelled();
    co_return candidate;
}

} // namespace

QString OpenAIComparison::label(const QString& model)
{
    if (model == scribe)
        return QStringLiteral("ElevenLabs Scribe v2 Realtime");
    if (model == transcribe)
        return QStringLiteral("GPT-4o Transcribe");
    if (model == realtime)
        return QStringLiteral("GPT-Realtime-2.1 · text only");
    // Every id not matched above gets this name, so a new model needs a branch of its own.
    return QStringLiteral("GPT Live Transcribe");
}

Task<std::vector<ComparisonOutput>> OpenAIComparison::run(
    std::vector<float> samples, StreamingComparisonSetup setup, QString challenger)
{
    // Levelled once, so that both arms hear exactly the same audio.
    const std::vector<std::vector<float>> chunks = ReplayPacing::chunks(samples, true);
    // Scribe is measured against gpt-live-transcribe, any other challenger against
    // gpt-4o-transcribe. A missing ElevenLabs key becomes an empty one, which fails that arm
    // alone.
    const bool againstScribe = challenger == scribe;
    const QString firstModel = againstScribe ? liveTranscribe : transcribe;
    const QString secondKey = againstScribe ? setup.elevenLabsKey.value_or(QString()) : setup.key;

    // Two tasks of their own, so that both replays run side by side from the same moment.
    const Spawned<ComparisonOutput> first = spawn(arm(firstModel, chunks, setup.key, setup));
    const Spawned<ComparisonOutput> second = spawn(arm(challenger, chunks, secondKey, setup));
    try {
        ComparisonOutput firstOutput = co_await first;
        ComparisonOutput secondOutput = co_await second;
        co_return std::vector<ComparisonOutput>{std::move(firstOutput), std::move(secondOutput)};
    } catch (const TaskCancelled&) {
        // The arms are separate tasks, so a cancel of this one has to be passed on to them by
        // hand.
        first.cancel();
        second.cancel();
        throw;
    }
}

Task<ComparisonOutput> OpenAIComparison::arm(
    QString model, std::vector<std::vector<float>> chunks, QString key, StreamingComparisonSetup setup)
{
    ComparisonOutput output;
    output.model = label(model);
    // Holds until the whole pipeline has succeeded, so that every earlier way out reports a
    // failure.
    output.failed = true;
    if (key.isEmpty()) {
        output.fallback = QStringLiteral("Save the provider key in Processing first.");
        co_return output;
    }

    const auto state = std::make_shared<ArmState>();
    const SpeechFormatter::Switches switches{setup.backtrack, setup.lists};
    PauseCallback onPause = [state, switches, cloud = setup.cloud, prompt = setup.prompt](const QString& text) {
        // On the main thread, whichever thread the transcription calls from.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state, switches, cloud, prompt, text] {
                // Recorded before the switch is tested, and only for the first pause; later ones
                // leave it alone.
                if (!state->firstTranscriptSeconds)
                    state->firstTranscriptSeconds = secondsBetween(state->start, Clock::current().now());
                if (!state->earlyCleanupOn)
                    return;
                // Uses the same switches as the final transcript, because candidateFor looks the
                // early cleanup up by its formatted text and a difference would prevent reuse.
                const PreparedDictation prepared = SpeechFormatter::prepare(SpeechSanitizer::clean(text), switches);
                if (prepared.complete)
                    return;
                state->early.prepare(prepared.text,
                    [cloud, prompt, formatted = prepared.text] { return cloudCleanup(cloud, prompt, formatted); });
            },
            Qt::QueuedConnection);
    };

    // Closed, with its run cancelled, however the arm ends.
    StreamingSpeech speech(socketFor(model, key, setup.endpoints),
        model == scribe ? QStringLiteral("elevenlabs") : QStringLiteral("openai"), model, 10s, std::move(onPause));
    try {
        co_await ReplayPacing::replay(std::move(chunks), speech.input);
        // The replay also waits out the last chunk, so this is the moment the audio ends, as when
        // a speaker lets go of the key.
        const Clock::TimePoint released = Clock::current().now();
        state->early.attemptLimit = 4;
        speech.input->close();
        output.raw = co_await speech.finalResult(std::nullopt);
        state->earlyCleanupOn = false;
        output.speechSeconds = secondsBetween(released, Clock::current().now());

        Choice choice;
        const CleanedTranscript cleaned = co_await CleanupChain::clean(
            output.raw, switches,
            [state, cloud = setup.cloud, prompt = setup.prompt, choice = &choice](
                QString formatted) { return candidateFor(state, cloud, prompt, std::move(formatted), choice); },
            screenScript);
        // A cancelled arm must not be reported as a success; this throws into the handler below.
        co_await throwIfCancelled();
        output.text = cleaned.text;
        // A rejection by the chain outranks the note about a failed request, since only one
        // sentence can be shown.
        output.fallback = cleaned.rejection ? cleaned.rejection : choice.note;
        output.earlyCleanupReused = choice.reused;
        // Both times count from the release: a transcript after 0.6 s and cleaned text after 1.4 s
        // give 0.6 for speech and 0.8 for cleanup.
        output.cleanupSeconds = std::max(0.0, secondsBetween(released, Clock::current().now()) - output.speechSeconds);
        output.failed = false;
    } catch (...) {
        // Repeated here because an error may come before the line above that clears it. A cancel
        // is caught too, so the arm returns an output instead of throwing; a raw transcript
        // already received is kept.
        state->earlyCleanupOn = false;
        output.text.clear();
        output.cleanupSeconds = 0;
        output.fallback = sentenceOf(std::current_exception());
    }
    output.firstTranscriptSeconds = state->firstTranscriptSeconds;
    // Pause handlers may keep the state alive after the arm, so an unfinished early cleanup is
    // stopped explicitly.
    state->early.cancel();
    co_return output;
}

} // namespace zindle
