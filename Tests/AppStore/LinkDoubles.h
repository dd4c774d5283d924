/*
 * Hands the controller and the dictation session scripted answers in place of an account, local
 * speech models and a hub, and records what was asked of them. A test sets the public fields
 * first, runs the code under test, then reads the counters and lists. Calls that can fail note
 * their arguments before they look at the error field, so a refused call is still on record. The
 * fields are plain and carry no lock, so calls and checks must not overlap on different threads.
 */
#pragma once
// Small stand-ins for what the controller and the dictation session are joined to: the account, the local model
// manager and the hub.

#include "AppStore/AccountLink.h"
#include "AppStore/HubLink.h"
#include "Core/ZindleError.h"
#include "Speech/Local/EarlyTranscription.h"
#include "Speech/Local/LocalModelsAccess.h"
#include "Support/Async/Channel.h"

#include <QScopeGuard>

namespace zindle::testing {

class FakeAccount final : public AccountLink
{
public:
    bool signedIn() const override { return signedInNow; }
    std::shared_ptr<CloudBackend> cloudBackend() const override { return backend; }
    bool qarvReady() const override { return qarv; }
    void networkReturned() override { ++returns; }
    void capture(const QString& event, AnalyticsDetails details) override { events.push_back({event, details}); }
    bool onboardingCloudReady() const override { return previewReady; }
    Task<OnboardingCloudResult> onboardingPreview(std::vector<float> samples, OnboardingLesson lesson) override
    {
        previewLessons.push_back(lesson);
        if (previewError)
            throw ZindleError(*previewError);
        co_return preview;
    }
    // Null until a test sets it, and independent of signedInNow: setting that flag alone makes
    // signedIn() true while cloudBackend() still returns null.
    std::shared_ptr<CloudBackend> backend;
    bool previewReady = false;
    OnboardingCloudResult preview;
    std::optional<QString> previewError;
    std::vector<OnboardingLesson> previewLessons;
    bool signedInNow = false;
    bool qarv = false;
    int returns = 0;
    std::vector<std::pair<QString, AnalyticsDetails>> events;
};

class FakeLocalModels final : public LocalModelsAccess
{
public:
    bool isInstalled() override { return installed; }
    bool hasCleanupModel() const override { return cleanupModel; }
    bool hasCompactPack() override { return false; }
    const QString& engine() const override { return engineName; }
    void setRetainingModels(bool retain) override { retained = retain; }
    void releaseIfUnused() override { ++releases; }
    void setNotice(Notice given) override { notice = std::move(given); }
    Task<void> prepare() override
    {
        ++prepares;
        // Makes the function a coroutine; without a co_return or co_await in the body, nothing
        // would produce the Task it promises.
        co_return;
    }
    Task<void> prepareSpeechOnly() override
    {
        ++speechPrepares;
        co_return;
    }
    Task<QString> transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early) override
    {
        // Only the length is kept, so one second at 16000 samples a second adds 16000. Each call
        // adds one entry here and one to handedOver, even a null one, so the same index in both
        // lists means the same call.
        transcribed.push_back(samples.size());
        handedOver.push_back(std::move(early));
        if (transcriptionError)
            throw ZindleError(*transcriptionError);
        co_return transcript;
    }
    Task<std::shared_ptr<EarlyTranscription>> listen() override
    {
        ++listens;
        co_return listener;
    }
    Task<QString> clean(QString text, QString prompt, LocalCleanupOptions cleanup) override
    {
        cleanedPrompts.push_back(prompt);
        cleanedInputs.push_back(text);
        cleanups.push_back(cleanup);
        ++cleanupsRunning;
        // Lowers the count however the cleanup ends: on an answer, on cleanupError, or when the
        // coroutine is destroyed while it still sleeps.
        const auto ended = qScopeGuard([this] { --cleanupsRunning; });
        // With the default of zero the cleanup doesn't sleep at all, so a test needs to move no
        // clock to get its answer.
        if (cleanupDuration != Clock::Duration::zero())
            co_await sleepFor(cleanupDuration);
        if (cleanupError)
            throw ZindleError(*cleanupError);
        // Without a cleanedText the input comes back unchanged. An empty string that was set
        // counts as a value and is returned as the empty result.
        co_return cleanedText.value_or(text);
    }

    Task<void> install(Progress progress) override
    {
        // Stored before the wait, so a test can report progress while the install is held at the
        // gate.
        installProgress = std::move(progress);
        co_await installGate.receive();
        if (installError) {
            // A failed install doesn't undo an earlier one: true stays true, and false becomes
            // true only with speechBeforeError. cleanupModel keeps its value on this path.
            installed = installed || speechBeforeError;
            throw ZindleError(*installError);
        }
        installed = true;
        cleanupModel = true;
    }
    Task<void> importSpeech(QString folder) override
    {
        imported.push_back(folder);
        if (importError)
            throw ZindleError(*importError);
        // Only the speech side changes; cleanupModel stays as it was, unlike after a full install.
        installed = true;
        co_return;
    }

    // Starts as true, so a test of a first install or import must clear it beforehand.
    bool installed = true;
    QString engineName = QStringLiteral("parakeet110");
    bool cleanupModel = false;
    // An install waits here until the test lets it end.
    Channel<bool> installGate;
    Progress installProgress;
    std::optional<QString> installError;
    // The install fails after the speech engine was installed, as when only the cleanup model is refused.
    bool speechBeforeError = false;
    std::vector<QString> imported;
    std::optional<QString> importError;
    Notice notice;
    // Empty until setRetainingModels is called, which tells "not asked" apart from "asked to let
    // go".
    std::optional<bool> retained;
    int releases = 0;
    int prepares = 0;
    int speechPrepares = 0;
    QString transcript = QStringLiteral("hello there");
    std::optional<QString> transcriptionError;
    std::optional<QString> cleanedText;
    std::vector<size_t> transcribed;
    // What each transcription was handed of the recognition that followed it while the key was held.
    std::vector<std::shared_ptr<EarlyTranscription>> handedOver;
    // What listen() gives a local dictation, and how often it was asked.
    std::shared_ptr<EarlyTranscription> listener;
    int listens = 0;
    std::optional<QString> cleanupError;
    // How long a cleanup runs, on the current clock, before it answers or fails, and how many run now.
    Clock::Duration cleanupDuration{0};
    int cleanupsRunning = 0;
    std::vector<QString> cleanedPrompts;
    std::vector<QString> cleanedInputs;
    std::vector<LocalCleanupOptions> cleanups;
};

class FakeHub final : public HubLink
{
public:
    void show() override { ++shows; }
    void showTone() override { ++tones; }
    void clearResult() override { ++clears; }
    void hide() override { ++hides; }
    void refreshStrip() override { ++strips; }
    int shows = 0;
    int tones = 0;
    int clears = 0;
    int hides = 0;
    int strips = 0;
};

} // namespace zindle::testing
