/*
 * Checks how the store's settings pass between settings.json and the running AppStore, and what
 * the store then concludes from them. The loading tests put a file in place before makeStore,
 * build a store on it, and then read its properties or let every row of settingsTable() write its
 * value to a second file for comparison. The later tests assign properties on a live store and
 * watch what follows: the key written, the status text, the choice of provider, the model
 * residency, or a cancelled session. Work that the store queues shows up only after runPending or
 * runUntil, and time moves only when a test advances the clock.
 */
#include "StoreFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "AppStore/SettingsTable.h"
#include "Speech/Streaming/StreamingProviders.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

// settings.json as the app wrote it before it read its settings from a table, every setting away from its default.
const QByteArray todaysFile = QByteArrayLiteral(
    R"({"actionShortcut":"commandShiftSpace","automaticOfflineFallback":true,"british":false,"cleanup":false,"cleanupModel":"google/gemini-2.5-pro","clipboardMonitoring":false,"commandSpeechMode":"cloud","dictationTone":"casual","history":false,"mode":"api","openAITranscriptionModel":"gpt-live-transcribe","personalization.v1":"eyJhcHBDYXRlZ29yaWVzIjp7fSwiYmFja3RyYWNrRW5hYmxlZCI6dHJ1ZSwiZGljdGlvbmFyeSI6W10sImVtYWlsU25pcHBldCI6IkJlc3QsIEFkYSIsImxpc3RzRW5hYmxlZCI6ZmFsc2UsInBsYWNlbWVudCI6Im5vdGNoIiwic3R5bGVzIjp7fSwidHJhbnNmb3JtcyI6W10sInRyYW5zZm9ybXNFbmFibGVkIjpmYWxzZX0=","recentDictationLatencies":["10:02 · Deepgram · 3 s recording\nSpeech 180 ms"],"shortcut":"controlOptionSpace","soundEnabled":false,"soundVolume":0.25,"speechModel":"openai/whisper-large-v3-turbo","streamingProvider":"openai","streamingSpeech":true,"veraZoduCommandsEnabled":false,"vocabulary":"Zindle\nQuomi"})");

// A file that won't open fails the expectation but the function still returns. Unreadable or
// non-object contents come back as an empty object, so a caller's comparison with real settings
// fails as well.
QJsonObject jsonOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

class SettingsTests : public StoreFixture
{
protected:
    // What the table's rows write of the store's settings, each into a fresh file.
    QJsonObject writtenRows(AppStore& from)
    {
        // This is a different file from settingsPath(), so writing the rows leaves the store's own
        // file as it was.
        const QString path = folder.filePath(u"written.json"_s);
        // A test may call this twice. Without the removal, a key from the earlier call would stay
        // and hide a row that wrote nothing.
        QFile::remove(path);
        {
            // The inner scope ends the SettingsFile before the file is read back, so the result
            // doesn't hang on when it saves.
            SettingsFile file(path);
            for (const SettingRow& setting : settingsTable())
                setting.write(from, file);
        }
        return jsonOf(path);
    }

    // Replaces the whole file, since opening with WriteOnly truncates it. The QFile closes on
    // return, which flushes the bytes before a store is built. A failed ASSERT leaves this helper
    // only, and the calling test goes on.
    void writeFile(const QByteArray& contents)
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
};

TEST_F(SettingsTests, TodaysFileLoadsAsItWasAndEveryRowWritesItsValueBackAsStored)
{
    writeFile(todaysFile);
    AppStore& store = makeStore();
    EXPECT_EQ(store.streamingProvider.get(), u"openai");
    EXPECT_EQ(store.shortcut.get(), DictationShortcut::controlOptionSpace);
    // 0.25 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(store.soundVolume.get(), 0.25);
    EXPECT_FALSE(store.library().clipboardMonitoring);
    EXPECT_EQ(store.preferences->emailSnippet, u"Best, Ada"_s);
    // The stored entry holds a line break inside one string. It must come back as one latency, not
    // two.
    EXPECT_EQ(store.sessionState().recentLatencies->size(), 1);
    const QJsonObject stored = QJsonDocument::fromJson(todaysFile).object();
    // Comparing whole objects covers the keys as well as the values: a row that drops its key, or
    // writes one the file lacks, fails here.
    EXPECT_EQ(writtenRows(store), stored);

    // Every stored value differs from its default, so each row above was read rather than defaulted.
    writeFile("{}");
    const QJsonObject defaults = writtenRows(makeStore());
    // The key lists must match before the loop runs. A key absent from the defaults would read as
    // undefined, differ from any stored value, and pass the loop without proving anything.
    ASSERT_EQ(defaults.keys(), stored.keys());
    for (const QString& key : stored.keys())
        EXPECT_NE(defaults.value(key), stored.value(key)) << key.toStdString();
}

// Gives each row a value its type can't hold, then checks two things: what the store makes of it,
// and that reading it leaves the file alone.
TEST_F(SettingsTests, AValueOfTheWrongKindReadsAsTheDefaultAndStaysStored)
{
    writeFile("{}");
    const QJsonObject defaults = writtenRows(makeStore());
    {
        SettingsFile damaged = preparedSettings();
        for (const SettingRow& setting : settingsTable()) {
            // A list of strings is wrong for every row except those that hold texts, where it
            // would be a valid value. Those get a number instead.
            if (setting.type == SettingRow::Type::texts)
                damaged.setNumber(setting.key, 7);
            else
                damaged.setStrings(setting.key, {u"damaged"_s});
        }
    }
    // Taken before the store exists, so the last comparison shows whether building or reading the
    // store rewrote any damaged value.
    const QJsonObject damaged = jsonOf(settingsPath());
    AppStore& store = makeStore();
    const QJsonObject read = writtenRows(store);
    for (const SettingRow& setting : settingsTable()) {
        // The lenient reading counts anything but a truth as false.
        const QJsonValue expected =
            setting.type == SettingRow::Type::anyTruth ? QJsonValue(false) : defaults.value(setting.key);
        EXPECT_EQ(read.value(setting.key), expected) << setting.key.data();
    }
    EXPECT_EQ(jsonOf(settingsPath()), damaged);
}

// Pins each default, with no settings file at all. The last line checks that the file still
// doesn't exist, so the defaults live in memory until something is assigned.
TEST_F(SettingsTests, EmptySettingsGiveTheDefaultsAndConstructionWritesNothing)
{
    AppStore& store = makeStore();
    EXPECT_EQ(store.sessionState().dictationTone.get(), DictationTone::normal);
    EXPECT_TRUE(store.sessionState().recentLatencies->isEmpty());
    EXPECT_FALSE(store.automaticOfflineFallback);
    EXPECT_FALSE(store.streamingEnabled);
    // This is the provider with nothing stored. A file that has streaming switched on but names no
    // provider gives Deepgram instead, as the next test shows.
    EXPECT_EQ(store.streamingProvider.get(), u"elevenlabs");
    EXPECT_EQ(store.openAIModel.get(), u"gpt-4o-transcribe");
    EXPECT_TRUE(store.library().clipboardMonitoring);
    EXPECT_TRUE(store.soundEnabled);
    EXPECT_EQ(store.soundVolume.get(), 0.5);
    EXPECT_EQ(store.preferences.get(), Personalization());
    EXPECT_EQ(store.mode.get(), ProcessingMode::local);
    EXPECT_EQ(store.shortcut.get(), DictationShortcut::option);
    EXPECT_EQ(store.actionShortcut.get(), DeviceActionShortcut::rightOptionShift);
    EXPECT_EQ(store.commandSpeechMode.get(), CommandSpeechMode::automatic);
    EXPECT_TRUE(store.veraZoduCommandsEnabled);
    EXPECT_TRUE(store.cleanupEnabled);
    EXPECT_TRUE(store.historyEnabled);
    EXPECT_TRUE(store.britishEnglish);
    EXPECT_TRUE(store.vocabulary->isEmpty());
    EXPECT_EQ(store.speechModel.get(), u"openai/gpt-4o-transcribe");
    EXPECT_EQ(store.cleanupModel.get(), u"google/gemini-2.5-flash-lite");
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_EQ(store.section.get(), u"Overview");
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(SettingsTests, StoredValuesOfTheWrongTypeOrCaseReadAsTheDefault)
{
    {
        SettingsFile file(settingsPath());
        // A number in quotes isn't converted: the volume reads as the default 0.5, not 0.9.
        file.setString(QLatin1StringView("soundVolume"), QStringLiteral("0.9"));
        // The text "false" isn't a boolean, so cleanup keeps its default of true. A reading that
        // parsed the text would turn it off.
        file.setString(QLatin1StringView("cleanup"), QStringLiteral("false"));
        // Names match by exact case. The stored form is "api", so "API" falls back to local.
        file.setString(QLatin1StringView("mode"), QStringLiteral("API"));
        file.setString(QLatin1StringView("shortcut"), QStringLiteral("capsLock"));
        // This setting is read leniently: anything but a truth counts as false, so "no" switches
        // it off although its default is true. Compare "cleanup" above, where a text gives the
        // default.
        file.setString(QLatin1StringView("veraZoduCommandsEnabled"), QStringLiteral("no"));
        // Streaming is on with no streamingProvider beside it, the case that selects Deepgram.
        file.setBoolean(QLatin1StringView("streamingSpeech"), true);
        file.setData(QLatin1StringView("personalization.v1"), QByteArray("{not json"));
        // The one valid text in the file. It must still be read although its neighbours are
        // unusable.
        file.setString(QLatin1StringView("dictationTone"), QStringLiteral("formal"));
    }
    AppStore& store = makeStore();
    EXPECT_EQ(store.soundVolume.get(), 0.5);
    EXPECT_TRUE(store.cleanupEnabled);
    EXPECT_EQ(store.mode.get(), ProcessingMode::local);
    EXPECT_EQ(store.shortcut.get(), DictationShortcut::option);
    EXPECT_FALSE(store.veraZoduCommandsEnabled);
    EXPECT_TRUE(store.streamingEnabled);
    EXPECT_EQ(store.streamingProvider.get(), u"deepgram");
    EXPECT_EQ(store.preferences.get(), Personalization());
    EXPECT_EQ(store.sessionState().dictationTone.get(), DictationTone::formal);
    // The unusable data stays until the record is next assigned.
    EXPECT_EQ(stored().data(QLatin1StringView("personalization.v1")), QByteArray("{not json"));
}

TEST_F(SettingsTests, EveryAssignmentWritesItsKeyAtOnceAnEqualValueIncluded)
{
    AppStore& store = makeStore();
    // Already true by default, so this assignment changes nothing in memory. Its key must be
    // written all the same.
    store.cleanupEnabled = true;
    // The number goes to the file as assigned, with no limit applied on the way: 3.0 is read back
    // below.
    store.soundVolume = 3.0;
    store.sessionState().dictationTone = DictationTone::casual;
    store.streamingProvider = QStringLiteral("openai");
    store.mode = ProcessingMode::api;
    // Editing the record through update counts as an assignment and writes it under its key.
    store.preferences.update([](Personalization& record) { record.listsEnabled = false; });

    // Read while the store is still alive, so the values can't have waited for it to close.
    const SettingsFile file = stored();
    EXPECT_EQ(file.boolean(QLatin1StringView("cleanup")), true);
    EXPECT_EQ(file.number(QLatin1StringView("soundVolume")), 3.0);
    EXPECT_EQ(file.string(QLatin1StringView("dictationTone")), QStringLiteral("casual"));
    EXPECT_EQ(file.string(QLatin1StringView("streamingProvider")), QStringLiteral("openai"));
    EXPECT_EQ(file.string(QLatin1StringView("mode")), QStringLiteral("api"));
    EXPECT_FALSE(Personalization::fromJson(*file.data(QLatin1StringView("personalization.v1"))).listsEnabled);
    // History was not assigned, so its key must be absent: writing one setting doesn't fill in the
    // defaults of others.
    EXPECT_FALSE(file.contains(QLatin1StringView("history")));
}

TEST_F(SettingsTests, TheStreamingProviderNamesAndKeysFollowItsId)
{
    AppStore& store = makeStore();
    // This flag belongs to Deepgram. The rows for ElevenLabs and OpenAI therefore expect no saved
    // key, and the unknown id "somebody" expects true because it falls back to Deepgram.
    store.keys().streamingKeySaved = true;
    const struct
    {
        const char* id;
        const char* name;
        bool keySaved;
    } cases[] = {{"elevenlabs", "ElevenLabs", false}, {"openai", "OpenAI", false}, {"deepgram", "Deepgram", true},
        {"somebody", "Deepgram", true}};
    for (const auto& row : cases) {
        store.streamingProvider = QString::fromLatin1(row.id);
        EXPECT_EQ(store.streamingProviderName(), QString::fromLatin1(row.name)) << row.id;
        EXPECT_EQ(store.keys().activeStreamingKeySaved(), row.keySaved) << row.id;
    }
}

// Each row of the streaming table has its key: saved in its own account, and the one used once it is chosen.
TEST_F(SettingsTests, EachStreamingProviderKeepsItsKeyInItsAccount)
{
    AppStore& store = makeStore();
    ProviderKeys& keys = store.keys();
    for (const StreamingProvider& provider : streamingProviders()) {
        // Each provider gets a different secret, so a key saved or read under the wrong account
        // shows up as a mismatch.
        const QString key = provider.id + u"-secret"_s;
        keys.streamingKey(provider).draft = key;
        keys.saveKeyOf(provider);
        // Saving finishes later, so the loop waits for it before checking the result or starting
        // the next provider's save.
        ASSERT_TRUE(runUntil([&] { return !keys.credentialsBusy; })) << provider.id.toStdString();
        EXPECT_TRUE(keys.streamingKey(provider).saved);
        EXPECT_EQ(keychain->read(provider.account, false), key.toUtf8());
        EXPECT_EQ(store.sessionState().message.get(), provider.keyActions.saved);
    }
    // Runs once all keys are saved. If two providers shared an account, the later save would have
    // replaced the earlier secret and this loop would find it.
    for (const StreamingProvider& provider : streamingProviders()) {
        store.streamingProvider = provider.id;
        EXPECT_EQ(store.keys().activeStreamingKey(), provider.id + u"-secret"_s);
        // The text for a missing key follows the chosen provider even though its key was just
        // saved. It says what to show, not whether a key is lacking.
        EXPECT_EQ(keys.streamingKeyMissing(), provider.keyMissing);
    }
}

TEST_F(SettingsTests, CloudAvailabilityFollowsTheOwnKeyThenTheAccount)
{
    AppStore& store = makeStore();
    EXPECT_FALSE(store.cloudAvailable());
    EXPECT_FALSE(store.cloudCleanupAvailable());
    EXPECT_FALSE(store.customerCloudProvider());

    account.signedInNow = true;
    EXPECT_TRUE(store.cloudAvailable());
    EXPECT_TRUE(store.customerCloudProvider()->managed);

    // An own key that is saved but still locked in the keyring serves nothing, signed in or not.
    store.keys().keySaved = true;
    EXPECT_FALSE(store.customerCloudProvider());
    // The two answers part here: no provider can be used yet, but the cloud still counts as
    // available.
    EXPECT_TRUE(store.cloudAvailable());
    store.streamingEnabled = true;
    store.streamingProvider = QStringLiteral("elevenlabs");
    // Streaming adds a condition of its own. The cloud stops being available until the chosen
    // streaming provider's key is saved too.
    EXPECT_FALSE(store.cloudAvailable());
    store.keys().elevenLabsKeySaved = true;
    EXPECT_TRUE(store.cloudAvailable());
}

// Home and the tray say "Ready" only when the next dictation's route can dictate, and otherwise what it lacks.
TEST_F(SettingsTests, TheStatusSaysWhatTheNextDictationsRouteLacks)
{
    AppStore& store = makeStore();
    const QString ready = u"Ready when you are"_s;
    const QString download = u"Download the local models to start dictating."_s;
    const struct
    {
        const char* route;
        ProcessingMode mode;
        bool automatic;
        bool models;
        bool key;
        bool streaming;
        bool signedIn;
        QString title;
    } cases[] = {
        {"local without models", ProcessingMode::local, false, false, false, false, false, download},
        {"local with models", ProcessingMode::local, false, true, false, false, false, ready},
        {"automatic with a key but no models", ProcessingMode::api, true, false, true, false, false, download},
        {"automatic with models", ProcessingMode::api, true, true, false, false, false, ready},
        {"cloud without a key", ProcessingMode::api, false, true, false, false, false,
            u"Save your OpenRouter API key first."_s},
        {"cloud signed in", ProcessingMode::api, false, false, false, false, true, ready},
        {"cloud with a key", ProcessingMode::api, false, false, true, false, false, ready},
        {"streaming without its key", ProcessingMode::api, false, false, true, true, false,
            u"Save or unlock your ElevenLabs key to use Scribe Realtime."_s},
    };
    // One store serves all rows. Each row sets all six inputs, so nothing carries over and the
    // order of the rows doesn't matter. No row names a streaming provider, so the default applies,
    // which is why the last text speaks of ElevenLabs. With the fallback on, mode api still needs
    // the local models: a key alone gives the download text.
    for (const auto& row : cases) {
        store.mode = row.mode;
        store.automaticOfflineFallback = row.automatic;
        store.localModels().modelsInstalled = row.models;
        store.keys().keySaved = row.key;
        store.streamingEnabled = row.streaming;
        account.signedInNow = row.signedIn;
        EXPECT_EQ(store.statusTitle(), row.title) << row.route;
        EXPECT_EQ(store.missingForDictation().has_value(), row.title != ready) << row.route;
        // The session's title goes by the phase, which stays idle throughout, so it reads as ready
        // even where the route lacks something.
        EXPECT_EQ(store.sessionTitle(), ready) << row.route;
    }
}

TEST_F(SettingsTests, SwitchingToLocalDuringASessionCancelsIt)
{
    AppStore& store = makeStore();
    store.mode = ProcessingMode::api;
    store.sessionState().phase = SessionPhase::recording;
    // Assigning the mode it already has must not end the recording.
    store.mode = ProcessingMode::api;
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::recording);

    store.mode = ProcessingMode::local;
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_EQ(store.sessionState().message.get(), u"Switched to Local Only. The previous recording was cancelled.");
    // The effects on the local models are looked at only after the queued work has run.
    runPending();
    EXPECT_EQ(local.retained, true);
    EXPECT_GE(local.speechPrepares, 1) << "without the cleanup model, speech is warmed alone";
    EXPECT_EQ(local.prepares, 0);

    // With the cleanup model, both are warmed.
    local.cleanupModel = true;
    // The mode goes to the cloud and back so that there is a fresh switch to Local to react to.
    store.mode = ProcessingMode::api;
    store.mode = ProcessingMode::local;
    runPending();
    EXPECT_GE(local.prepares, 1);
}

TEST_F(SettingsTests, TheResidencyLetsTheModelsGoOnlyInTheCloudWithoutFallback)
{
    AppStore& store = makeStore();
    store.mode = ProcessingMode::api;
    runPending();
    EXPECT_EQ(local.retained, false);
    // With the fallback on, the next dictation runs locally although the mode is still api, so the
    // models must be kept.
    store.automaticOfflineFallback = true;
    runPending();
    EXPECT_EQ(local.retained, true);
    EXPECT_EQ(store.nextDictationMode(), ProcessingMode::local);
}

TEST_F(SettingsTests, NetworkCountsAsOfflineUntilTheRetryTimePasses)
{
    AppStore& store = makeStore();
    EXPECT_FALSE(store.networkOffline());
    store.cloudRetryAfter = clock.currentDateTime().addSecs(10);
    EXPECT_TRUE(store.networkOffline());
    // Eleven seconds pass the ten-second limit. Nothing has to run in between: the answer is
    // worked out from the clock when asked.
    clock.advance(std::chrono::seconds(11));
    EXPECT_FALSE(store.networkOffline());
}

TEST_F(SettingsTests, PracticeSwitchedOnTwiceKeepsWhatThePracticeShowed)
{
    AppStore& store = makeStore();
    store.onboarding().setPracticeEnabled(true);
    store.onboarding().practiceText = QStringLiteral("Done");
    store.sessionState().message = QStringLiteral("Kept");
    // Practice is already on, so this call must not clear the text or the message as a new start
    // might.
    store.onboarding().setPracticeEnabled(true);
    EXPECT_EQ(store.onboarding().practiceText.get(), u"Done");
    EXPECT_EQ(store.sessionState().message.get(), u"Kept");
    // Making the onboarding active does reset the practice: its text is emptied and it is switched
    // off.
    store.onboarding().setActive(true);
    EXPECT_TRUE(store.onboarding().practiceText->isEmpty());
    EXPECT_FALSE(store.onboarding().practiceEnabled());
}

TEST_F(SettingsTests, ADoubleTapCyclesTheToneAndClosesTheHubAfterASecond)
{
    AppStore& store = makeStore();
    // With nothing stored the tone starts at normal, and one step leads to formal.
    store.session().cycleDictationTone();
    EXPECT_EQ(store.sessionState().dictationTone.get(), DictationTone::formal);
    EXPECT_EQ(store.sessionState().message.get(), u"Tone: Formal");
    EXPECT_EQ(store.sessionState().overlayNotice.get(), QStringLiteral("Formal"));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete);
    EXPECT_EQ(store.sessionTitle(), u"Text inserted");
    EXPECT_EQ(hub.tones, 1);
    // Lets the work queued by the tap run before the clock moves. The hub must then stay for 1199
    // ms and close at 1200 ms.
    runPending();
    clock.advance(std::chrono::milliseconds(1199));
    runPending();
    EXPECT_EQ(hub.hides, 0);
    clock.advance(std::chrono::milliseconds(1));
    runPending();
    EXPECT_EQ(hub.hides, 1);

    // While recording, the call must leave the tone as it is.
    store.sessionState().phase = SessionPhase::recording;
    store.session().cycleDictationTone();
    EXPECT_EQ(store.sessionState().dictationTone.get(), DictationTone::formal);
}

} // namespace
} // namespace zindle::testing
