#include "SessionStandIns.h"

#include <functional>

namespace zindle::testing {
namespace {

TEST_F(SessionTests, ALocalDictationGoesFromTheHeldKeyToTheFocusedFieldAndTheNotes)
{
    models.modelsInstalled = true;
    session.begin({});
    // Phase and hub are checked before the loop turns, so `begin` has to change both itself.
    EXPECT_EQ(state().phase.get(), SessionPhase::preparing);
    EXPECT_EQ(hub.shows, 1);
    EXPECT_GE(app.pathReads, 1);
    ASSERT_TRUE(settle([&] { return state().phase.get() == SessionPhase::recording; }));
    // The value is an optional, so this also proves that the session reported a microphone at all.
    EXPECT_EQ(app.microphone, true);
    speakForASecond();
    session.finish();
    ASSERT_TRUE(settle([&] { return !isActive(state().phase); }));
    EXPECT_EQ(state().phase.get(), SessionPhase::complete) << state().message.get().toStdString();
    ASSERT_TRUE(state().lastTranscript.get());
    EXPECT_EQ(state().lastTranscript.get()->raw, u"hello there");
    // The first letter is left out, so the check holds whether or not the delivered text starts
    // with a capital.
    EXPECT_TRUE(field->content->contains(QStringLiteral("ello there"))) << field->content->toStdString();
    EXPECT_EQ(state().recentDictations->size(), 1u);
    ASSERT_EQ(notes.kept.size(), 1u);
    EXPECT_EQ(notes.kept.front().raw, u"hello there");
    ASSERT_EQ(notes.clipboard.size(), 1u);

    // The history setting, read when the session begins: without it the words are delivered and kept nowhere.
    settings.historyEnabled = false;
    // Emptying the field keeps the first dictation's words from satisfying the second check, and
    // the selection must return to 0 to fit the empty text.
    field->content = QString();
    field->selected = TextRange{0, 0};
    session.begin({});
    ASSERT_TRUE(settle([&] { return state().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    session.finish();
    ASSERT_TRUE(settle([&] { return !isActive(state().phase); }));
    EXPECT_TRUE(field->content->contains(QStringLiteral("ello there"))) << field->content->toStdString();
    EXPECT_EQ(notes.kept.size(), 1u);
    // The session's own list still grows from 1 to 2, while the notes stay at 1: the history
    // setting governs the notes alone.
    EXPECT_EQ(state().recentDictations->size(), 2u);
}

TEST_F(SessionTests, TheGuardsRefuseInTheirOrderAndSayWhereToMendIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString message;
        std::optional<QString> section;
    };
    // The models are missing in all these cases. The first three expect other outcomes than the
    // models sentence, which proves that their guards come earlier; the cloud cases get past it by
    // setting `next` to api.
    const std::vector<Case> cases{
        {"a keyring request runs", [&] { keys.busy = true; },
            QStringLiteral("Finish the keyring unlock request before dictating."), std::nullopt},
        {"other work holds the app", [&] { app.working = true; }, QString(), std::nullopt},
        {"no microphone", [&] { fake.microphone->present = false; }, QStringLiteral("No microphone is connected."),
            std::nullopt},
        {"no local models", [] {}, QStringLiteral("Download the local models to start dictating."),
            QStringLiteral("Processing")},
        {"offline without local models",
            [&] {
                // The setting asks for the cloud while `next` stays local, which separates this
                // sentence from the shorter one for plain local mode.
                settings.mode = ProcessingMode::api;
                app.offline = true;
            },
            QStringLiteral(
                "You're offline. Download the local models while online to enable automatic offline dictation."),
            QStringLiteral("Processing")},
        {"the cloud without a key or an account", [&] { app.next = ProcessingMode::api; },
            QStringLiteral("Sign in to use cloud dictation."), QStringLiteral("Account")},
        {"the cloud while the keyring is away",
            [&] {
                // No key is saved here either, so the keyring sentence has to win over the sign-in
                // one.
                app.next = ProcessingMode::api;
                keys.away = true;
            },
            QStringLiteral("Cloud dictation needs your saved keys, and the keyring is not available. Dictate on this "
                           "computer until it returns."),
            QStringLiteral("Processing")},
        {"streaming without the provider's key",
            [&] {
                // A saved key of the user's own gets past the sign-in guard, leaving the absent
                // streaming key as the obstacle.
                app.next = ProcessingMode::api;
                keys.saved = true;
                settings.streamingEnabled = true;
            },
            QStringLiteral("Save your streaming key first."), QStringLiteral("Processing")},
        {"a locked cleanup key",
            [&] {
                app.next = ProcessingMode::api;
                keys.saved = true;
                keys.locked = true;
            },
            QStringLiteral("Your OpenRouter key is saved but locked. Unlock it in Processing."),
            QStringLiteral("Processing")},
    };
    for (const Case& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        // Resets what the cases change before the next one is arranged, so no refusal is inherited
        // from the case before.
        keys = {};
        app.working = false;
        app.offline = false;
        app.next = ProcessingMode::local;
        app.sections.clear();
        fake.microphone->present = true;
        settings.mode = ProcessingMode::local;
        settings.streamingEnabled = false;
        // One case expects an empty message, which an older sentence would spoil.
        state().message = QString();
        refusal.arrange();
        session.begin({});
        EXPECT_EQ(state().phase.get(), SessionPhase::idle);
        EXPECT_EQ(state().message.get(), refusal.message);
        EXPECT_EQ(app.sections.empty() ? std::nullopt : std::optional(app.sections.back()), refusal.section);
        // The counter is not reset in the loop, so zero means that no case up to this one has
        // shown the hub.
        EXPECT_EQ(hub.shows, 0);
    }
}

TEST_F(SessionTests, ACancelEndsTheSessionAnswersAnOpenConfirmationAndLeavesNothingLate)
{
    models.modelsInstalled = true;
    session.begin({});
    ASSERT_TRUE(settle([&] { return state().phase.get() == SessionPhase::recording; }));
    speakForASecond();
    // The time has to be above zero first, or finding 0 after the cancel would prove nothing.
    ASSERT_TRUE(settle([&] { return state().elapsed.get() > 0; }));
    session.cancel();
    EXPECT_EQ(state().phase.get(), SessionPhase::idle);
    EXPECT_EQ(state().elapsed.get(), 0);
    // One refusal is sent although no confirmation was open: `cancel` answers without needing to
    // know.
    EXPECT_EQ(commands.answers, std::vector<bool>{false});
    EXPECT_EQ(hub.hides, 1);
    // As when the key is released after the cancel: it must neither revive the session nor deliver
    // anything.
    session.finish();
    // The condition never holds, so all 5000 turns run and the test clock moves 50 seconds, time
    // enough for late work to show itself. The result is false by design and is ignored.
    settle([] { return false; });
    EXPECT_EQ(state().phase.get(), SessionPhase::idle);
    EXPECT_FALSE(state().lastTranscript.get());
    EXPECT_TRUE(notes.kept.empty());
    EXPECT_TRUE(field->content->isEmpty());
}

TEST_F(SessionTests, TheDoubleTapCyclesTheToneOnlyWhileNoSessionRuns)
{
    session.cycleDictationTone();
    EXPECT_EQ(state().dictationTone.get(), DictationTone::formal);
    EXPECT_EQ(state().message.get(), u"Tone: Formal");
    EXPECT_EQ(state().overlayNotice.get(), QStringLiteral("Formal"));
    EXPECT_EQ(hub.tones, 1);
    // The notice closes by itself once the test clock has moved on.
    ASSERT_TRUE(settle([&] { return hub.hides == 1; }));
    session.cycleDictationTone();
    EXPECT_EQ(state().dictationTone.get(), DictationTone::casual);

    models.modelsInstalled = true;
    session.begin({});
    ASSERT_TRUE(settle([&] { return state().phase.get() == SessionPhase::recording; }));
    session.cycleDictationTone();
    // Still casual: the call during the recording changed nothing.
    EXPECT_EQ(state().dictationTone.get(), DictationTone::casual);
    session.cancel();
}

} // namespace
} // namespace zindle::testing
