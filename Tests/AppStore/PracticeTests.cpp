/*
 * Runs onboarding practice dictations through a whole AppStore and checks that their results reach
 * onboarding and nowhere else. `practising` brings the store into the state in which a practice
 * may begin, a session is then run to its end, and `expectNothingKept` looks at the field, the
 * transcripts, the history, the clipboard items and the latency line. Two tests take their words
 * from the account's preview; the third saves a key of the user's own and answers from a loopback
 * HTTP server. Phases change while the settle helpers run, so a test waits for recording before it
 * goes on.
 */
#include "DictationFixture.h"

#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/Onboarding.h"
#include "AppStore/ProviderKeys.h"
#include "Doubles/LoopbackServer.h"

#include "Cleanup/Prompts/CleanupPolicy.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zindle::testing {
namespace {

// The sentence that ends a successful practice, shared so that the preview and the user's own key
// are held to the same wording.
const QString practiceDone = QStringLiteral("Practice complete. Nothing was pasted or saved.");

class PracticeTests : public DictationTests
{
protected:
    // Onboarding open at its practice, with the app itself in front.
    AppStore& practising(OnboardingLesson lesson)
    {
        // An existing store is reused, so settings a test made on it survive this call and the
        // cases of a loop share one store.
        AppStore& made = store ? *store : makeStore();
        bringTheAppToTheFront();
        // Both switches are needed: with onboarding active but its practice off, `begin` leaves
        // the phase idle.
        made.onboarding().setActive(true);
        made.onboarding().setPracticeEnabled(true);
        made.onboarding().lesson = lesson;
        return made;
    }

    void bringTheAppToTheFront()
    {
        // The entry carries this test process's own pid, so the app in front is the one under test
        // and not a foreign window.
        fake.apps->front = RunningApp{
            QCoreApplication::applicationPid(), QStringLiteral("Zindle"), QStringLiteral("zindle.desktop"), 9};
    }

    // The practice left no trace outside onboarding.
    void expectNothingKept(const AppStore& practised)
    {
        // The store may have run several practices by now, so a trace that an earlier one left
        // behind fails here too.
        EXPECT_TRUE(field->content->isEmpty()) << "a practice pastes nothing";
        EXPECT_FALSE(practised.sessionState().lastTranscript.get());
        EXPECT_TRUE(practised.sessionState().recentDictations->empty());
        EXPECT_TRUE(practised.library().history->empty());
        EXPECT_TRUE(practised.library().clipboardItems->empty());
        // The time of a practice goes to onboarding's `practiceLatency`, which is why the
        // session's own line stays empty.
        EXPECT_TRUE(practised.sessionState().lastLatency->isEmpty());
    }
};

// Removes one obstacle at a time, so each `begin` meets the guard just being tested: practice off,
// another app in front, no preview, no network, no selection. The steps build on one another and
// cannot be reordered.
TEST_F(PracticeTests, OnboardingDictatesOnlyItsPracticeWithTheAppInFrontAndTheCloudAtHand)
{
    // This reference hides the fixture's member of the same name, which `practising` reads.
    AppStore& store = makeStore();
    // With the models installed, a refusal below cannot come from missing local models.
    store.localModels().modelsInstalled = true;
    store.onboarding().setActive(true);
    store.session().begin({});
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle)
        << "onboarding without its practice dictates nothing";

    store.onboarding().setPracticeEnabled(true);
    store.session().begin({});
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle) << "another app is in front";
    // This refusal is silent, unlike the later ones, which leave a sentence.
    EXPECT_TRUE(store.sessionState().message->isEmpty());

    bringTheAppToTheFront();
    store.session().begin({});
    EXPECT_EQ(
        store.sessionState().message.get(), u"Connect to the internet to try cloud dictation, or choose your setup.")
        << "the backend offers no practice preview";
    account.previewReady = true;
    // The preview is ready now, so the missing network alone is left to cause the refusal.
    store.networkPathOffline = true;
    // The next refusal uses the very same sentence. Without clearing the old one, the check would
    // pass even if `begin` said nothing.
    store.sessionState().message = QString();
    store.session().begin({});
    EXPECT_EQ(
        store.sessionState().message.get(), u"Connect to the internet to try cloud dictation, or choose your setup.");
    store.networkPathOffline = false;

    // This lesson edits marked text and no selection has been set, so `begin` refuses before it
    // records.
    store.onboarding().lesson = OnboardingLesson::selection;
    store.session().begin({});
    EXPECT_EQ(store.sessionState().message.get(), u"Highlight the sample message first, then dictate your edit.");
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);

    // Closing onboarding ends a practice that is still recording.
    store.onboarding().lesson = OnboardingLesson::email;
    store.session().begin({});
    // The assertion stops the test if recording never starts, since closing onboarding over an
    // idle session would prove nothing.
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    store.onboarding().setActive(false);
    // Nothing is settled in between: `setActive(false)` has to end the session before it returns.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_FALSE(store.session().currentID());
}

// Gives the account a canned preview or error for each case, dictates once and reads the
// onboarding fields. The lesson decides what becomes of the raw words: the e-mail lesson shows the
// laid-out text, the correction lesson the words themselves, and the selection lesson applies them
// to the marked text.
TEST_F(PracticeTests, ThePreviewPractisesEachLessonAndTheResultStaysInOnboarding)
{
    struct Case
    {
        const char* name;
        OnboardingLesson lesson;
        QString selection;
        // The raw words come first, then the laid-out e-mail, which is absent when the preview
        // made none.
        OnboardingCloudResult preview;
        std::optional<QString> previewError;
        // The practice's text and operation; an empty text: the practice fails with `sentence`.
        QString text;
        QString operation;
        QString sentence;
    };
    const QString email = QStringLiteral("Hi Sam,\n\nThe slides are ready.\n\nBest,\nAlex");
    const QString selection = QStringLiteral("See you at 3 pm.");
    // In the selection lesson the speech is an instruction: "make that four" turns "See you at 3
    // pm." into "See you at 4:00 pm.". "hello robin monday works for me" gives the rules nothing
    // to change, so the practice fails and does not replace the selection with those words. A
    // missing layout fails the e-mail lesson but not the correction, which has no use for one.
    const Case cases[] = {
        {"an e-mail the preview laid out", OnboardingLesson::email, {},
            {QStringLiteral("hi sam um the slides are ready best alex"), email}, std::nullopt, email,
            QStringLiteral("dictation"), {}},
        {"an e-mail the preview did not lay out", OnboardingLesson::email, {},
            {QStringLiteral("hi sam the slides are ready"), std::nullopt}, std::nullopt, {}, {},
            QStringLiteral("Cloud email formatting is unavailable. Please try again.")},
        {"a correction", OnboardingLesson::correction, {}, {QStringLiteral("Thanks for the update."), std::nullopt},
            std::nullopt, QStringLiteral("Thanks for the update."), QStringLiteral("dictation"), {}},
        {"a selection the rules edit", OnboardingLesson::selection, selection,
            {QStringLiteral("make that four"), std::nullopt}, std::nullopt, QStringLiteral("See you at 4:00 pm."),
            QStringLiteral("edit"), {}},
        {"a selection the rules cannot edit", OnboardingLesson::selection, selection,
            {QStringLiteral("hello robin monday works for me"), std::nullopt}, std::nullopt, {}, {},
            QStringLiteral("Try the focused correction: highlight the sample message and say \u2018make that "
                           "four\u2019. Your selection is unchanged.")},
        {"a preview that fails", OnboardingLesson::email, {}, {}, QStringLiteral("The practice service is busy."), {},
            {}, QStringLiteral("The practice service is busy.")},
    };
    account.previewReady = true;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AppStore& store = practising(test.lesson);
        // Assigned even when empty, because the store still holds the selection of the case
        // before.
        store.onboarding().selection = test.selection;
        account.preview = test.preview;
        account.previewError = test.previewError;
        // The account gathers lessons over the whole loop; clearing them lets the comparison below
        // prove exactly one request, for this lesson.
        account.previewLessons.clear();
        dictate(store);
        ASSERT_EQ(account.previewLessons, std::vector<OnboardingLesson>{test.lesson});
        EXPECT_TRUE(local.transcribed.empty()) << "the preview recognised the practice";
        if (test.text.isEmpty()) {
            EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::failed);
            EXPECT_EQ(store.sessionState().message.get(), test.sentence);
            // The case before may have succeeded in this same store, so this also shows that a new
            // practice resets the flag.
            EXPECT_FALSE(store.onboarding().practiceSucceeded.get());
        } else {
            EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete)
                << store.sessionState().message->toStdString();
            EXPECT_EQ(store.sessionState().message.get(), practiceDone);
            EXPECT_EQ(store.onboarding().practiceText.get(), test.text);
            EXPECT_EQ(store.onboarding().practiceOperation.get(), test.operation);
            // For an edit, the raw text is what stood there before it: "See you at 3 pm.", not the
            // spoken "make that four".
            EXPECT_EQ(
                store.onboarding().practiceRawText.get(), test.selection.isEmpty() ? test.preview.raw : test.selection);
            EXPECT_TRUE(store.onboarding().practiceLatency->endsWith(u" s"));
            EXPECT_TRUE(store.onboarding().practiceSucceeded.get());
            EXPECT_EQ(store.sessionState().overlayNotice.get(), u"Done");
            // The counter runs on over the cases. Taking it here, before the loop turns again,
            // makes the wait see this practice's own hide.
            const int hides = hub.hides;
            ASSERT_TRUE(settle([&] { return hub.hides > hides; })) << "the hub closes a moment later";
        }
        // Checked after failures as well as successes.
        expectNothingKept(store);
    }
}

// With a saved key the speech goes to the transcription route and the words to chat completions.
// The first reply keeps what was said and is shown; the second alters it and is turned down.
TEST_F(PracticeTests, WithTheUsersOwnKeyTheEmailIsLaidOutInTheCloudAndHeldToTheSpokenWords)
{
    LoopbackServer server;
    server.route("POST", u"/api/v1/audio/transcriptions", [](const LoopbackRequest&) {
        return LoopbackResponse::json(R"({"text":"hi sam the slides for friday are ready best alex"})");
    });
    // The handler captures both by reference, so the test can change the answer between practices
    // and count the requests afterwards.
    QString reply;
    QList<QJsonObject> requests;
    server.route("POST", u"/api/v1/chat/completions", [&](const LoopbackRequest& request) {
        requests << QJsonDocument::fromJson(request.body).object();
        // The shape of a chat completion: the text sits in `choices[0].message.content`, and
        // "stop" marks an answer that ended normally.
        const QJsonObject answer{{QStringLiteral("choices"),
            QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), reply}}},
                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}};
        return LoopbackResponse::json(QJsonDocument(answer).toJson());
    });
    // The key has to be there before `start`, which loads the credentials; once `credentialsBusy`
    // falls, `keySaved` must be true.
    fake.secrets->items.insert(KeychainStore::standardService() + QStringLiteral("/openrouter-key"), "or-key");
    {
        // The inner scope ends this SettingsFile before the store is made.
        SettingsFile prepared = preparedSettings();
        // Removing the path leaves scheme, host and port, because the routes above are registered
        // with their full paths.
        prepared.setString(QLatin1StringView("endpoint.openrouter"), server.url().toString(QUrl::RemovePath));
        // Leads to the "American" looked for in the request below.
        prepared.setBoolean(QLatin1StringView("british"), false);
    }
    AppStore& store = makeStore();
    store.start();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !store.keys().credentialsBusy; }));
    ASSERT_TRUE(store.keys().keySaved.get());
    store.cleanupEnabled = false; // a practice is cleaned whatever the setting
    practising(OnboardingLesson::email);

    reply = QStringLiteral("Hi Sam,\n\nThe slides for Friday are ready.\n\nBest,\nAlex");
    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() == SessionPhase::recording; }))
        << store.sessionState().message->toStdString();
    speakForASecond();
    store.session().finish();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete) << store.sessionState().message->toStdString();
    EXPECT_EQ(store.onboarding().practiceText.get(), reply);
    EXPECT_EQ(store.sessionState().message.get(), practiceDone);
    EXPECT_TRUE(account.previewLessons.empty()) << "the own key needs no preview";
    ASSERT_EQ(requests.size(), 1);
    // The whole request is searched as text, so it does not matter which message carries the
    // instruction.
    const QString sent = QString::fromUtf8(QJsonDocument(requests.front()).toJson());
    EXPECT_TRUE(sent.contains(QStringLiteral("Format the source as an email body.")));
    EXPECT_TRUE(sent.contains(QStringLiteral("American"))) << "the user's spelling";

    // A layout that changes what was said is not shown; the rule-formatted words are, with the reason.
    reply = QStringLiteral("Hi Sam,\n\nThe slides for Monday are not ready.\n\nBest,\nAlex");
    // The speech said Friday and "ready"; the reply now says Monday and "not ready", though
    // greeting and sign-off still match.
    store.session().begin({});
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    store.session().finish();
    ASSERT_TRUE(settleAlongsideTheNetwork([&] { return !isActive(store.sessionState().phase); }));
    // Turning the layout down is no failure: the practice completes with the spoken words.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::complete);
    EXPECT_TRUE(store.sessionState().message->endsWith(u" The original wording was kept."))
        << store.sessionState().message->toStdString();
    EXPECT_EQ(store.onboarding().practiceText.get(), u"hi sam the slides for friday are ready best alex");
    expectNothingKept(store);
}

} // namespace
} // namespace zindle::testing
