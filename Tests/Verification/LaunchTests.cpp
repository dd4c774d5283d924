// How a launch picks its developer mode from the arguments, what the workspace preview puts in the controller (its
// samples, none of which reaches the settings file even when the user edits the preferences in the preview), and the
// accessibility permission that the insertion check reports.

#include "AppStore/NotesLibrary.h"
#include "Verification/LaunchFlags.h"
#include "Verification/VerificationContext.h"
#include "Verification/WorkspacePreview.h"

#include "AppStore/StoreFixture.h"

#include <gtest/gtest.h>

using namespace zindle;
using namespace Qt::StringLiterals;

namespace {

// One row of the table below: the arguments a launch gets and what LaunchFlags::counted has to
// make of them. With an empty flag the operands are not compared.
struct LaunchCase
{
    QStringList arguments; // after the program's own path
    QString flag; // empty: the normal start
    // The paths in the order they follow the flag. They are taken by position, so one may itself
    // be spelled like a flag.
    QStringList operands;
};

class LaunchDecision : public ::testing::TestWithParam<LaunchCase>
{};

TEST_P(LaunchDecision, TheFirstFlagWithAllItsPathsCounts)
{
    const LaunchCase& expected = GetParam();
    // The program's own path goes in front, as in the argument list that a process is started
    // with.
    const std::optional<LaunchFlags::Flag> flag =
        LaunchFlags::counted(QStringList{u"/usr/bin/zindle"_s} + expected.arguments);
    // The message reads flag->name, which is evaluated only when the expectation fails, and then
    // the optional holds a flag.
    if (expected.flag.isEmpty()) {
        EXPECT_FALSE(flag) << flag->name.toStdString();
        return;
    }
    // Stops here on an empty optional, which the two lines after it would dereference.
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->name, expected.flag);
    EXPECT_EQ(flag->operands, expected.operands);
}

// `--research-local c.json` alone finds nothing, as that flag needs two paths. Followed by
// `--verify-notch n.json` it takes c.json and the text `--verify-notch` as its two, and n.json is
// left over. After `--verify-formatting f.json` it is again one path short, so the formatting flag
// counts.
INSTANTIATE_TEST_SUITE_P(Arguments, LaunchDecision,
    ::testing::Values(LaunchCase{{}, {}, {}},
        // A flag without all its paths is passed over.
        LaunchCase{{u"--verify-notch"_s}, {}, {}}, LaunchCase{{u"--verify-local"_s, u"a.wav"_s}, {}, {}},
        LaunchCase{{u"--research-local"_s, u"c.json"_s}, {}, {}}, LaunchCase{{u"--verify-insertion"_s}, {}, {}},
        LaunchCase{{u"--research-local"_s, u"c.json"_s, u"--verify-notch"_s, u"n.json"_s}, u"--research-local"_s,
            {u"c.json"_s, u"--verify-notch"_s}},
        LaunchCase{{u"--verify-formatting"_s, u"f.json"_s, u"--research-local"_s, u"c.json"_s},
            u"--verify-formatting"_s, {u"f.json"_s}},
        // The table's order decides, not the command line's.
        LaunchCase{{u"--verify-insertion"_s, u"i.json"_s, u"--verify-formatting"_s, u"f.json"_s},
            u"--verify-formatting"_s, {u"f.json"_s}},
        LaunchCase{
            {u"--verify-formatting"_s, u"f.json"_s, u"--preview-workspace"_s}, u"--verify-formatting"_s, {u"f.json"_s}},
        LaunchCase{{u"--verify-local"_s, u"a.wav"_s, u"r.json"_s}, u"--verify-local"_s, {u"a.wav"_s, u"r.json"_s}},
        // The preview hides the last three flags wherever it stands.
        LaunchCase{{u"--verify-insertion"_s, u"i.json"_s, u"--preview-workspace"_s}, u"--preview-workspace"_s, {}},
        LaunchCase{{u"--preview-clipboard"_s, u"--preview-shelf"_s}, {}, {}},
        // Whole arguments only, and the first occurrence.
        LaunchCase{{u"--verify-native-editor-once"_s, u"o.json"_s}, u"--verify-native-editor-once"_s, {u"o.json"_s}},
        LaunchCase{{u"--verify-native-editor"_s, u"e.json"_s}, u"--verify-native-editor"_s, {u"e.json"_s}},
        LaunchCase{{u"--verify-native-editor-once"_s}, {}, {}},
        LaunchCase{{u"--VERIFY-NOTCH"_s, u"n.json"_s, u"--verify-notch=n.json"_s}, {}, {}},
        LaunchCase{{u"--verify-notch"_s, u"first.json"_s, u"--verify-notch"_s, u"second.json"_s}, u"--verify-notch"_s,
            {u"first.json"_s}}));

class WorkspacePreviewFill : public zindle::testing::StoreFixture
{};

TEST_F(WorkspacePreviewFill, ShowsTheSamplesAndStoresNoneOfThemEvenAfterAnEdit)
{
    AppStore& store = makeStore();
    WorkspacePreview::fill(store);

    EXPECT_EQ(store.section.get(), u"Dictionary");
    EXPECT_EQ(
        store.sessionState().message.get(), u"Design preview · Synthetic notes · Your real history is untouched.");
    // The sizes are asserted before the lists are indexed, here and below, so a short list ends
    // the test instead of being read past its end.
    ASSERT_EQ(store.preferences->dictionary.size(), 2u);
    EXPECT_EQ(store.preferences->dictionary[0].heardAs, u"zin dull");
    EXPECT_TRUE(store.preferences->dictionary[0].starred);
    EXPECT_FALSE(store.preferences->dictionary[1].starred);
    ASSERT_EQ(store.library().history->size(), 3u);
    EXPECT_EQ(store.library().history->at(2).text, u"1. Open the app\n2. Choose a file\n3. Press save");
    // A day has 86,400,000 ms and the result is negative, so the third note is exactly two days
    // older than the first: the samples stand newest first.
    EXPECT_EQ(store.library().history->at(0).date.msecsTo(store.library().history->at(2).date), -2 * 86'400'000);
    EXPECT_EQ(store.sessionState().recentDictations.get(), store.library().history.get());
    ASSERT_EQ(store.library().clipboardItems->size(), 3u);
    // The second clipboard item is the second note under the same id, not a sample of its own.
    EXPECT_EQ(store.library().clipboardItems->at(1).id, store.library().history->at(1).id);
    EXPECT_EQ(store.library().clipboardItems->at(1).source, u"Dictation preview");
    EXPECT_EQ(store.library().scratchpad.get(), u"Shopping list\n• Milk\n• Bread\n• 2 bananas");
    EXPECT_FALSE(store.library().historyAvailable());

    // An edit after the fill changes the whole record, samples included, so a store that saved its
    // changes would write them all at this point.
    store.preferences.update([](Personalization& record) {
        record.dictionary.push_back(DictionaryEntry{QUuid::createUuid(), u"Quomi"_s, u"co me"_s, false});
    });
    // Shows that the edit did arrive in memory. Without this the next line could pass merely
    // because nothing had changed.
    EXPECT_EQ(store.preferences->dictionary.size(), 3u);
    EXPECT_FALSE(stored().contains(QLatin1StringView("personalization.v1")));
}

class CheckContext : public zindle::testing::StoreFixture
{};

TEST_F(CheckContext, ReportsTheAccessibilityPermissionAsTheControllerReadsIt)
{
    AppStore& store = makeStore();
    VerificationContext context(store, fake.desktop, QUrl());
    // Each pair is keysRefused, then busEnabled. Only the first, with the keys accepted and the
    // bus on, allows access; the other two each take away one of the conditions, so neither can be
    // dropped unnoticed.
    for (const auto& [keysRefused, busEnabled] : {std::pair{false, true}, {false, false}, {true, true}}) {
        fake.keyboard->refuse = keysRefused;
        fake.accessibilityBus->enabled = busEnabled;
        // The doubles have only had their fields changed, so the store is told to read them again
        // before its value is compared.
        store.refreshPermissions();
        EXPECT_EQ(context.accessibilityTrusted(), store.accessibilityAllowed.get()) << keysRefused << busEnabled;
        // Compared with the inputs as well, since the context and the store could agree with each
        // other and both be wrong.
        EXPECT_EQ(context.accessibilityTrusted(), !keysRefused && busEnabled);
    }
}

} // namespace
