// The comparison lab as the controller starts it: on its page the dictation shortcut records for the lab instead,
// and every start is refused while other work runs or a password field has the keyboard.

#include "DictationFixture.h"

#include "AppStore/ComparisonEntry.h"
#include "AppStore/DictationSession.h"
#include "AppStore/LocalModelsState.h"
#include "Comparison/ModelComparison.h"
#include "Speech/Local/LocalModels.h"
#include "Support/Files/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace zindle::testing {
namespace {

class ComparisonEntryTests : public DictationTests
{
protected:
    // Lays out an engine folder and a runner script that exits with 1, then sets the factory for
    // the lab. The factory captures `engine` by value because it runs after this constructor has
    // returned, and it writes the model path setting before it builds the comparison.
    ComparisonEntryTests()
    {
        const QString engine = folder.filePath(u"engine"_s);
        QDir().mkpath(engine);
        writeFileAtomically(engine + u"/meta.json"_s, "{}");
        writeFileAtomically(runner, "#!/bin/sh\nexit 1\n", FileMode::shared);
        QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        makeComparison = [this, engine] {
            settings->setString(QLatin1StringView("quomiComparisonModelPath"), engine);
            return std::make_unique<ModelComparison>(models,
                ComparisonServices{
                    *fake.microphone, *fake.sound, *settings, {}, runner, {folder.filePath(u"Models"_s)}, {}});
        };
    }

    // `models` belongs to this class and is destroyed before the store in the base class. The
    // lab's work is therefore cancelled, and its pending tasks are run, while both still exist.
    ~ComparisonEntryTests() override
    {
        if (store && store->comparisonEntry().comparison())
            store->comparisonEntry().comparison()->cancel();
        runPending();
    }

    // The base class is built first, so `folder` is ready for these initialisers, and both members
    // are ready when the constructor body writes the script.
    QString runner = folder.filePath(u"runner"_s);
    LocalModels models{LocalModelsSetup{folder.filePath(u"Models"_s)}};
};

TEST_F(ComparisonEntryTests, OnTheLabsPageTheShortcutRecordsForTheLab)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    // The app in front is this very process, as it is when the user has the lab's page open.
    const RunningApp self{QCoreApplication::applicationPid(), u"Zindle"_s, u"zindle.desktop"_s, 9};
    fake.apps->front = self;
    store.section = u"A/B test"_s;
    store.session().beginFromHotkey(false);
    ASSERT_TRUE(settle([&] { return store.comparisonEntry().comparison()->recording.get(); }))
        << store.comparisonEntry().comparison()->status->toStdString();
    // The lab's recording is no dictation session: the phase stays idle and there is no session
    // id.
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
    EXPECT_FALSE(store.session().currentID());

    // While the lab records, the shortcut starts no dictation.
    store.section = u"Overview"_s;
    store.session().beginFromHotkey(false);
    EXPECT_EQ(store.sessionState().phase.get(), SessionPhase::idle);
}

TEST_F(ComparisonEntryTests, AComparisonWaitsForOtherWorkAndNeverStartsOverAPasswordField)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.localModels().installing = true;
    store.comparisonEntry().startComparison(std::nullopt);
    // This condition never holds, so settle() uses all its 5000 turns of 10 ms. The start gets 50
    // seconds on the test clock to go wrong before the check.
    settle([] { return false; });
    EXPECT_FALSE(store.comparisonEntry().comparison()->recording.get());

    store.localModels().installing = false;
    store.session().begin({});
    ASSERT_TRUE(settle([&] { return store.sessionState().phase.get() == SessionPhase::recording; }));
    store.comparisonEntry().startComparison(std::nullopt);
    // The result is ignored on purpose: the wait ends early only if the lab does record, which the
    // next line then reports.
    settle([&] { return store.comparisonEntry().comparison()->recording.get(); });
    EXPECT_FALSE(store.comparisonEntry().comparison()->recording.get());
    store.session().cancel();

    // The password field has the keyboard: nothing records.
    field->kind = AccessibleRole::passwordText;
    store.comparisonEntry().startComparison(std::nullopt);
    settle([&] { return store.comparisonEntry().comparison()->recording.get(); });
    EXPECT_FALSE(store.comparisonEntry().comparison()->recording.get());

    field->kind = AccessibleRole::textArea;
    // The same call now succeeds, which shows that the refusals above came from their own causes
    // and not from a lab that could not start at all.
    store.comparisonEntry().startComparison(std::nullopt);
    EXPECT_TRUE(settle([&] { return store.comparisonEntry().comparison()->recording.get(); }));
}

TEST_F(ComparisonEntryTests, FinishingOrCancellingTheStoreEndsTheLabsRecording)
{
    AppStore& store = makeStore();
    store.localModels().modelsInstalled = true;
    store.comparisonEntry().startComparison(std::nullopt);
    ASSERT_TRUE(settle([&] { return store.comparisonEntry().comparison()->recording.get(); }));
    store.session().finish();
    EXPECT_FALSE(store.comparisonEntry().comparison()->recording.get())
        << "the stop of a dictation stops the lab's recording";

    // finish() ended the recording, but the lab may still be busy with what it recorded. It has to
    // be idle before a second start can be tested.
    store.comparisonEntry().comparison()->cancel();
    ASSERT_TRUE(settle([&] { return !store.comparisonEntry().comparison()->busy(); }));
    store.comparisonEntry().startComparison(std::nullopt);
    ASSERT_TRUE(settle([&] { return store.comparisonEntry().comparison()->recording.get(); }));
    store.session().cancel();
    // Checked without another turn of the loop: cancel() leaves the lab idle by the time it
    // returns.
    EXPECT_FALSE(store.comparisonEntry().comparison()->busy());
}

} // namespace
} // namespace zindle::testing
