// The streaming check replays the sample paced as the microphone's chunks would come, and its pauses may start early
// cleanups of the words so far; the batch check also writes what it got to a small report.

#include "AppStore/SpeedChecks.h"

#include "AppStore/DictationSession.h"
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

// A task whose checks have gone has nothing left to do.
void still(const QPointer<QObject>& alive)
{
    if (!alive)
        throw TaskCancelled();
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

SpeedChecks::SpeedChecks(Services services) : services_(std::move(services))
{}

QString SpeedChecks::prompt() const
{
    const Settings& settings = services_.view;
    return CleanupPolicy::prompt(services_.vocabulary(),
        {.british = settings.britishEnglish,
            .backtrack = settings.preferences->backtrackEnabled,
            .lists = settings.preferences->listsEnabled});
}

CloudProvider SpeedChecks::cloud() const
{
    const Settings& settings = services_.view;
    return CloudProvider::ownKey(services_.cleanupKey().value_or(QString()), settings.speechModel,
        settings.cleanupModel, ServiceEndpoints::read(services_.settings).openRouter);
}

void SpeedChecks::checkStreamingSpeed(bool quiet)
{
    if (!services_.view.streamingEnabled) {
        checkBatchCloudSpeed();
        return;
    }
    if (isActive(services_.phase) || checkingStreaming || !services_.streamingKey() || !services_.cleanupKey())
        return;
    const std::optional<QString> sample = services_.sampleFile(sampleName);
    if (!sample)
        return;
    checkingStreaming = true;
    streamingCheck = QStringLiteral("Sending the built-in sample sentence\u2026");
    // Held as the session's operation, so that cancelling the session also stops the check.
    services_.holdCheck(
        services_.spawn(runStreamingCheck(QPointer<QObject>(&alive_), prompt(), cloud(), quiet, *sample)));
}

std::shared_ptr<StreamingSpeech> SpeedChecks::openSpeech(
    std::weak_ptr<EarlyCleanup> tracker, CloudProvider cloud, QString prompt)
{
    const Settings& settings = services_.view;
    const Personalization rules = settings.preferences;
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
    const QString provider = settings.streamingProvider;
    auto live =
        std::make_shared<StreamingSpeech>(DictationSession::ownKeySocket(ServiceEndpoints::read(services_.settings),
                                              provider, settings.openAIModel, *services_.streamingKey()),
            provider, settings.openAIModel, startupTimeout, std::move(paused));
    services_.holdSpeech(live);
    return live;
}

Task<void> SpeedChecks::runStreamingCheck(
    QPointer<QObject> alive, QString prompt, CloudProvider cloud, bool quiet, QString sample)
{
    auto tracker = std::make_shared<EarlyCleanup>();
    tracker->attemptLimit = sendingAttempts;
    std::shared_ptr<StreamingSpeech> live;
    std::exception_ptr cancelled;
    try {
        still(alive);
        const Personalization rules = services_.view.preferences;
        live = openSpeech(tracker, cloud, prompt);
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
        still(alive);
        streamingCheck = QStringLiteral("Sample: ") + twoDecimals(total) +
            QStringLiteral(" s after release \u00b7 Speech ") + twoDecimals(speech) +
            QStringLiteral(" s \u00b7 Cleanup ") + twoDecimals(total - speech) +
            QStringLiteral(" s. Excludes text-field delivery.\n") + result;
    } catch (const TaskCancelled&) {
        cancelled = std::current_exception();
        if (alive)
            streamingCheck = streamingFailed + checkCancelled;
    } catch (const std::exception&) {
        if (alive)
            streamingCheck = streamingFailed + sentenceOf(std::current_exception());
    }
    if (live)
        live->abort();
    tracker->cancel();
    if (alive) {
        services_.releaseSpeech(live);
        checkingStreaming = false;
    }
    if (cancelled)
        std::rethrow_exception(cancelled);
}

void SpeedChecks::checkBatchCloudSpeed()
{
    if (isActive(services_.phase) || checkingStreaming || !services_.cleanupKey())
        return;
    const std::optional<QString> sample = services_.sampleFile(sampleName);
    if (!sample)
        return;
    checkingStreaming = true;
    services_.spawn(runBatchCheck(
        QPointer<QObject>(&alive_), prompt(), cloud(), *sample, services_.temporaryFolder() + u'/' + reportName));
}

Task<void> SpeedChecks::runBatchCheck(
    QPointer<QObject> alive, QString prompt, CloudProvider cloud, QString sample, QString report)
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
        still(alive);
        streamingCheck = QStringLiteral("Cloud check: ") + twoDecimals(total) + QStringLiteral(" s total \u00b7 ") +
            twoDecimals(speech) + QStringLiteral(" s speech \u00b7 ") + twoDecimals(total - speech) +
            QStringLiteral(" s cleanup");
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
        still(alive);
        services_.message = QStringLiteral("Cloud sample complete: ") + output;
    } catch (const std::bad_alloc&) {
        // A sample that does not fit in memory ends the check without a word.
    } catch (const TaskCancelled&) {
        cancelled = std::current_exception();
        if (alive)
            services_.message = batchFailed + checkCancelled;
    } catch (const std::exception&) {
        if (alive)
            services_.message = batchFailed + sentenceOf(std::current_exception());
    }
    if (alive)
        checkingStreaming = false;
    if (cancelled)
        std::rethrow_exception(cancelled);
}

} // namespace zindle
