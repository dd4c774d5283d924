// Installing the local model pack and importing a speech model from the window: one at a time, the manager's
// progress shown until the install ends, and each outcome's sentences.

#include "StoreFixture.h"

#include "AppStore/LocalModelsState.h"
using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

// Each test holds an install at `local.installGate` and opens it by hand, so the state during an
// install and the state after it can be read apart.
class ModelInstallTests : public StoreFixture
{
protected:
    // The flag must be down before makeStore(), so that a store starts without local models. A
    // test that wants them present raises it again before it makes its store.
    ModelInstallTests() { local.installed = false; }

    // Needed after each call that starts, cancels or releases a task: the store's state changes
    // only once that task has run, so a check made straight after the call would read the old
    // state.
    void settle() { runPending(); }
};

TEST_F(ModelInstallTests, AnInstallShowsItsProgressUntilItEndsAndOnlyOneRuns)
{
    AppStore& store = makeStore();
    store.localModels().install();
    // Called again before the first install has run. One send on the gate below must then end
    // everything: a second install would still be waiting and would keep `installing` true.
    store.localModels().install();
    settle();
    ASSERT_TRUE(local.installProgress);
    EXPECT_TRUE(store.localModels().installing.get());
    local.installProgress(u"Downloading speech model"_s, 0.4);
    settle();
    EXPECT_EQ(store.localModels().installMessage.get(), u"Downloading speech model");
    EXPECT_DOUBLE_EQ(store.localModels().installProgress.get(), 0.4);

    // The copy is taken while the install runs, so the callback can still be called after the end.
    // A report that arrives late must not put "Verifying" over the final sentence.
    const auto lateReport = local.installProgress;
    local.installGate.send(true);
    settle();
    lateReport(u"Verifying"_s, 0.9);
    settle();
    EXPECT_FALSE(store.localModels().installing.get());
    EXPECT_FALSE(bool(store.localModels().installTask));
    EXPECT_TRUE(store.localModels().modelsInstalled.get());
    EXPECT_EQ(store.localModels().installMessage.get(),
        u"Speech detection, recognition and cleanup are ready. Your speech stays on this computer.");
}

TEST_F(ModelInstallTests, AStoppedOrFailedInstallSaysSoAndChangesNothingElse)
{
    AppStore& store = makeStore();
    store.localModels().install();
    settle();
    // The gate is still closed here, so the cancel reaches an install that is under way. Stopping
    // was the user's choice, so only the status line speaks and the banner stays empty.
    store.localModels().installTask.cancel();
    settle();
    EXPECT_FALSE(store.localModels().installing.get());
    EXPECT_EQ(store.localModels().installMessage.get(),
        u"Download stopped. Retry when you\u2019re ready; cached model files will be reused.");
    EXPECT_TRUE(store.sessionState().message->isEmpty());

    // A failure, unlike a stop, is told in both places with the same words. That this install
    // starts at all also shows that the cancelled one left nothing behind to block it.
    local.installError = u"Please free at least 2 GB before downloading the local models."_s;
    store.localModels().install();
    settle();
    local.installGate.send(true);
    settle();
    EXPECT_EQ(store.localModels().installMessage.get(), *local.installError) << "the status line says what happened";
    EXPECT_EQ(store.sessionState().message.get(), *local.installError);
    EXPECT_FALSE(store.localModels().modelsInstalled.get());
}

// The speech engine installed, the cleanup model refused: dictation works on this computer with the rules alone,
// the sentence says so, and the retry that brings the cleanup model turns natural cleanup back on.
TEST_F(ModelInstallTests, AnInstallThatBringsOnlySpeechDictatesWithCleanupOffUntilARetryCompletesIt)
{
    AppStore& store = makeStore();
    // Checked first because the test is about this switch going off and on again; had it started
    // off, the later EXPECT_FALSE would prove nothing.
    ASSERT_TRUE(store.cleanupEnabled.get());
    local.installError = u"The cleanup model could not be downloaded (HTTP 403)."_s;
    // Makes the install end with its error after the speech part is in place, which leaves
    // modelsInstalled true and cleanupInstalled false.
    local.speechBeforeError = true;
    store.localModels().install();
    settle();
    local.installGate.send(true);
    settle();
    EXPECT_EQ(store.sessionState().message.get(),
        u"The cleanup model could not be downloaded (HTTP 403). Speech recognition is installed: dictation works on "
        u"this computer, with natural cleanup off until the cleanup model is downloaded.");
    EXPECT_EQ(store.localModels().installMessage.get(), store.sessionState().message.get());
    EXPECT_TRUE(store.localModels().modelsInstalled.get());
    EXPECT_FALSE(store.localModels().cleanupInstalled.get());
    EXPECT_FALSE(store.cleanupEnabled.get());

    // Only the error is cleared. Nothing in the test touches cleanupEnabled, so the switch can
    // come back on only through the retry itself.
    local.installError.reset();
    store.localModels().install();
    settle();
    local.installGate.send(true);
    settle();
    EXPECT_TRUE(store.localModels().cleanupInstalled.get());
    EXPECT_TRUE(store.cleanupEnabled.get());
}

TEST_F(ModelInstallTests, AnImportedSpeechModelWithoutACleanupModelTurnsCleanupOff)
{
    AppStore& store = makeStore();
    std::vector<FileChoice> asked;
    // Left empty for the first import, which is what the chooser answers when the user picks
    // nothing; that import must end without reaching the manager.
    std::optional<QString> answer;
    store.chooseFile = [&](FileChoice choice) -> Task<std::optional<QString>> {
        asked.push_back(choice);
        // The inner lambda captures nothing and takes the answer as a parameter, which copies it
        // into the coroutine's own frame. The closure is a temporary that is gone after this
        // statement, so a captured answer could be read too late.
        return [](std::optional<QString> chosen) -> Task<std::optional<QString>> { co_return chosen; }(answer);
    };
    store.importSpeechModel();
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].folders);
    EXPECT_EQ(asked[0].title, u"Import a WhisperRunner model");
    // The folder that the import takes here, not a compiled model of another platform.
    EXPECT_EQ(asked[0].message,
        u"Choose a WhisperRunner model folder with its tokenizer files. The model will be copied into Zindle.");
    EXPECT_TRUE(local.imported.empty());

    answer = u"/models/whisper"_s;
    local.importError = u"The folder needs its five tokenizer files."_s;
    store.importSpeechModel();
    settle();
    EXPECT_EQ(store.sessionState().message.get(), *local.importError);
    // The banner carries the reason, while the status line says what it means for the model
    // already in use.
    EXPECT_EQ(store.localModels().installMessage.get(), u"Import failed. Your previous model is unchanged.");

    local.importError.reset();
    store.importSpeechModel();
    settle();
    // back() looks at the latest import, so the check holds whether or not the failed attempt was
    // recorded too.
    EXPECT_EQ(local.imported.back(), u"/models/whisper");
    EXPECT_FALSE(store.localModels().installing.get());
    EXPECT_FALSE(store.cleanupEnabled.get());
    // The switch must be off in the stored settings as well as in the running store.
    EXPECT_EQ(stored().boolean(QLatin1StringView("cleanup")), false);
    EXPECT_EQ(store.localModels().installMessage.get(), u"Your imported speech model is ready.");
    EXPECT_EQ(store.sessionState().message.get(),
        u"Speech model imported. Natural cleanup is off until you download the cleanup model.");
}

} // namespace
// What the manager did of its own accord, such as removing a damaged engine, is said in the banner and kept on the
// models' status line, and the installed flags follow it.
TEST_F(ModelInstallTests, TheManagersNoticeIsSaidAndTheFlagsFollowIt)
{
    local.installed = true;
    AppStore& store = makeStore();
    store.localModels().refresh();
    ASSERT_TRUE(store.localModels().modelsInstalled.get());
    // The store must have put its callback here by now, or the call below would have nothing to
    // reach.
    ASSERT_TRUE(local.notice);
    // The flag changes before the notice is sent, because the store reads it again while it
    // handles the notice: there is no settle() or refresh() before the checks.
    local.installed = false;
    local.notice(u"The speech engine on this computer was damaged."_s);
    EXPECT_EQ(store.sessionState().message.get(), u"The speech engine on this computer was damaged.");
    EXPECT_EQ(store.localModels().installMessage.get(), u"The speech engine on this computer was damaged.");
    EXPECT_FALSE(store.localModels().modelsInstalled.get());
}

} // namespace zindle::testing
