#pragma once
// The controller on a desktop of stand-ins, a settings file in a temporary folder and the test clock, with small
// stand-ins for the account, the local model manager and the hub.

#include "AppStore/AccountLink.h"
#include "AppStore/AppStore.h"
#include "AppStore/HubLink.h"
#include "Core/ZindleError.h"
#include "Speech/Local/EarlyTranscription.h"
#include "Speech/Local/LocalModelsAccess.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Channel.h"

#include "Doubles/FakeAccessibility.h"
#include "Doubles/FakeDesktop.h"
#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        co_return;
    }
    Task<void> prepareSpeechOnly() override
    {
        ++speechPrepares;
        co_return;
    }
    Task<QString> transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early) override
    {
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
        const auto ended = qScopeGuard([this] { --cleanupsRunning; });
        if (cleanupDuration != Clock::Duration::zero())
            co_await sleepFor(cleanupDuration);
        if (cleanupError)
            throw ZindleError(*cleanupError);
        co_return cleanedText.value_or(text);
    }

    Task<void> install(Progress progress) override
    {
        installProgress = std::move(progress);
        co_await installGate.receive();
        if (installError) {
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
        installed = true;
        co_return;
    }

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

class StoreFixture : public ::testing::Test
{
protected:
    StoreFixture()
    {
        fake.desktop.accessibility = std::unique_ptr<FakeAccessibility>(accessibility = new FakeAccessibility);
        fake.desktop.pasteKeys = std::unique_ptr<FakePasteKeys>(pasteKeys = new FakePasteKeys);
    }

    QString settingsPath() const { return folder.filePath(QStringLiteral("settings.json")); }

    // A new store; the one made before, if any, goes first, while what it was built on still exists.
    AppStore& makeStore()
    {
        store.reset();
        settings = std::make_unique<SettingsFile>(settingsPath(), writeSettings);
        keychain = std::make_unique<KeychainStore>(*fake.desktop.secrets);
        store = std::make_unique<AppStore>(AppStore::Services{fake.desktop, *settings, *keychain, account, local,
            folder.filePath(QStringLiteral("history.encrypted")), commandServices, makeComparison, folder.path(),
            writeNotes});
        store->setHub(&hub);
        return *store;
    }

    // Lets the notes library's writes end, and what waits for them; they run on a thread of their own.
    static bool writesEnded(AppStore& running)
    {
        const bool ended = runUntil([&] { return !running.library().writesPending(); });
        runPending();
        return ended;
    }

    // A second writer of the settings file, for a test to prepare what the next store reads. The store made before,
    // if any, goes first with its settings, so that none of their writes lands after these: the app has one writer.
    SettingsFile preparedSettings()
    {
        store.reset();
        settings.reset();
        return SettingsFile(settingsPath());
    }

    // The settings as a fresh reader sees them on disk, once the store's writes of them have ended.
    SettingsFile stored() const
    {
        if (settings)
            settings->finishWrites();
        return SettingsFile(settingsPath());
    }

    QTemporaryDir folder;
    TestClock clock;
    FakeDesktop fake = makeFakeDesktop();
    FakeAccessibility* accessibility = nullptr;
    FakePasteKeys* pasteKeys = nullptr;
    FakeAccount account;
    FakeLocalModels local;
    FakeHub hub;
    // What a test gives the store for voice commands and the comparison lab; none by default.
    const CommandServices* commandServices = nullptr;
    std::function<std::unique_ptr<ModelComparison>()> makeComparison;
    // How the store writes the notes file; a test may hold or fail the writes.
    FileWriter::WriteFile writeNotes = writeFileAtomically;
    // How the store's settings are written; a test may hold them as well.
    FileWriter::WriteFile writeSettings = writeFileAtomically;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<KeychainStore> keychain;
    std::unique_ptr<AppStore> store;
};

} // namespace zindle::testing
