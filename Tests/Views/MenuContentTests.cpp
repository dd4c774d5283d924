/*
 * Builds the tray menu on the fixture's store and checks that its items follow the state behind
 * them: the session's phase, the recent dictations, the active project, the account and the
 * updater. The menu takes its parts as separate references and two callbacks, the second of which
 * quits. Most tests build it first and change the state afterwards, so they also prove that an
 * existing menu updates itself. It is never opened; actions are triggered directly.
 */
#include "ViewFixture.h"

#include "Account/UpdateStatus.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "Core/NoteLibrary.h"
#include "Doubles/FakeDesktop.h"
#include "Views/CheckForUpdatesButton.h"
#include "Views/MenuContent.h"

#include <QMenu>
#include <QMessageBox>

namespace zindle::testing {
namespace {

using TrayMenu = ViewFixture;

TEST_F(TrayMenu, TheFirstButtonAndCancelFollowThePhase)
{
    int quits = 0;
    MenuContent menu(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels(), [] {},
        [&] { ++quits; });
    struct Case
    {
        SessionPhase phase;
        QString title;
        bool enabled;
        bool cancel;
    };
    // The title is Finish only while recording. Preparing and cleaning turn the button off but
    // offer Cancel, and recovery behaves like idle, so a new dictation can start from it.
    const Case cases[] = {
        {SessionPhase::idle, QStringLiteral("Start dictation"), true, false},
        {SessionPhase::preparing, QStringLiteral("Start dictation"), false, true},
        {SessionPhase::recording, QStringLiteral("Finish dictation"), true, true},
        {SessionPhase::cleaning, QStringLiteral("Start dictation"), false, true},
        {SessionPhase::recovery, QStringLiteral("Start dictation"), true, false},
    };
    for (const Case& c : cases) {
        store->sessionState().phase = c.phase;
        EXPECT_EQ(menu.startOrFinish()->text(), c.title);
        EXPECT_EQ(menu.startOrFinish()->isEnabled(), c.enabled);
        EXPECT_EQ(menu.cancel()->isVisible(), c.cancel);
    }
    // Recording alone would enable the button, as the table shows, so the summary in progress must
    // be what turns it off.
    store->sessionState().phase = SessionPhase::recording;
    store->noteProjects().summarizing = true;
    EXPECT_FALSE(menu.startOrFinish()->isEnabled());
    EXPECT_EQ(menu.status()->text(), store->sessionTitle());
    EXPECT_EQ(menu.quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.quitAction()->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(TrayMenu, RecentDictationsShowFiftyCharactersAndCopyTheWholeText)
{
    MenuContent menu(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels(), [] {},
        [] {});
    EXPECT_TRUE(menu.recent()->actions().isEmpty());
    // Fifty family emoji are fifty characters and 550 UTF-16 units; the cut never splits one.
    QString family;
    // Each family is four emoji of two units and three joiners, 11 units in all. The 51 make 561
    // units, and 561 / 51 * 50 = 550 is the cut expected below.
    for (int i = 0; i < 51; ++i)
        family += QStringLiteral("👨‍👩‍👧‍👦");
    const Transcript longNote = note(family);
    const Transcript ampersand = note(QStringLiteral("Tom & Jerry\tlater"));
    store->sessionState().recentDictations = {ampersand, longNote};
    ASSERT_EQ(menu.recent()->actions().size(), 2);
    // A single ampersand in an action's text marks a shortcut letter, so it is doubled to be
    // shown, and the tab becomes a space.
    EXPECT_EQ(menu.recent()->actions()[0]->text(), QStringLiteral("Tom && Jerry later"));
    EXPECT_EQ(menu.recent()->actions()[1]->text(), family.left(family.size() / 51 * 50));
    menu.recent()->actions()[1]->trigger();
    // The shortened title is for display only; the clipboard gets all 51.
    EXPECT_EQ(fake.clipboard->text(), family);
}

TEST_F(TrayMenu, TheProjectLineAndTheHintFollowTheStore)
{
    MenuContent menu(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels(), [] {},
        [] {});
    EXPECT_FALSE(menu.project()->isVisible());
    NoteProject project{QUuid::createUuid(), QStringLiteral("Launch"), QDateTime::currentDateTimeUtc(), {}, {}};
    store->library().projects = {project};
    // The line needs both the project in the list, which gives the name, and its id as the active
    // one.
    store->library().activeProjectID = project.id;
    EXPECT_TRUE(menu.project()->isVisible());
    EXPECT_EQ(menu.project()->text(), QStringLiteral("Project: Launch"));
    store->shortcut = DictationShortcut::controlOptionSpace;
    // The key called option in the code is written as Alt.
    EXPECT_EQ(menu.hint()->text(), QStringLiteral("Hold Ctrl + Alt + Space to dictate"));
}

TEST_F(TrayMenu, TheStatusLineFollowsSigningInAndOut)
{
    startStore();
    store->mode = ProcessingMode::api;
    MenuContent menu(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels(), [] {},
        [] {});
    // The signed-out wording is recorded and not spelled out, so the test checks that it goes away
    // and comes back.
    const QString signedOut = menu.status()->text();
    EXPECT_NE(signedOut, QStringLiteral("Ready when you are"));
    account.signedInNow = true;
    // The test emits the signal itself after changing the double, and the menu reads the account
    // again on it.
    Q_EMIT account.changed();
    EXPECT_EQ(menu.status()->text(), QStringLiteral("Ready when you are"));
    account.signedInNow = false;
    Q_EMIT account.changed();
    EXPECT_EQ(menu.status()->text(), signedOut);
}

TEST_F(TrayMenu, CheckingForUpdatesIsOfferedAndSaysWhyABuildWithoutThemCannot)
{
    UpdateStatus updates(nullptr, UpdateConfiguration::evaluate({}, {}));
    MenuContent menu(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels(), [] {},
        [] {}, &updates);
    const QList<QAction*> items = menu.menu()->actions();
    const qsizetype check = items.indexOf(menu.checkForUpdates());
    // Rules out both a missing item, whose index is -1, and a first place, which would make the
    // lookup before it invalid.
    ASSERT_GT(check, 0);
    EXPECT_EQ(items[check - 1]->text(), QStringLiteral("Open Zindle"));
    EXPECT_EQ(menu.checkForUpdates()->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_TRUE(menu.checkForUpdates()->isEnabled()) << "without an updater the check explains itself";
    menu.checkForUpdates()->trigger();
    // The answer arrives in a message box after the trigger returns, so the test waits for it.
    ASSERT_TRUE(runUntil([&] { return menu.checkForUpdates()->outcome() != nullptr; }));
    EXPECT_EQ(menu.checkForUpdates()->outcome()->text(), QStringLiteral("Updates aren't set up for this build yet"));
}

TEST_F(TrayMenu, AnUpdaterThatCannotCheckYetDisablesTheCheck)
{
    const UpdateAvailability available = UpdateConfiguration::evaluate(
        QStringLiteral("https://updates.example.org/feed.json"), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    // The later checks mean something only if this configuration is accepted; then the missing
    // start is all that can turn the item off.
    ASSERT_TRUE(available.available);
    SettingsFile settings(folder.filePath(QStringLiteral("updates.json")));
    Updater updater(available, QStringLiteral("0.1.0"), settings);
    // No check by itself: the feed's host is not there.
    updater.setAutomaticallyChecksForUpdates(false);
    UpdateStatus updates(&updater, available);
    MenuContent menu(
        *store, store->session(), store->library(), store->noteProjects(), store->keys(), store->localModels(), [] {},
        [] {}, &updates);
    EXPECT_FALSE(menu.checkForUpdates()->isEnabled()) << "an updater that has not started cannot check";
    updater.start();
    // The status is asked to read the updater again after the start, and the menu follows it.
    updates.refresh();
    EXPECT_TRUE(menu.checkForUpdates()->isEnabled());
}

} // namespace
} // namespace zindle::testing
