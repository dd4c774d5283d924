// The speed checks of the developer settings. The built-in sample sentence goes through the cloud as a dictation's
// words would, with the user's own keys: streamed in real time to the chosen provider and then cleaned (an early
// cleanup started at a pause included), or, with streaming off, uploaded in one piece and cleaned. The time from the
// release to the cleaned text is shown as one line. Nothing is inserted, copied or saved, and the phase stays.

#include "AppStore/AppStore.h"

#include "AppStore/SpeedCheckSample.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Core/ZindleError.h"
#include "Input/SpeechInputLevel.h"
#include "Speech/Cloud/CloudTranscription.h"
#include "Speech/Streaming/EarlyCleanup.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Clock.h"
#include "Support/Files/Files.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <span>

namespace zindle {

namespace {

const QString sampleName = QStringLiteral("LatencyCheck.wav");
const QString reportName = QStringLiteral("zindle-batch-cloud-check.json");
const QString streamingFailed = QStringLiteral("Streaming check failed: ");
const QString batchFailed = QStringLiteral("Cloud sample failed: ");
const QString checkCancelled = QStringLiteral("The check was cancelled.");
constexpr std::size_t chunkSamples = 1280; // 80 ms
constexpr double pacingRate = 16000;
// The check measures the provider, so it waits as long as a dictation without a local fallback would.
constexpr Clock::Duration startupTimeout = std::chrono::seconds(10);
// Pauses while the sample is sent may start three cleanups of the words so far; the final words may start a fourth.
constexpr int sendingAttempts = 3;
constexpr int releasedAttempts = 4;

// The store, if it still exists; a task whose store has gone has nothing left to do.
AppStore& still(const QPointer<AppStore>& store)
{
    if (!store)
        throw TaskCancelled();
    return *store;
}

QString twoDecimals(double seconds)
{
    return QString::number(seconds, 'f', 2);
}

double secondsSince(const QDateTime& start)
{
    return double(start.msecsTo(Clock::current().currentDateTime())) / 1000;
}

// The check's text road: sanitised and formatted by the rules, which may finish it on their own.
PreparedDictation prepared(const QString& transcript, const Personalization& preferences)
{
    return SpeechFormatter::prepare(SpeechSanitizer::clean(transcript),
        {.backtrack = preferences.backtrackEnabled, .lists = preferences.listsEnabled});
}

Task<QString> cleanedInTheCloud(CloudProvider cloud, QString text, QString prompt)
{
    co_return co_await cloud.clean({.text = std::move(text), .prompt = std::move(prompt)});
}

Task<void> replay(std::shared_ptr<StreamingSpeech> live, std::vector<float> samples)
{
    SpeechInputLevel level;
    for (std::size_t start = 0; start < samples.size(); start += chunkSamples) {
        co_await throwIfCancelled();
        const std::size_t length = std::min(chunkSamples, samples.size() - start);
        live->input->send(level.process(std::span(samples).subspan(start, length)));
        co_await sleepFor(
            std::chrono::round<Clock::Duration>(std::chrono::duration<double>(double(length) / pacingRate)));
    }
}

} // namespace

QString AppStore::speedCheckPrompt() const
{
    return CleanupPolicy::prompt(effectiveVocabulary(),
        {.british = britishEnglish, .backtrack = preferences->backtrackEnabled, .lists = preferences->listsEnabled});
}

CloudProvider AppStore::speedCheckCloud() const
{
    return CloudProvider::ownKey(cachedAPIKey_.value_or(QString()), speechModel, cleanupModel,
        ServiceEndpoints::read(services_.settings).openRouter);
}

void AppStore::checkStreamingSpeed(bool quiet)
{
    if (!streamingEnabled) {
        checkBatchCloudSpeed();
        return;
    }
    if (isActive(phase) || checkingStreaming || !activeStreamingKey() || !cachedAPIKey_)
        return;
    const std::optional<QString> sample = sampleFile(sampleName);
    if (!sample)
        return;
    checkingStreaming = true;
    streamingCheck = QStringLiteral("Sending the built-in sample sentence\u2026");
    // Held as the store's operation, so that cancelling the session also stops the check.
    session_->holdCheck(
        spawnOwn(runStreamingCheck(QPointer(this), speedCheckPrompt(), speedCheckCloud(), quiet, *sample)));
}

std::shared_ptr<StreamingSpeech> AppStore::openCheckSpeech(
    std::weak_ptr<EarlyCleanup> tracker, CloudProvider cloud, QString prompt)
{
    const Personalization rules = preferences;
    // A pause hands the words so far to the tracker, which decides whether they start an early cleanup. The
    // session reports pauses on this thread, so the tracker knows of the words before the final ones are asked for.
    PauseCallback paused = [tracker, cloud, prompt, rules](const QString& transcript) {
        const std::shared_ptr<EarlyCleanup> early = tracker.lock();
        const PreparedDictation words = prepared(transcript, rules);
        if (!early || words.complete)
            return;
        early->prepare(
            words.text, [cloud, prompt, source = words.text] { return cleanedInTheCloud(cloud, source, prompt); });
    };
    const QString provider = streamingProvider;
    auto live =
        std::make_shared<StreamingSpeech>(DictationSession::ownKeySocket(ServiceEndpoints::read(services_.settings),
                                              provider, openAIModel, *activeStreamingKey()),
            provider, openAIModel, startupTimeout, std::move(paused));
    session_->holdCheckSpeech(live);
    return live;
}

Task<void> AppStore::runStreamingCheck(
    QPointer<AppStore> store, QString prompt, CloudProvider cloud, bool quiet, QString sample)
{
    auto tracker = std::make_shared<EarlyCleanup>();
    tracker->attemptLimit = sendingAttempts;
    std::shared_ptr<StreamingSpeech> live;
    std::exception_ptr cancelled;
    try {
        const Personalization rules = still(store).preferences;
        live = still(store).openCheckSpeech(tracker, cloud, prompt);
        SpeedCheckSample::Audio audio;
        try {
            audio = SpeedCheckSample::read(sample);
        } catch (const std::bad_alloc&) {
            throw ZindleError(QStringLiteral("Cannot load the sample audio."));
        }
        if (audio.channels.empty())
            throw ZindleError(QStringLiteral("Invalid sample audio format."));
        // Paced as 16 kHz whatever the file's rate, as the microphone's chunks would be.
        co_await replay(live, SpeedCheckSample::replayed(std::move(audio.channels.front()), quiet));

        const Clock::TimePoint releasedAt = Clock::current().continuousNow();
        tracker->attemptLimit = releasedAttempts;
        live->input->close();
        const QString transcript = co_await live->finalResult(std::nullopt);
        const double speech = secondsBetween(releasedAt, Clock::current().continuousNow());

        const PreparedDictation words = prepared(transcript, rules);
        QString result = words.text;
        if (!words.complete) {
            std::optional<QString> early;
            try {
                early = co_await tracker->result(words.text);
            } catch (const TaskCancelled&) {
                throw;
            } catch (const std::exception&) {
                // A failed early cleanup is not the check's failure: the final words get a cleanup of their own.
            }
            result = early ? *early : co_await cleanedInTheCloud(cloud, words.text, prompt);
        }
        const double total = secondsBetween(releasedAt, Clock::current().continuousNow());
        if (const std::optional<QString> reason = CleanupPolicy::rejection(words.text, SpeechSanitizer::clean(result)))
            throw ZindleError(QStringLiteral("Speed sample failed the meaning check: ") + *reason);
        still(store).streamingCheck = QStringLiteral("Sample: ") + twoDecimals(total) +
            QStringLiteral(" s after release \u00b7 Speech ") + twoDecimals(speech) +
            QStringLiteral(" s \u00b7 Cleanup ") + twoDecimals(total - speech) +
            QStringLiteral(" s. Excludes text-field delivery.\n") + result;
    } catch (const TaskCancelled&) {
        cancelled = std::current_exception();
        if (store)
            store->streamingCheck = streamingFailed + checkCancelled;
    } catch (const std::exception&) {
        if (store)
            store->streamingCheck = streamingFailed + sentenceOf(std::current_exception());
    }
    if (live)
        live->abort();
    tracker->cancel();
    if (store) {
        store->session_->releaseCheckSpeech(live);
        store->checkingStreaming = false;
    }
    if (cancelled)
        std::rethrow_exception(cancelled);
}

void AppStore::checkBatchCloudSpeed()
{
    if (isActive(phase) || checkingStreaming || !cachedAPIKey_)
        return;
    const std::optional<QString> sample = sampleFile(sampleName);
    if (!sample)
        return;
    checkingStreaming = true;
    spawnOwn(runBatchCheck(
        QPointer(this), speedCheckPrompt(), speedCheckCloud(), *sample, temporaryFolder() + u'/' + reportName));
}

Task<void> AppStore::runBatchCheck(
    QPointer<AppStore> store, QString prompt, CloudProvider cloud, QString sample, QString report)
{
    std::exception_ptr cancelled;
    try {
        const SpeedCheckSample::Audio audio = SpeedCheckSample::read(sample);
        if (audio.sampleRate != 16000 || audio.channels.empty())
            throw ZindleError(QStringLiteral("The test clip must be 16 kHz mono audio."));
        const QDateTime start = Clock::current().currentDateTime();
        const QString raw = co_await CloudTranscription::transcribe(cloud, audio.channels.front());
        const double speech = secondsSince(start);
        const QString output = co_await cleanedInTheCloud(cloud, raw, prompt);
        const double total = secondsSince(start);
        still(store).streamingCheck = QStringLiteral("Cloud check: ") + twoDecimals(total) +
            QStringLiteral(" s total \u00b7 ") + twoDecimals(speech) + QStringLiteral(" s speech \u00b7 ") +
            twoDecimals(total - speech) + QStringLiteral(" s cleanup");
        writeFileAtomically(report,
            QJsonDocument(QJsonObject{
                              {QStringLiteral("speechModel"), cloud.speechModel},
                              {QStringLiteral("cleanupModel"), cloud.cleanupModel},
                              {QStringLiteral("raw"), raw},
                              {QStringLiteral("output"), output},
                              {QStringLiteral("speechSeconds"), speech},
                              {QStringLiteral("totalSeconds"), total},
                          })
                .toJson());
        still(store).message = QStringLiteral("Cloud sample complete: ") + output;
    } catch (const std::bad_alloc&) {
        // A sample that does not fit in memory ends the check without a word.
    } catch (const TaskCancelled&) {
        cancelled = std::current_exception();
        if (store)
            store->message = batchFailed + checkCancelled;
    } catch (const std::exception&) {
        if (store)
            store->message = batchFailed + sentenceOf(std::current_exception());
    }
    if (store)
        store->checkingStreaming = false;
    if (cancelled)
        std::rethrow_exception(cancelled);
}

} // namespace zindle
