// The cleaning stage on the stand-ins: which road cleans the words, the checks every output passes, and the notice
// that says why the formatted words were kept.

#include "DictationFixture.h"

#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "Doubles/LoopbackServer.h"
#include "Doubles/SpeechServices.h"

#include "Cleanup/Rules/SpeechFormatter.h"
#include "Core/WaveEncoder.h"
#include "Feedback/CueTone.h"
#include "Platform/KeyboardTap.h"

#include <QLoggingCategory>

#include <algorithm>

namespace zindle::testing {
namespace {

using namespace Qt::StringLiterals;

// Has no capitals or punctuation, so the rules do not finish it and the words still go on to a
// cleanup model. Tests that count model inputs depend on this.
const QString spoken = u"send the report to anna tomorrow and the figures too"_s;

// Collects what the controller writes to its lifecycle log while it lives.
class LifecycleLines
{
public:
    LifecycleLines()
    {
        // The list is static and outlives each object, so every new collector starts by emptying
        // it.
        lines().clear();
        // Qt takes a plain function pointer, so the lambda captures nothing and writes to the
        // static list. Messages of other categories are dropped while this handler is installed.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            // The category can be null, so it is tested before it is compared.
            if (context.category &&
                QLatin1StringView(context.category) == QLatin1StringView(lifecycleLog().categoryName()))
                lines().push_back(text);
        });
    }
    // Puts back the handler that was found, so collectors have to end in the reverse order of
    // their creation.
    ~LifecycleLines() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    QtMessageHandler previous_;
};

QByteArray cueSound(CueTone tone)
{
    return WaveEncoder::encode(cueSamples(tone), cueSampleRate);
}

class CleanupStageTests : public DictationTests
{
protected:
    CleanupStageTests()
    {
        local.transcript = spoken;
        local.cleanupModel = true;
    }

    AppStore& localStore()
    {
        AppStore& store = makeStore();
        store.localModels().modelsInstalled = true;
        store.localModels().cleanupInstalled = true;
        return store;
    }
};

TEST_F(CleanupStageTests, EveryLocalOutputPassesTheChecksOrLeavesTheFormattedWordsWithItsNotice)
{
    struct Case
    {
        const char* name;
        QString before; // the field's text before the caret
        std::optional<QString> answer;
        std::optional<QString> error;
        QString notice; // the end of the message; empty: none
        QString logLine;
        bool cleaned;
    };
    // Each rejected answer fails a different check. The third repeats the field's own "Please
    // remember to send the report to" ahead of the new words, and the fourth turns the request
    // into its opposite with "Do not". A changed meaning is expected to give the common ending
    // alone, without a log line to look for.
    const Case cases[] = {
        {"accepted", {}, u"Send the report to Anna tomorrow, and the figures too."_s, std::nullopt, {}, {}, true},
        {"an answer, not the words", {}, u"Sure, send the report to Anna tomorrow and the figures too."_s, std::nullopt,
            u"The cleanup looked like a reply, not your words. Keeping the conservatively formatted transcript."_s,
            u"Cleanup answer guard kept the prepared text: assistant_opening"_s, false},
        {"the field's words repeated", u"Please remember to send the report to"_s,
            u"Please remember to send the report to Anna tomorrow, and the figures too."_s, std::nullopt,
            u"The cleanup repeated text already in the field. Keeping the conservatively formatted transcript."_s,
            u"Cleanup answer guard kept the prepared text: repeated_context"_s, false},
        {"a changed meaning", {}, u"Do not send the report to Anna tomorrow, and the figures too."_s, std::nullopt,
            u"Keeping the conservatively formatted transcript."_s, {}, false},
        {"a failed cleanup", {}, std::nullopt, u"The local model stopped."_s,
            u"Cleanup wasn't available. Keeping the conservatively formatted transcript."_s, {}, false},
    };
    AppStore& store = localStore();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Created inside the loop, so a line logged for one case cannot satisfy the next.
        LifecycleLines log;
        field->content = test.before;
        // An empty selection at the end of the text is the caret, which makes everything in the
        // field the context before it.
        field->selected = TextRange{test.before.size(), 0};
        local.cleanedText = test.answer;
        local.cleanupError = test.error;
        dictate(store);
        // Checked first because the next line dereferences it.
        ASSERT_TRUE(store.sessionState().lastTranscript.get());
        const Transcript& note = *store.sessionState().lastTranscript.get();
        EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete)
            << store.sessionState().message->toStdString();
        ASSERT_FALSE(local.cleanedInputs.empty());
        // The inputs add up over the cases, so the last one belongs to this dictation. It is what
        // the rules made of the words before the model saw them.
        const QString formatted = local.cleanedInputs.back();
        EXPECT_EQ(note.text, test.cleaned ? *test.answer : formatted);
        // A note also counts as cleaned when the rules alone changed the raw words, so a rejected
        // model answer does not make this false by itself.
        EXPECT_EQ(note.cleaned, test.cleaned || note.text != note.raw);
        // An accepted answer must leave no trace of the notice, while the others must show their
        // own text.
        if (test.notice.isEmpty())
            EXPECT_FALSE(store.sessionState().message->contains(u"Keeping"_s))
                << store.sessionState().message->toStdString();
        else
            EXPECT_TRUE(store.sessionState().message->contains(test.notice))
                << store.sessionState().message->toStdString();
        if (!test.logLine.isEmpty())
            EXPECT_TRUE(LifecycleLines::lines().contains(test.logLine))
                << LifecycleLines::lines().join(u'|').toStdString();
        EXPECT_EQ(formatted, SpeechFormatter::prepare(spoken, {.backtrack = true, .lists = true}).text)
            << "the model cleans the rule-formatted words";
        EXPECT_TRUE(local.cleanups.back().editing);
    }
}

TEST_F(CleanupStageTests, WordsTheRulesFinishOrCleanupOffNeverReachAModel)
{
    AppStore& store = localStore();
    // Already has its capital and full stop, so the rules' result is final although a cleanup
    // model is installed.
    local.transcript = u"Thanks, see you then."_s;
    dictate(store);
    EXPECT_TRUE(local.cleanedInputs.empty()) << "the rules' clear result needed no model";
    EXPECT_EQ(store.sessionState().lastTranscript.get()->text, u"Thanks, see you then.");

    store.cleanupEnabled = false;
    // The filler goes, but no capital or full stop is added: "um send the report" arrives as "send
    // the report".
    local.transcript = u"um send the report"_s;
    dictate(store);
    EXPECT_TRUE(local.cleanedInputs.empty());
    ASSERT_TRUE(store.sessionState().lastTranscript.get());
    EXPECT_EQ(store.sessionState().lastTranscript.get()->text, u"send the report")
        << "cleanup off delivers the sanitised words";
    EXPECT_EQ(store.sessionState().lastTranscript.get()->cleanupRequested, false);
    // Cleanup that was never asked for has not failed, so there is nothing to explain.
    EXPECT_FALSE(store.sessionState().message->contains(u"Keeping"_s));
}

TEST_F(CleanupStageTests, TextThatFoundNoFieldIsCopiedWithTheThirdCueAtThreeQuartersOfTheVolume)
{
    AppStore& store = localStore();
    local.cleanupModel = false;
    store.localModels().cleanupInstalled = false;
    // With no focused element and no apps there is no field to insert into, so the text has to go
    // to the clipboard.
    accessibility->systemFocus = nullptr;
    accessibility->apps.clear();
    store.soundVolume = 0.8;
    dictate(store);
    // The phase is recovery and not complete, because the text was offered for copying and not
    // inserted.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::recovery);
    EXPECT_EQ(store.sessionState().overlayNotice.get(), u"Copied"_s);
    EXPECT_TRUE(store.sessionState().message->startsWith(u"Copied to clipboard and kept in recent dictations. "_s));
    ASSERT_TRUE(store.sessionState().lastTranscript.get());
    EXPECT_EQ(store.sessionState().lastTranscript.get()->appName, u"Quick note");
    ASSERT_FALSE(fake.sound->played.empty());
    EXPECT_EQ(fake.sound->played.back().first, cueSound(CueTone::delivered));
    // Three quarters of the 0.8 set above is 0.6.
    EXPECT_FLOAT_EQ(fake.sound->played.back().second, 0.6f);
}

TEST_F(CleanupStageTests, TheStopCuePlaysAQuarterSecondAfterReleaseUnlessANewSessionBegan)
{
    AppStore& store = localStore();
    // Compares just the sound of each recorded pair and ignores its volume, so the count holds at
    // whatever volume the cue was played.
    const auto stopCues = [&] {
        return std::ranges::count(fake.sound->played, cueSound(CueTone::finish), &std::pair<QByteArray, float>::first);
    };
    dictate(store);
    EXPECT_TRUE(settle([&] { return stopCues() == 1; }));

    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    // Finish, cancel and begin follow one another without running the event loop, so the new
    // session exists before the first one's cue is due.
    store.session().finish();
    store.session().cancel();
    store.session().begin({});
    // The condition is never true, so this waits its full time and gives a late cue the chance to
    // sound. The result is ignored on purpose.
    settle([] { return false; });
    EXPECT_EQ(stopCues(), 1) << "a session that began within the quarter second heard the last one's cue";
    // Ends the session that was begun to silence the cue, so that the next part starts from none.
    store.session().cancel();

    // A release that caught no speech fails, but the key was let go all the same.
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    // Nothing was spoken since begin, so finish fails at once and the phase can be read without
    // waiting.
    store.session().finish();
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
    // The count goes from 1 to 2, which shows that the failed release sounded its own cue.
    EXPECT_TRUE(settle([&] { return stopCues() == 2; }));
}

TEST_F(CleanupStageTests, EscapeEndsTheCurrentSessionInAnyPhase)
{
    AppStore& store = localStore();
    store.start();
    // Starting reads the stored credentials, and the test waits for that to end before it
    // dictates.
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    accessibility->systemFocus = nullptr;
    accessibility->apps.clear();
    dictate(store);
    // Recovery is a phase after the recording has ended, so Escape is tested on a session that
    // merely waits with its text.
    ASSERT_EQ(store.sessionState().phase.get(), SessionPhase::recovery);
    // The hub may have hidden before, so the test compares with this count and not with zero.
    const int hides = hub.hides;
    fake.keyboard->press(KeyCodes::escape);
    fake.keyboard->release(KeyCodes::escape);
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::idle; }));
    EXPECT_GT(hub.hides, hides) << "the text offered for copying goes with the hub";
    // The phase alone could be idle while a session lingers, so its identifier has to be gone too.
    EXPECT_FALSE(store.session().currentID());
}

TEST_F(CleanupStageTests, ASessionStartsFromTheNetworkPathAsItIsNow)
{
    AppStore& store = localStore();
    store.start();
    ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
    fake.system->online = false; // its news has not arrived yet
    store.session().begin({});
    // Read straight after begin, with no event loop in between, so begin itself has to ask for the
    // current path.
    EXPECT_TRUE(store.networkPathOffline.get());

    // A store that goes at once leaves no accessibility warm-up behind that would reach its inserter.
    makeStore();
    // Runs whatever the stores left queued, so that work reaching for something already destroyed
    // would show up in this test.
    runPending();
}

// The automatic route with the user's own cleanup key: a tone change goes to the cloud, and a cloud that fails
// leaves the dictation to the local model, which the hub and the latency line show.
TEST_F(CleanupStageTests, TheAutomaticRouteTriesTheCloudAndCleansLocallyWhenItFails)
{
    LoopbackServer server;
    // The route's handler holds this by reference, so one server fails the first dictation and
    // answers the second.
    int status = 500;
    // The body is the same for both statuses. With 500 its text must not be used, although it
    // reads like a good answer.
    server.route("POST", u"/api/v1/chat/completions", [&](const LoopbackRequest&) {
        return LoopbackResponse::json(
            R"({"choices":[{"message":{"content":"Please send the report to Anna tomorrow, along with the figures."},)"
            R"("finish_reason":"stop"}]})",
            status);
    });
    // Stored before the store is made, so that start finds the key.
    fake.secrets->items.insert(KeychainStore::standardService() + u"/openrouter-key"_s, "or-key");
    {
        // Kept in its own block so that this settings object is gone before the store is made and
        // reads what was written.
        SettingsFile prepared = preparedSettings();
        prepared.setString(QLatin1StringView("endpoint.openrouter"), server.url().toString(QUrl::RemovePath));
        prepared.setString(QLatin1StringView("mode"), u"api"_s);
        prepared.setBoolean(QLatin1StringView("automaticOfflineFallback"), true);
    }
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
    store.localModels().modelsInstalled = true;
    store.localModels().cleanupInstalled = true;
    store.sessionState().dictationTone = DictationTone::formal;
    // Worded differently from the cloud's answer, so the delivered text shows which of the two
    // cleaned it.
    local.cleanedText = u"Send the report to Anna tomorrow, and the figures too."_s;

    // Does what dictate does, but waits in a way that also lets the loopback server's traffic
    // through. A failed ASSERT leaves just the lambda.
    const auto dictateAlongsideTheNetwork = [&] {
        store.session().begin({});
        ASSERT_TRUE(settleAlongsideTheNetwork([&] {
            return store.sessionState().phase.get() == SessionPhase::recording;
        })) << store.sessionState().message->toStdString();
        speakForASecond();
        store.session().finish();
        // Ends on success and on failure alike, so the caller checks the phase afterwards.
        ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    };
    dictateAlongsideTheNetwork();
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_TRUE(store.sessionState().message->endsWith(u"Cloud cleanup was unavailable; formatted locally."_s))
        << store.sessionState().message->toStdString();
    EXPECT_EQ(store.sessionState().lastTranscript.get()->text, *local.cleanedText);
    EXPECT_TRUE(store.sessionState().lastLatency->contains(u"Auto: Cloud unavailable; local cleanup"_s))
        << store.sessionState().lastLatency->toStdString();
    EXPECT_EQ(hub.strips, 2) << "the strip shows the cloud, then this computer";
    // The local model ran once, as the fallback. The count is not reset below, so it has to stay
    // at 1 after the second dictation.
    EXPECT_EQ(local.cleanedInputs.size(), 1u);

    status = 200;
    // Reset so that the second dictation's strips are counted alone: one is expected, since the
    // cloud answers and no other road is tried.
    hub.strips = 0;
    dictateAlongsideTheNetwork();
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_EQ(store.sessionState().lastTranscript.get()->text,
        u"Please send the report to Anna tomorrow, along with the figures.");
    EXPECT_TRUE(store.sessionState().lastLatency->contains(u"Auto: Direct cleanup \u00b7 no decision model"_s))
        << store.sessionState().lastLatency->toStdString();
    EXPECT_EQ(hub.strips, 1);
    EXPECT_EQ(local.cleanedInputs.size(), 1u) << "the cloud's answer needed no local cleanup";
}

// A cleanup that runs past its limit fails late, whoever cleans: the words as the rules formatted them still reach
// the field and the history.
TEST_F(CleanupStageTests, ACleanupPastItsLimitsOrUnreadableStillDeliversAndSavesTheFormattedWords)
{
    // Worked out by the same rules the stage applies, so a change to the rules moves the
    // expectation with it.
    const QString formatted = SpeechFormatter::prepare(spoken, {.backtrack = true, .lists = true}).text;
    // Shared by the local and the cloud half. It checks the four places a dictation shows: the
    // phase, the field, the saved note and the message.
    const auto expectDelivered = [&](AppStore& store) {
        EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete)
            << store.sessionState().message->toStdString();
        // Compares the whole field and not its end, so the field has to be empty before each
        // dictation.
        EXPECT_EQ(field->content, formatted);
        ASSERT_TRUE(store.sessionState().lastTranscript.get());
        EXPECT_EQ(store.sessionState().lastTranscript.get()->text, formatted);
        const QUuid id = store.sessionState().lastTranscript.get()->id;
        // Looks for the note's identifier because each dictation here saves the same text, and an
        // earlier note would match by its words.
        EXPECT_TRUE(
            std::ranges::any_of(*store.library().history, [&](const Transcript& note) { return note.id == id; }));
        EXPECT_TRUE(
            store.sessionState().message->endsWith(u"Cleanup wasn't available. Keeping the conservatively formatted "
                                                   "transcript."_s))
            << store.sessionState().message->toStdString();
    };
    {
        SCOPED_TRACE("this computer");
        local.cleanupDuration = std::chrono::seconds(16);
        local.cleanupError = u"Cleanup took too long. Your original transcript is safe."_s;
        AppStore& store = localStore();
        store.start();
        ASSERT_TRUE(runUntil([&] { return !store.keys().credentialsBusy; }));
        dictate(store);
        // Shows that the model was really asked. Without this, words that skipped cleanup could
        // look like a fallback.
        ASSERT_EQ(local.cleanedInputs.size(), 1u);
        expectDelivered(store);
    }
    // Without a local cleanup model nothing else cleans them.
    local.cleanupModel = false;
    // Each answer fails for one reason. The first is well formed but slow, the second is well
    // formed but carries 3 << 20, that is 3145728, letters, and the third breaks off in the middle
    // of an object.
    const std::pair<const char*, LoopbackResponse> answers[] = {
        {"an answer after the deadline",
            [] {
                LoopbackResponse late = LoopbackResponse::json(
                    R"({"choices":[{"message":{"content":"Too late."},"finish_reason":"stop"}]})");
                // Holds the answer back for ten seconds, so it is the delay and not the content
                // that makes it useless.
                late.pause = std::chrono::seconds(10);
                return late;
            }()},
        {"an answer larger than any dictation",
            LoopbackResponse::json(R"({"choices":[{"message":{"content":")" + QByteArray(3 << 20, 'a') +
                R"("},"finish_reason":"stop"}]})")},
        {"an answer that is not JSON", LoopbackResponse::json(R"({"choices":[{"message":)")},
    };
    for (const auto& [answer, response] : answers) {
        SCOPED_TRACE(answer);
        // A new server for each answer, so its address has to be written to the settings again
        // below.
        LoopbackServer server;
        // Returns the same words as spoken, so the formatted text worked out at the top is also
        // right for the cloud half.
        server.route("POST", u"/api/v1/audio/transcriptions", [](const LoopbackRequest&) {
            return LoopbackResponse::json(R"({"text":"send the report to anna tomorrow and the figures too"})");
        });
        server.route("POST", u"/api/v1/chat/completions", [&](const LoopbackRequest&) { return response; });
        fake.secrets->items.insert(KeychainStore::standardService() + u"/openrouter-key"_s, "or-key");
        {
            SettingsFile prepared = preparedSettings();
            prepared.setString(QLatin1StringView("endpoint.openrouter"), server.url().toString(QUrl::RemovePath));
            // The automatic fallback is not switched on here, unlike in the test before.
            prepared.setString(QLatin1StringView("mode"), u"api"_s);
        }
        // The dictation before this one left its words in the field, and they would otherwise
        // become context and spoil the comparison.
        field->content = QString();
        field->selected = TextRange{0, 0};
        // Made without localStore, so no local model is marked as installed.
        AppStore& store = makeStore();
        store.start();
        ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
        store.session().begin({});
        ASSERT_TRUE(settleAlongsideTheNetwork([&] {
            return store.sessionState().phase.get() == SessionPhase::recording;
        })) << store.sessionState().message->toStdString();
        speakForASecond();
        store.session().finish();
        ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
        expectDelivered(store);
    }
}

// A cloud dictation with streaming speech and no OpenRouter key: the words arrive, but no cloud can clean them.
TEST_F(CleanupStageTests, ACloudDictationWithoutACleanupKeySaysHowToRestoreCleanup)
{
    LoopbackServer server;
    DeepgramLoopback service{server, u"dg-key"_s};
    // Gives the streaming service the usual words, so the speech side succeeds and cleanup is the
    // one thing missing.
    service.transcripts = {spoken};
    // Has to equal the key the loopback service was built with. No OpenRouter key is stored, which
    // is what leaves the cloud cleanup without a road.
    fake.secrets->items.insert(KeychainStore::standardService() + u"/deepgram-key"_s, "dg-key");
    {
        SettingsFile prepared = preparedSettings();
        prepared.setString(QLatin1StringView("endpoint.deepgram"), server.url().toString(QUrl::RemovePath));
        // Choosing the provider and switching streaming on are separate settings, and this test
        // sets both.
        prepared.setString(QLatin1StringView("streamingProvider"), u"deepgram"_s);
        prepared.setBoolean(QLatin1StringView("streamingSpeech"), true);
        prepared.setString(QLatin1StringView("mode"), u"api"_s);
    }
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
    // Set by hand after the credentials were read, since the key this test stored is the one for
    // streaming.
    store.keys().keySaved = true;
    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() == SessionPhase::recording; }))
        << store.sessionState().message->toStdString();
    speakForASecond();
    // The audio travels over a socket, apart from the session's phase. Waiting for the first
    // samples makes sure the service heard something before the session is finished.
    ASSERT_TRUE(runUntil([&] { return service.samplesReceived > 0; }));
    store.session().finish();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    // Missing cleanup does not fail the dictation: it completes with the basic formatting, and the
    // message says what to unlock.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_TRUE(store.sessionState().message->endsWith(
        u"Speech was captured. Unlock OpenRouter in Processing to restore AI cleanup; "
        "basic formatting was used."_s))
        << store.sessionState().message->toStdString();
    EXPECT_TRUE(local.cleanedInputs.empty());
}

} // namespace
} // namespace zindle::testing
