#include "DictationFixture.h"

#include "AppStore/CommandRouting.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/SpeechServices.h"

#include "Feedback/WaveformSignal.h"
#include "Support/Net/WebSocket.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>

#include <algorithm>
#include <cmath>

namespace zindle::testing {
namespace {

TEST_F(DictationTests, ALocalDictationLandsInTheFocusedField)
{
    AppStore& store = makeStore();
    store.start();
    // The keyring answers in real time, so this waits on the event loop and leaves the test clock
    // alone. A begin() before the answer would be refused.
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    store.localModels().modelsInstalled = true;
    store.session().begin({});
    // begin() has already moved the phase and shown the hub when it returns; only the opening of
    // the microphone is left to later turns.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::preparing);
    EXPECT_EQ(hub.shows, 1);
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    store.session().finish();
    ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete)
        << store.sessionState().message.get().toStdString();
    ASSERT_TRUE(store.sessionState().lastTranscript.get());
    EXPECT_EQ(store.sessionState().lastTranscript.get()->raw, u"hello there");
    // The first letter is left out of the match, so the check holds whether or not delivery
    // capitalises it.
    EXPECT_TRUE(field->content->contains(QStringLiteral("ello there"))) << field->content->toStdString();
    EXPECT_EQ(store.sessionState().recentDictations->size(), 1u);
    EXPECT_EQ(store.library().history->size(), 1u);
}

// The recording is handed on while the key is held, so that the words can be found at its pauses; release gives
// that recognition to the transcription, and a cancelled dictation stops it.
TEST_F(DictationTests, ALocalDictationIsHeardWhileTheKeyIsHeldAndACancelStopsIt)
{
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    store.localModels().modelsInstalled = true;
    // Builds a listener whose first function answers with zeros, one for each 512 samples and one
    // more: 16000 samples give 31 + 1 = 32. The second finds no words. The test is thus about how
    // far the listener got, not about what it heard.
    const auto listener = [] {
        return std::make_shared<EarlyTranscription>(
            [](std::span<const float> samples) { return std::vector<float>(samples.size() / 512 + 1, 0.0f); },
            [](std::vector<float>, std::int64_t) -> Task<std::vector<HeardWord>> {
                co_return std::vector<HeardWord>();
            });
    };
    local.listener = listener();
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    // The second of speech, less the start cue's, in whole pieces.
    ASSERT_TRUE(settle([&] { return local.listener->examined() == 12800; }));
    // The samples were already examined before this release, so the listening took place while the
    // key was held and not as part of the transcription that follows.
    store.session().finish();
    ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
    ASSERT_EQ(local.handedOver.size(), 1u);
    // The pointers are compared: the transcription receives the very listener that heard the
    // recording, with the work it has done so far.
    EXPECT_EQ(local.handedOver.front(), local.listener);

    // A fresh listener, so that its count starts from zero and the wait below cannot be met by the
    // first session's samples.
    local.listener = listener();
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    ASSERT_TRUE(settle([&] { return local.listener->examined() == 12800; }));
    store.session().cancel();
    // The count is noted after the cancel and another second of samples is pushed in. A listener
    // that was still at work would examine them and raise the count.
    const std::int64_t examined = local.listener->examined();
    local.listener->hear(std::vector<float>(16000, 0.1f));
    // A condition that never holds makes settle() use up its 5000 turns of 10 ms. That is 50
    // seconds on the test clock, in which anything still pending would show itself.
    settle([] { return false; });
    EXPECT_EQ(local.listener->examined(), examined);
    // Still one: the cancelled session never reached the transcription, though both sessions asked
    // for a listener.
    EXPECT_EQ(local.handedOver.size(), 1u);
    EXPECT_EQ(local.listens, 2);
}

TEST_F(DictationTests, TheGuardsRefuseInTheirOrder)
{
    AppStore& store = makeStore();
    // Two obstacles stand at once, and the message tells which guard comes first. Each step below
    // removes the obstacle just reported, so the next guard in line has to answer.
    store.keys().credentialsBusy = true;
    fake.microphone->present = false;
    store.session().begin({});
    EXPECT_EQ(store.sessionState().message.get(), u"Finish the keyring unlock request before dictating.");

    // Which of the sound system and the microphone is missing, as the desktop says.
    store.keys().credentialsBusy = false;
    // Set to true by hand, so that the false checked below can only come from this attempt.
    store.microphoneAllowed = true;
    store.session().begin({});
    EXPECT_EQ(store.sessionState().message.get(), u"No microphone is connected.");
    EXPECT_FALSE(store.microphoneAllowed.get());
    // A reason given by the sound system replaces the general sentence about a missing microphone.
    fake.microphone->absentReason = QStringLiteral("The sound system is not running.");
    store.session().begin({});
    EXPECT_EQ(store.sessionState().message.get(), u"The sound system is not running.");

    fake.microphone->present = true;
    store.session().begin({});
    EXPECT_EQ(store.sessionState().message.get(), u"Download the local models to start dictating.");
    EXPECT_EQ(store.section.get(), u"Processing");

    store.localModels().modelsInstalled = true;
    // In this mode the local models no longer count. What is missing lies on another page, so the
    // store opens Account where it opened Processing before.
    store.mode = ProcessingMode::api;
    store.session().begin({});
    EXPECT_EQ(store.section.get(), u"Account");
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);

    store.session().begin({.deviceAction = true});
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
}

// A password field with the keyboard when the key goes down, or when it comes up: the words are not heard, typed,
// copied or kept.
TEST_F(DictationTests, APasswordFieldHearsAndKeepsNothing)
{
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    store.localModels().modelsInstalled = true;
    field->kind = AccessibleRole::passwordText;
    store.session().begin({});
    // Waits for the end of preparing and not for a recording: the field is examined after begin()
    // has returned, and the session goes from preparing back to idle without opening the
    // microphone.
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() != SessionPhase::preparing; }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_EQ(store.sessionState().message.get(), u"Dictation is disabled in password fields.");
    EXPECT_EQ(fake.microphone->starts, 0) << "the microphone opened";

    field->kind = AccessibleRole::textArea;
    // The field is an ordinary one at the press and becomes a password field once the microphone
    // records. The check at the release must therefore drop a recording that already exists,
    // before it reaches the recogniser.
    dictate(store, [&] { field->kind = AccessibleRole::passwordText; });
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_EQ(store.sessionState().message.get(), u"Dictation is disabled in password fields.");
    EXPECT_TRUE(local.transcribed.empty()) << "the recording went to the recogniser";
    EXPECT_EQ(field->content, QString());
    EXPECT_EQ(fake.clipboard->text(), QString());
    EXPECT_TRUE(store.library().history->empty());
    EXPECT_TRUE(store.library().clipboardItems->empty());

    // Out of the password field, the next dictation is as ever.
    field->kind = AccessibleRole::textArea;
    dictate(store);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_EQ(store.library().history->size(), 1u);
}

TEST_F(DictationTests, AStreamingSessionOnTheOwnKeyRoadNeedsTheProvidersKeyButNotTheCleanupKey)
{
    struct Case
    {
        QString provider;
        QString sentence;
    };
    // The last name is spelled with a capital, unlike the "deepgram" used further down, and still
    // gets Deepgram's sentence.
    const Case cases[] = {
        {QStringLiteral("elevenlabs"), QStringLiteral("Save or unlock your ElevenLabs key to use Scribe Realtime.")},
        {QStringLiteral("openai"), QStringLiteral("Save or unlock your OpenAI API key to stream directly to OpenAI.")},
        {QStringLiteral("Deepgram"), QStringLiteral("Save or unlock your Deepgram key to use streaming speech.")},
    };
    AppStore& store = makeStore();
    store.mode = ProcessingMode::api;
    // With the general key marked as saved, the provider's own key is the only thing left to ask
    // for.
    store.keys().keySaved = true;
    store.streamingEnabled = true;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.provider.toStdString());
        store.streamingProvider = test.provider;
        // Set back in every round; otherwise the check for Processing would pass on the value the
        // round before left behind.
        store.section = QStringLiteral("Overview");
        store.session().begin({});
        EXPECT_EQ(store.sessionState().message.get(), test.sentence);
        EXPECT_EQ(store.section.get(), u"Processing");
        EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    }

    // The provider's key alone starts the session: the words arrive without a cloud cleanup.
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/deepgram-key"), "dg-key");
    // A new store, started with the key already in the keyring, so that start() finds it there.
    // The first store ran without start().
    AppStore& streaming = makeStore();
    streaming.start();
    ASSERT_TRUE(runUntil([&] { return !streaming.keys().credentialsBusy; }));
    streaming.mode = ProcessingMode::api;
    streaming.keys().keySaved = true;
    // The cleanup key is locked, and the session is expected to start all the same, since the
    // stream needs only the provider's key.
    streaming.keys().apiKeyLocked = true;
    streaming.streamingEnabled = true;
    streaming.streamingProvider = QStringLiteral("deepgram");
    streaming.session().begin({});
    EXPECT_EQ(streaming.sessionState().phase.get(), SessionPhase::preparing)
        << streaming.sessionState().message->toStdString();
}

// Without the accessibility bus a dictation still ends in a paste, so the switch decides only what the window says.
TEST_F(DictationTests, TheAccessibilityBusSwitchDecidesAccessibilityButLeavesTheShortcutRunning)
{
    fake.accessibilityBus->enabled = false;
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    EXPECT_FALSE(store.accessibilityAllowed.get());
    EXPECT_TRUE(store.hotkeyActive.get());
    // The store follows the bus by its own signal: the new value is there at once, with no
    // refreshPermissions() and no turn of the loop in between.
    fake.accessibilityBus->switchTo(true); // by another program
    EXPECT_TRUE(store.accessibilityAllowed.get());
    fake.accessibilityBus->switchTo(false);
    EXPECT_FALSE(store.accessibilityAllowed.get());
    EXPECT_TRUE(store.hotkeyActive.get());
}

TEST_F(DictationTests, GrantingTheKeyboardWarmsTheRunningBrowsersAndRevokingItStopsTheirWarmUps)
{
    constexpr qint64 browserPid = 200;
    fake.apps->apps.push_back(
        RunningApp{browserPid, QStringLiteral("Chromium"), QStringLiteral("chromium.desktop"), 9});
    // The browser has to exist twice: in the list of running apps, where the store finds it, and
    // in the accessibility tree, where it can be woken.
    accessibility->apps[browserPid] = FakeElement::make(AccessibleRole::application, browserPid);
    // Counts only the wake-ups of the browser, since the same list may hold those of other
    // processes.
    const auto wakes = [&] { return std::ranges::count(accessibility->wakes, browserPid); };
    // Refused before the store is made, so that the grant below is a real change and not the state
    // the store started in.
    fake.keyboard->refuse = true;
    AppStore& store = makeStore();
    store.refreshPermissions();
    EXPECT_FALSE(store.accessibilityAllowed.get());

    fake.keyboard->refuse = false;
    store.refreshPermissions();
    EXPECT_TRUE(store.hotkeyActive.get());
    ASSERT_TRUE(settle([&] { return wakes() > 0; }));

    fake.keyboard->refuse = true;
    store.refreshPermissions();
    EXPECT_FALSE(store.hotkeyActive.get());
    // The count is taken after the permission is gone, then 50 seconds pass on the test clock. A
    // warm-up that was still repeating would raise it.
    const auto before = wakes();
    settle([] { return false; });
    EXPECT_EQ(wakes(), before) << "the warm-ups went on without the permission";
}

TEST_F(DictationTests, AReleaseBeforeRecordingCancelsAndLateWorkOfAnOldSessionDoesNothing)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.session().begin({});
    // The release comes while the session is still preparing. finish() then acts as a cancel, back
    // to idle with no message, whereas a release during a silent recording fails with a sentence.
    store.session().finish();
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_TRUE(store.sessionState().message->isEmpty());
    settle([] { return false; });
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);

    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    store.session().finish();
    // No turn of the loop lies between the two calls, so the finishing work has been started but
    // has delivered nothing. When it runs later it must notice that its session is over and leave
    // neither a phase nor a transcript.
    store.session().cancel();
    settle([] { return false; });
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_FALSE(store.sessionState().lastTranscript.get());
}

TEST_F(DictationTests, AStoreThatGoesEndsTheDictationItIsFinishingFirst)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.localModels().cleanupInstalled = true;
    local.cleanupModel = true;
    local.transcript = QStringLiteral("send the report to anna tomorrow and the figures too");
    // Longer than the 50 seconds settle() can spend, so the cleanup cannot end by itself. It is
    // still running when the store goes.
    local.cleanupDuration = std::chrono::seconds(60);
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    store.session().finish();
    ASSERT_TRUE(settle([&] { return local.cleanupsRunning == 1; }));
    this->store.reset();
    EXPECT_EQ(local.cleanupsRunning, 0) << "the finishing task unwound while the store was still whole";
    // More turns without a store: a task left behind that still reached for it would run here.
    settle([] { return false; });
}

TEST_F(DictationTests, TheHeldShortcutsReleaseFinishesOnlyTheSessionItStarted)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    local.transcript = QStringLiteral("hello there");
    // The key goes through the fake keyboard and not through begin(), so the listening that
    // start() set up is part of the test.
    fake.keyboard->changeModifiers(KeyCodes::leftOption, ModifierFlags::option);
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    fake.keyboard->changeModifiers(KeyCodes::leftOption, 0);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::recording) << "the release finishes on the next turn";
    ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();

    // A release after its session was cancelled leaves the session begun meanwhile recording.
    fake.keyboard->changeModifiers(KeyCodes::leftOption, ModifierFlags::option);
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    // The key is still down here. Its own session is cancelled and another is begun without the
    // key, so the release below has no session left to finish.
    store.session().cancel();
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    fake.keyboard->changeModifiers(KeyCodes::leftOption, 0);
    settle([] { return false; });
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::recording);
}

TEST_F(DictationTests, SilenceAndForeignScriptFailWithTheirSentence)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    // Nothing was spoken, so finish() itself fails the session; the phase is checked without
    // another turn of the loop.
    store.session().finish();
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
    EXPECT_EQ(store.sessionState().message.get(),
        u"No speech was captured. Hold the shortcut and speak a little closer to the microphone.");

    local.transcript = QStringLiteral("привет");
    // A failed session needs no clearing: begin() starts the next one directly from that phase.
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    store.session().finish();
    ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
    EXPECT_TRUE(store.sessionState().message->startsWith(QStringLiteral("Recognition returned a different script")));
}

TEST_F(DictationTests, TheLocalPromptIsFixedAtTheStartWithTheDestinationAndTheUsersWords)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.localModels().cleanupInstalled = true;
    local.cleanupModel = true;
    local.transcript = QStringLiteral("send the report to anna tomorrow and the figures too");
    field->content = QStringLiteral("Dear Anna,");
    // The text is 10 characters long, so this is a caret at its end with nothing selected. A
    // selection would turn the spoken words into an edit.
    field->selected = TextRange{10, 0};
    Personalization preferences;
    preferences.listsEnabled = false;
    // The last value is the star. The entry has none, yet it comes before the typed words, as
    // dictionary entries lead the list; the empty line in the vocabulary below disappears.
    preferences.dictionary = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("Zindle"), QString(), false}};
    store.preferences = preferences;
    store.vocabulary = QStringLiteral("Kelvatra\n\nQuomi");
    store.sessionState().dictationTone = DictationTone::formal;
    EXPECT_EQ(store.effectiveVocabulary(), u"Zindle\nKelvatra\nQuomi");

    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    // Settings changed while speaking do not reach this dictation's cleanup.
    store.vocabulary = QStringLiteral("Changed");
    store.sessionState().dictationTone = DictationTone::casual;
    speakForASecond();
    store.session().finish();
    ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
    // Exactly one cleanup ran, so the prompt examined below is the one this dictation used.
    ASSERT_EQ(local.cleanedPrompts.size(), 1u);
    const QString& prompt = local.cleanedPrompts.front();
    EXPECT_TRUE(prompt.contains(u"<vocabulary>Zindle\nKelvatra\nQuomi</vocabulary>")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(u"Keep prose; do not introduce lists or numbered lines."));
    EXPECT_TRUE(prompt.contains(u"The user selected Formal."));
    EXPECT_FALSE(prompt.contains(u"Changed"));
    EXPECT_TRUE(prompt.contains(u"Mousepad")) << "the destination's name belongs to the prompt";
}

TEST_F(DictationTests, TheUsersWordsPutStarredEntriesFirstAndSplitAtEveryLineBreak)
{
    AppStore& store = makeStore();
    Personalization preferences;
    // The entries are given in the opposite order to the one expected: the starred Kelvatra comes
    // second here and first in the result.
    preferences.dictionary = {DictionaryEntry{QUuid::createUuid(), QStringLiteral("Zindle"), QString(), false},
        DictionaryEntry{QUuid::createUuid(), QStringLiteral("Kelvatra"), QString(), true}};
    store.preferences = preferences;
    // The carriage return with its line feed counts as one break, and the final line feed adds no
    // empty word. \013 and \014 are the vertical tab and the form feed in octal, an escape that
    // ends after three digits. In hexadecimal, the letters E and d that follow would be read as
    // digits of the escape.
    store.vocabulary = QStringLiteral("Quomi\r\nAnna\rBo\u2028Cy\u2029Di\013Ed\014Fi\u0085Gus\n");
    EXPECT_EQ(store.effectiveVocabulary(), u"Kelvatra\nZindle\nQuomi\nAnna\nBo\nCy\nDi\nEd\nFi\nGus");
}

TEST_F(DictationTests, WordsSpokenOverASelectionEditOrReplaceIt)
{
    struct Case
    {
        const char* name;
        QString spoken;
        bool cleanupModel;
        std::optional<QString> reply;
        QString expected; // the field afterwards; empty: the session fails
        QString sentence;
    };
    const QString selected = QStringLiteral("See you at 3 pm.");
    const Case cases[] = {
        {"edited by the rules", QStringLiteral("make that four"), false, std::nullopt,
            QStringLiteral("Note: See you at 4:00 pm."), {}},
        {"replaced by the local model", QStringLiteral("hello robin monday works for me"), true,
            QStringLiteral(R"({"operation":"replace","text":"Hello Robin, Monday works for me."})"),
            QStringLiteral("Note: Hello Robin, Monday works for me."), {}},
        {"no model to ask", QStringLiteral("hello robin monday works for me"), false, std::nullopt, {},
            QStringLiteral("This selection needs local processing. Download Local or choose a non-sensitive example.")},
        {"an edit the model cannot confirm", QStringLiteral("make it better"), true,
            QStringLiteral(R"({"operation":"clarify","text":""})"), {},
            QStringLiteral(
                "That edit could refer to more than one thing. Select a smaller passage or name what to change.")},
    };
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    // The rounds share one store, so each sets the field, the selection, the transcript and the
    // model again before it begins. A successful round has changed the field, and the next must
    // not start from its result.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        field->content = QStringLiteral("Note: ") + selected;
        // The six characters of "Note: " lie outside the selection, which covers the 16 after
        // them. They must survive every edit, which is why each expected text still begins with
        // them.
        field->selected = TextRange{6, selected.size()};
        local.transcript = test.spoken;
        local.cleanupModel = test.cleanupModel;
        store.localModels().cleanupInstalled = test.cleanupModel;
        local.cleanedText = test.reply;
        local.cleanups.clear();
        store.session().begin({});
        ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
        speakForASecond();
        store.session().finish();
        ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
        if (test.expected.isEmpty()) {
            EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
            EXPECT_EQ(store.sessionState().message.get(), test.sentence);
            // A failed edit leaves the whole field as it was; the spoken words are not typed in as
            // a substitute.
            EXPECT_EQ(field->content, QStringLiteral("Note: ") + selected);
        } else {
            EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete)
                << store.sessionState().message->toStdString();
            EXPECT_EQ(field->content, test.expected);
        }
        // This also passes when no cleanup was asked for. It says only that none of those that ran
        // had the editing flag set.
        for (const LocalCleanupOptions& cleanup : local.cleanups)
            EXPECT_FALSE(cleanup.editing);
        store.session().cancel();
    }
}

TEST_F(DictationTests, AStreamingSessionTakesItsWordsFromTheLiveRecogniser)
{
    LoopbackServer server;
    // The key has to match the one streamToDeepgramWithoutCleanup() puts into the keyring.
    DeepgramLoopback service{server, QStringLiteral("dg-key")};
    service.transcripts = {QStringLiteral("Send the figures today.")};
    // Settings and keys have to be in place before the store is made and started, since they
    // decide which road its sessions take.
    streamToDeepgramWithoutCleanup(server);
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
    ASSERT_TRUE(store.keys().keySaved && store.keys().streamingKeySaved);

    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() == SessionPhase::recording; }))
        << store.sessionState().message->toStdString();
    speakForASecond();
    // The service must have received audio before the release; only then is it certain that the
    // stream was live while the user spoke.
    ASSERT_TRUE(runUntil([&] { return service.samplesReceived > 0; }));
    store.session().finish();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    ASSERT_TRUE(store.sessionState().lastTranscript.get());
    EXPECT_EQ(store.sessionState().lastTranscript.get()->raw, u"Send the figures today.");
    EXPECT_TRUE(local.transcribed.empty()) << "the cloud's words needed no local recognition";
    // The recording was not sent to the cloud as a file either, so the live stream is the only
    // source of the words.
    EXPECT_TRUE(server.requestsFor(u"/api/v1/audio/transcriptions").isEmpty());
}

// An origin on this computer may be named in its web-socket form; one that cannot be reached says why.
TEST_F(DictationTests, AStreamingServiceOnThisComputerIsReachedByItsWebSocketOriginAndAFailedOneSaysWhy)
{
    LoopbackServer server;
    DeepgramLoopback service{server, QStringLiteral("dg-key")};
    service.transcripts = {QStringLiteral("Send the figures today.")};
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/openrouter-key"), "or-key");
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/deepgram-key"), "dg-key");
    {
        SettingsFile prepared = preparedSettings();
        prepared.setString(QLatin1StringView("endpoint.deepgram"), server.webSocketUrl().toString(QUrl::RemovePath));
        prepared.setString(QLatin1StringView("streamingProvider"), QStringLiteral("deepgram"));
        prepared.setBoolean(QLatin1StringView("streamingSpeech"), true);
        prepared.setString(QLatin1StringView("mode"), QStringLiteral("api"));
        prepared.setBoolean(QLatin1StringView("cleanup"), false);
    }
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
    EXPECT_TRUE(store.sessionState().message->isEmpty()) << store.sessionState().message->toStdString();

    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() == SessionPhase::recording; }))
        << store.sessionState().message->toStdString();
    speakForASecond();
    ASSERT_TRUE(runUntil([&] { return service.samplesReceived > 0; })) << store.sessionState().message->toStdString();
    store.session().finish();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    ASSERT_TRUE(store.sessionState().lastTranscript.get());
    EXPECT_EQ(store.sessionState().lastTranscript.get()->raw, u"Send the figures today.");

    // Where nothing listens, the sentence names the host and what went wrong, not only that it failed.
    QTcpServer vacated;
    // Listening for a moment makes the system hand out a free port. Once it is closed again nobody
    // answers there, so a connection is refused at once and does not run into a deadline.
    ASSERT_TRUE(vacated.listen(QHostAddress::LocalHost));
    const quint16 port = vacated.serverPort();
    vacated.close();
    // The store is already running: the origin is read again for the next session, and no restart
    // is needed.
    settings->setString(QLatin1StringView("endpoint.deepgram"), QStringLiteral("ws://127.0.0.1:%1").arg(port));
    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() != SessionPhase::preparing; }));
    // The refusal may arrive before or after the microphone starts. In the second case the session
    // needs speech and a release to come to its end; both ways must lead to the same failure.
    if (store.sessionState().phase.get() == SessionPhase::recording) {
        speakForASecond();
        store.session().finish();
    }
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
    EXPECT_TRUE(store.sessionState().message->contains(u"The connection to 127.0.0.1 failed: Connection refused."))
        << store.sessionState().message->toStdString();
}

TEST_F(DictationTests, AnUnencryptedServiceElsewhereIsRefusedAtStartWithItsSetting)
{
    SettingsFile(settingsPath())
        .setString(QLatin1StringView("endpoint.deepgram"), QStringLiteral("ws://deepgram.example.org"));
    AppStore& store = makeStore();
    // The message is there as soon as the store is made, without start() and without a session.
    // The address is only compared with what is allowed, and the default origin takes its place.
    EXPECT_EQ(store.sessionState().message.get(),
        QStringLiteral("The setting endpoint.deepgram is not used: Zindle connects without encryption (ws://) only to "
                       "this computer. Zindle uses https://api.deepgram.com instead."));
}

// A stream that breaks after the service recognised words, while the user speaks or after the release: the words are
// typed into the field and kept as a note, with a sentence that says the stream ended early. Words spoken over a
// selection are an edit, which is never made from part of them: that session fails and the selection stays.
TEST_F(DictationTests, AStreamThatBreaksAfterRecognisedWordsDeliversThemAndKeepsTheNote)
{
    // `fault` serves both as the name in the trace and as the choice made in breakTheStream, so
    // changing its wording can change which fault is produced. The defaults mean a break after the
    // release with nothing selected.
    struct Case
    {
        const char* fault;
        bool whileSpeaking = false;
        bool overASelection = false;
    };
    const Case cases[] = {
        {"a drop after the release"},
        {"a reset after the release"},
        {"a drop while speaking", true},
        {"a malformed message"},
        {"a message over the limit"},
        {"a drop after words spoken over a selection", false, true},
    };
    const QString selection = QStringLiteral("Note: See you at 3 pm.");
    const QString words = QStringLiteral("Keep these words.");
    const QString notice =
        QStringLiteral("The speech service's stream ended early; the words it recognised before then were kept.");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fault);
        LoopbackServer server;
        DeepgramLoopback service{server, QStringLiteral("dg-key")};
        // The service stays silent by itself, so the words and the fault reach the client only
        // from breakTheStream, in that order.
        service.answers = false;
        streamToDeepgramWithoutCleanup(server);
        field->content = test.overASelection ? selection : QString();
        // The selection again starts after "Note: ": the text has 22 characters, so 22 - 6 = 16
        // are selected. The other rounds have a caret in an empty field.
        field->selected = test.overASelection ? TextRange{6, selection.size() - 6} : TextRange{0, 0};
        AppStore& store = makeStore();
        store.start();
        // The history has to be available as well, because the test looks for the note in it at
        // the end.
        ASSERT_TRUE(settleAlongsideTheNetwork(
            [&] { return !store.keys().credentialsBusy && store.library().historyAvailable(); }));

        // Sends the recognised words first and then breaks the stream, so there is something to
        // keep. The faults are a JSON object cut short, a message one byte over the limit, a
        // reset, and for all the other names an abort.
        const auto breakTheStream = [&] {
            service.say(DeepgramLoopback::finalResult(words, 0));
            // Turned into a QByteArray so that == compares the text; between two plain character
            // pointers it would compare addresses.
            const QByteArray fault = test.fault;
            if (fault == "a malformed message")
                service.sayRaw("{\"type\":\"Results\",");
            else if (fault == "a message over the limit")
                service.sayRaw(QByteArray(qsizetype(WebSocket::largestMessage) + 1, ' '));
            else if (fault == "a reset after the release")
                resetConnection(*service.peer);
            else if (awaitDelivered(*service.peer))
                service.peer->abort(); // once the words are out: an abort drops what is still unsent
        };
        store.session().begin({});
        ASSERT_TRUE(settleAlongsideTheNetwork([&] {
            return store.sessionState().phase.get() == SessionPhase::recording;
        })) << store.sessionState().message->toStdString();
        speakForASecond(); // one chunk, one message
        ASSERT_TRUE(runUntil([&] { return service.samplesReceived > 0; }));
        if (test.whileSpeaking) {
            breakTheStream();
        } else {
            store.session().finish();
            // The fault is held back until the service has a message on record, so the stream is
            // not broken before the service has heard from the session.
            ASSERT_TRUE(settleAlongsideTheNetwork([&] { return service.messages.size() == 1; }));
            breakTheStream();
        }
        ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));

        if (test.overASelection) {
            EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
            EXPECT_EQ(store.sessionState().message.get(),
                u"The connection to 127.0.0.1 failed: The remote host closed the connection.");
            EXPECT_EQ(field->content, selection);
            EXPECT_FALSE(store.sessionState().lastTranscript.get());
            // Nothing was delivered in this round, so there is no transcript and no note for the
            // checks below.
            continue;
        }
        EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete)
            << store.sessionState().message->toStdString();
        EXPECT_EQ(field->content, words);
        ASSERT_TRUE(store.sessionState().lastTranscript.get());
        const std::vector<Transcript>& notes = store.library().history.get();
        // Looked up by id, since the rounds before dictated the same words and a match by text
        // could find one of their notes.
        const auto note = std::find_if(notes.begin(), notes.end(),
            [&](const Transcript& kept) { return kept.id == store.sessionState().lastTranscript.get()->id; });
        ASSERT_NE(note, notes.end()) << "the note was not kept";
        EXPECT_EQ(note->text, words);
        // Only the end is compared: the notice is added after whatever the message says about the
        // delivery itself.
        EXPECT_TRUE(store.sessionState().message->endsWith(notice)) << store.sessionState().message->toStdString();
        EXPECT_TRUE(local.transcribed.empty());
    }
}

TEST_F(DictationTests, ACleanupStartedAtAPauseIsTheOneRequestForTheSameWords)
{
    LoopbackServer server;
    DeepgramLoopback service{server, QStringLiteral("dg-key")};
    service.transcripts = {QStringLiteral("um so we could maybe like move the the meeting to friday i guess")};
    int cleanups = 0;
    // Each request for a cleanup is counted here; the answer is the same every time, so only the
    // count can reveal a second request.
    server.route("POST", u"/api/v1/chat/completions", [&](const LoopbackRequest&) {
        ++cleanups;
        return LoopbackResponse::json(
            R"({"choices":[{"message":{"content":"So we could maybe move the meeting to Friday, I guess."},)"
            R"("finish_reason":"stop"}]})");
    });
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/openrouter-key"), "or-key");
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/deepgram-key"), "dg-key");
    {
        // Written out here because this test keeps the cleanup on, which
        // streamToDeepgramWithoutCleanup() would switch off. The cleanup's endpoint is pointed at
        // the same loopback server, where the route above answers it.
        SettingsFile prepared = preparedSettings();
        const QString origin = server.url().toString(QUrl::RemovePath);
        prepared.setString(QLatin1StringView("endpoint.deepgram"), origin);
        prepared.setString(QLatin1StringView("endpoint.openrouter"), origin);
        prepared.setString(QLatin1StringView("streamingProvider"), QStringLiteral("deepgram"));
        prepared.setBoolean(QLatin1StringView("streamingSpeech"), true);
        prepared.setString(QLatin1StringView("mode"), QStringLiteral("api"));
    }
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    // This service reports its pause with the final words, after the release; the early cleanup it starts must
    // be the one the finishing task uses, not a second request.
    store.session().finish();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_EQ(cleanups, 1) << "the early result was reused; " << store.sessionState().message->toStdString();
    ASSERT_TRUE(store.sessionState().lastTranscript.get());
    // `text` holds the words after the cleanup, unlike `raw`, which the streaming tests above
    // compare with what was recognised.
    EXPECT_EQ(
        store.sessionState().lastTranscript.get()->text, u"So we could maybe move the meeting to Friday, I guess.");
}

TEST_F(DictationTests, TheDesktopsEventsReachTheRunningApp)
{
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    store.localModels().modelsInstalled = true;
    // The name comes from the app that was in front when the store started, with no session begun.
    EXPECT_EQ(store.commands().commandTargetName.get(), u"Mousepad");

    fake.system->setOnline(false);
    ASSERT_TRUE(settle([&] { return store.networkPathOffline.get(); }));
    fake.system->setOnline(true);
    ASSERT_TRUE(settle([&] { return !store.networkPathOffline.get(); }));
    // Coming back online tells the account once; going offline does not count as a return.
    EXPECT_EQ(account.returns, 1);

    // A microphone that changes under a recording ends the session with a way forward.
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    // The change arrives during a recording and the session ends in idle, not in failed, with a
    // message that tells the user what to do next.
    fake.microphone->switchInput(9);
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::idle; }));
    EXPECT_EQ(store.sessionState().message.get(),
        u"The microphone changed or disconnected. Hold the shortcut again to use the available microphone.");

    // Going to sleep ends a recording too.
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    Q_EMIT fake.system->willSleep();
    // Checked right after the signal, with no turn of the loop: the recording has to be over
    // before the handlers return, as the computer may be asleep before another turn comes.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
}

TEST_F(DictationTests, TheVoiceLevelsOfARecordingFeedTheHubsSignalAndANewSessionStartsItEmpty)
{
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    store.localModels().modelsInstalled = true;
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    // A copy, so the points stay available for both checks even if the store's signal goes on
    // changing.
    const std::vector<WaveformSignal::Point> spoken = store.waveform().points();
    ASSERT_FALSE(spoken.empty());
    // One point above half is enough; how the levels spread over the second of speech is left
    // open.
    EXPECT_TRUE(std::ranges::any_of(spoken, [](const auto& point) { return point.level > 0.5; }));
    store.session().cancel();

    store.session().begin({});
    // Read directly after begin(), before the new recording can add points of its own, so anything
    // found here would be left over from the last session.
    EXPECT_TRUE(store.waveform().points().empty()) << "the last session's voice shows in the next one";
}

TEST_F(DictationTests, AScratchpadDictationSaysWhenItIsOnlyHeldOrItsWriteFailed)
{
    // Takes the store as an argument because it is run against two of them. A failed ASSERT leaves
    // only this lambda; the test itself goes on after it.
    const auto dictateToScratchpad = [&](AppStore& store) {
        store.localModels().modelsInstalled = true;
        // With text already in the scratchpad, the dictation is added after an empty line, which
        // gives "Shopping\n\nhello there". Setting it in each run keeps the second from building
        // on the first.
        store.library().scratchpad = QStringLiteral("Shopping");
        store.session().begin({.scratchpadOnly = true});
        ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
        speakForASecond();
        store.session().finish();
        ASSERT_TRUE(settle([&] { return !isActive(store.sessionState().phase); }));
        ASSERT_TRUE(writesEnded(store));
        EXPECT_EQ(store.library().scratchpad.get(), u"Shopping\n\nhello there");
    };

    // A store that never opened the notes keeps the text in memory and writes nothing.
    AppStore& unstarted = makeStore();
    dictateToScratchpad(unstarted);
    // The message has two warnings because two things are unsaved: the scratchpad and the note
    // made of the dictation.
    EXPECT_EQ(unstarted.sessionState().message.get(),
        u"Added to your scratchpad. Scratchpad is held in memory. Unlock saved notes before quitting. This note is "
        u"held in memory. Unlock saved notes in General before quitting to keep it.");
    EXPECT_TRUE(unstarted.library().holdsUnsavedNotes());
    const QString notesFile = folder.filePath(QStringLiteral("history.encrypted"));
    // Unsaved notes must not create the file, as a store that never opened the notes cannot tell
    // what they should contain.
    EXPECT_FALSE(QFileInfo::exists(notesFile));

    AppStore& started = makeStore();
    started.start();
    // The keyring answers from a thread of its own: this waits on the loop rather than moving the clock.
    ASSERT_TRUE(runUntil([&] { return !started.keys().credentialsBusy; }));
    ASSERT_TRUE(started.library().historyAvailable());
    // A notes file that cannot be replaced.
    QFile::remove(notesFile);
    // A directory now has the name of the notes file. It can neither be opened for writing nor
    // replaced by renaming a file over it, even by root, so the save fails whatever rights the
    // test runs with.
    ASSERT_TRUE(QDir().mkdir(notesFile));
    dictateToScratchpad(started);
    // Only the beginning is compared: the rest is the reason for the failed write, which can
    // differ between systems. The text itself is still in the scratchpad, as the lambda has
    // checked.
    EXPECT_TRUE(started.sessionState().message->startsWith(u"Added to your scratchpad. Couldn't save the project: "))
        << started.sessionState().message->toStdString();
    EXPECT_EQ(field->content, QString()) << "a scratchpad dictation is never inserted";
}

} // namespace
} // namespace zindle::testing
