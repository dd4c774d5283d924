/*
 * Checks the projects page and the single project card, from creating a project through recording,
 * finishing and continuing it to renaming it. The fixture starts the store first, because projects
 * are saved with the notes. Tests then put notes into the library's history, tied to a project by
 * its id, and the cards follow the library. Some tests use the page to see how its cards are kept
 * and ordered; others build a `ProjectCard` alone. Finishing, continuing, pausing, deleting and
 * renaming are waited for with `runUntil`.
 */
#include "ViewFixture.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/ProviderKeys.h"
#include "Kit/BrandButton.h"
#include "Views/NoteCard.h"
#include "Views/ProjectCard.h"
#include "Views/ProjectsPage.h"
#include "Views/ViewText.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace zindle::testing {
namespace {

// Gives these tests a started store and helpers for making projects and notes and for finding menu
// entries.
class Projects : public ViewFixture
{
protected:
    Projects()
    {
        // Projects are written with the notes, which the start-up load opens.
        store->start();
        // A busy keyring disables creating projects, so the tests begin once the start-up request
        // is over. EXPECT is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(runUntil([&] { return !store->keys().credentialsBusy; }));
    }

    NoteProject startProject(const QString& name)
    {
        store->noteProjects().newProjectName = name;
        store->noteProjects().createProject();
        // New projects go to the front of the list, so the front is the one just made. The result
        // is a copy and does not follow later changes such as a rename.
        return store->library().projects->front();
    }

    Transcript noteIn(const NoteProject& project, const QString& text, int minute)
    {
        Transcript made = note(text);
        made.projectID = project.id;
        // Moves the note by whole minutes, so that notes made within the same moment still have a
        // definite order: 2 is later than 1.
        made.date = made.date.addSecs(60 * minute);
        return made;
    }

    static QAction* menuItem(ProjectCard& card, const QString& title)
    {
        // The entries depend on the project's state, so look one up after the state has changed.
        // The title must match exactly, and a missing entry gives null.
        for (QAction* action : card.moreButton()->menu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
};

TEST_F(Projects, TheEmptyStateShowsEveryLineOfItsDetail)
{
    ProjectsPage page(*store, store->library(), store->noteProjects(), store->keys(), store->localModels());
    page.resize(720, 600);
    page.show();
    // Lets the pending layout work run, since the sizes and positions below are not settled before
    // it.
    QCoreApplication::processEvents();
    const QString detail = QStringLiteral("Name a project, dictate your notes, then finish for an AI summary. Every "
                                          "original note stays yours.");
    QLabel* shown = nullptr;
    for (QLabel* label : page.emptyStateView()->findChildren<QLabel*>()) {
        if (label->text() == detail)
            shown = label;
    }
    ASSERT_NE(shown, nullptr);
    // The detail wraps at its 380 width; it is given the height of all its lines, and stays centred.
    EXPECT_LE(shown->width(), 380);
    // `heightForWidth()` gives the height the wrapped text needs at the label's real width; with
    // less, the last lines would be cut off.
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
    // More than one and a half line heights means the text really wrapped: with lines of 16 pixels
    // the label must be taller than 24. Without this a single line would pass the check above.
    EXPECT_GT(shown->height(), shown->fontMetrics().height() * 3 / 2);
    // The two pixels allow for centres being rounded to whole numbers.
    EXPECT_NEAR(shown->geometry().center().x(), page.emptyStateView()->rect().center().x(), 2);
}

TEST_F(Projects, TheFirstProjectReplacesTheEmptyStateAndRecordsIntoItNewestFirst)
{
    ProjectsPage page(*store, store->library(), store->noteProjects(), store->keys(), store->localModels());
    page.show();
    EXPECT_TRUE(page.emptyStateView()->isVisible());
    click(page.newProjectButton());
    // The click only asks for the new project's name; creating the project takes the flag back.
    EXPECT_TRUE(store->noteProjects().showNewProject);
    EXPECT_EQ(store->section.get(), QStringLiteral("Projects"));

    // The spaces around the name are there to be trimmed.
    startProject(QStringLiteral("  Garden plans  "));
    EXPECT_FALSE(store->noteProjects().showNewProject);
    EXPECT_FALSE(page.emptyStateView()->isVisible());
    ASSERT_EQ(page.cards().size(), 1u);
    ProjectCard* card = page.cards().front();
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("Garden plans"));
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("0 notes · Recording into this project"));
    EXPECT_FALSE(card->finishButton()->isEnabled()); // nothing to summarise yet
    EXPECT_FALSE(card->summaryBox()->isVisible());

    store->noteProjects().pauseProject();
    startProject(QStringLiteral("Second"));
    // The newest project comes first, so the card made earlier is now at the back.
    ASSERT_EQ(page.cards().size(), 2u);
    EXPECT_EQ(page.cards().front()->nameLabel()->text(), QStringLiteral("Second"));
    // The first card is the same widget, updated in place.
    EXPECT_EQ(page.cards().back(), card);
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("0 notes · Paused"));
}

TEST_F(Projects, NewProjectIsDisabledWhileADictationOrAKeyringRequestRuns)
{
    ProjectsPage page(*store, store->library(), store->noteProjects(), store->keys(), store->localModels());
    const NoteProject project = startProject(QStringLiteral("Busy"));
    // A project without notes cannot be finished, so without this note the button would be
    // disabled from the start and the check while recording would prove nothing.
    store->library().history = {noteIn(project, QStringLiteral("One note"), 0)};
    ProjectCard* card = page.cards().front();
    EXPECT_TRUE(card->finishButton()->isEnabled());
    store->sessionState().phase = SessionPhase::recording;
    EXPECT_FALSE(page.newProjectButton()->isEnabled());
    EXPECT_FALSE(card->finishButton()->isEnabled());
    store->sessionState().phase = SessionPhase::idle;
    store->keys().credentialsBusy = true;
    EXPECT_FALSE(page.newProjectButton()->isEnabled());
    store->keys().credentialsBusy = false;
    EXPECT_TRUE(page.newProjectButton()->isEnabled());
}

TEST_F(Projects, FinishingWritesTheSummaryAndContinuingDropsIt)
{
    // Marks the cleanup model as present directly in the store; the double then returns
    // `cleanedText` as the summary.
    store->localModels().cleanupInstalled = true;
    local.cleanedText = QStringLiteral("Plant tomatoes & basil.");
    ProjectsPage page(*store, store->library(), store->noteProjects(), store->keys(), store->localModels());
    const NoteProject project = startProject(QStringLiteral("Garden"));
    store->library().history = {
        noteIn(project, QStringLiteral("Later note"), 2), noteIn(project, QStringLiteral("First"), 1)};
    ProjectCard* card = page.cards().front();
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("2 notes · Recording into this project"));
    // Qt reads a single & in a button's text as the mark of a shortcut key, so it is doubled to
    // show one. The summary's label below holds its & as it is.
    EXPECT_EQ(card->finishButton()->text(), QStringLiteral("Finish && summarise"));

    click(card->finishButton());
    // The text changes within the click, before the event loop runs, so the button cannot be
    // pressed twice.
    EXPECT_EQ(card->finishButton()->text(), QStringLiteral("Summarising…"));
    EXPECT_FALSE(card->finishButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !store->noteProjects().summarizing; }));
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("2 notes · Finished"));
    ASSERT_TRUE(card->summaryBox()->isVisible() || !card->isVisible());
    // The page is not shown in this test, so `isVisible()` is false for its widgets; `isHidden()`
    // tells whether the card itself has hidden the box.
    EXPECT_FALSE(card->summaryBox()->isHidden());
    EXPECT_EQ(card->summaryText()->text(), QStringLiteral("Plant tomatoes & basil."));
    EXPECT_TRUE(card->finishButton()->isHidden());
    EXPECT_TRUE(card->hint()->isHidden());
    click(card->copySummaryButton());
    EXPECT_EQ(fake.clipboard->text(), QStringLiteral("Plant tomatoes & basil."));

    QAction* resume = menuItem(*card, QStringLiteral("Continue project"));
    ASSERT_NE(resume, nullptr);
    resume->trigger();
    ASSERT_TRUE(runUntil([&] { return store->library().activeProjectID->has_value(); }));
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("2 notes · Recording into this project"));
    // Continuing undoes finishing: the summary goes, and the finish button comes back so that a
    // new summary can be made with the notes that follow.
    EXPECT_TRUE(card->summaryBox()->isHidden());
    EXPECT_FALSE(card->finishButton()->isHidden());

    // Looked up anew, because the menu of a project being recorded into differs from that of a
    // finished one.
    QAction* pause = menuItem(*card, QStringLiteral("Pause project"));
    ASSERT_NE(pause, nullptr);
    pause->trigger();
    ASSERT_TRUE(runUntil([&] { return !store->library().activeProjectID->has_value(); }));
    EXPECT_EQ(card->statusLabel()->text(), QStringLiteral("2 notes · Paused"));
}

TEST_F(Projects, TheNotesListOldestFirstAndADeletedNoteLeavesTheList)
{
    const NoteProject project = startProject(QStringLiteral("Notes"));
    const Transcript later = noteIn(project, QStringLiteral("Later"), 2);
    const Transcript first = noteIn(project, QStringLiteral("First"), 1);
    // The history runs newest first and the card must turn it round. The third note belongs to no
    // project and must stay out of the list.
    store->library().history = {later, first, note(QStringLiteral("Elsewhere"))};
    ProjectCard card(project, *store, store->library(), store->noteProjects(), store->localModels());
    // The note cards exist only while the list is open, as the last check of this test shows
    // again.
    EXPECT_TRUE(card.noteCards().empty());
    click(card.notesButton());
    EXPECT_EQ(card.notesButton()->text(), QStringLiteral("Hide notes"));
    ASSERT_EQ(card.noteCards().size(), 2u);
    EXPECT_EQ(card.noteCards()[0]->note().id, first.id);
    EXPECT_EQ(card.noteCards()[1]->note().id, later.id);

    // `value(0)` gives null for an empty menu where `[0]` would be out of range, so the check
    // below can fail cleanly.
    QAction* remove = card.noteCards()[0]->moreButton()->menu()->actions().value(0);
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    // The card drops the note by following the library, without the list being closed and opened
    // again.
    ASSERT_TRUE(runUntil([&] { return card.noteCards().size() == 1; }));
    EXPECT_EQ(card.noteCards()[0]->note().id, later.id);
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("1 notes · Recording into this project"));
    click(card.notesButton());
    EXPECT_TRUE(card.noteCards().empty());
}

TEST_F(Projects, RenameSavesOnceThroughTheStoreAndCancelKeepsTheName)
{
    const NoteProject project = startProject(QStringLiteral("Old name"));
    ProjectCard card(project, *store, store->library(), store->noteProjects(), store->localModels());
    card.show();
    // The same action is triggered twice in this test, so it must outlive the update that follows
    // the first rename.
    QAction* rename = menuItem(card, QStringLiteral("Rename"));
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    ASSERT_NE(card.renameDialog(), nullptr);
    EXPECT_EQ(card.renameField()->text(), QStringLiteral("Old name"));
    card.renameField()->clear();
    // Tags and an & in the name must come back unchanged, both in the store and on the label: a
    // name is plain text and not markup.
    QTest::keyClicks(card.renameField(), QStringLiteral("Fresh <b>name</b> & more"));
    QTest::keyClick(card.renameField(), Qt::Key_Return);
    // The dialog is waited for because the card may let go of it only after the key has been
    // handled.
    ASSERT_TRUE(runUntil([&] { return card.renameDialog() == nullptr; }));
    EXPECT_EQ(store->library().projects->front().name, QStringLiteral("Fresh <b>name</b> & more"));
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("Fresh <b>name</b> & more"));

    rename->trigger();
    ASSERT_NE(card.renameDialog(), nullptr);
    // The field is edited before Escape, so a cancel that saved the text anyway would show in the
    // name.
    QTest::keyClicks(card.renameField(), QStringLiteral("ignored"));
    QTest::keyClick(card.renameField(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return card.renameDialog() == nullptr; }));
    EXPECT_EQ(store->library().projects->front().name, QStringLiteral("Fresh <b>name</b> & more"));
}

TEST_F(Projects, TheHintFollowsTheRouteOfTheNextDictation)
{
    const NoteProject project = startProject(QStringLiteral("Route"));
    ProjectCard card(project, *store, store->library(), store->noteProjects(), store->localModels());
    store->mode = ProcessingMode::local;
    EXPECT_EQ(card.hint()->text(), QStringLiteral("Summary stays on this computer"));
    store->mode = ProcessingMode::api;
    EXPECT_EQ(card.hint()->text(), QStringLiteral("Notes are processed securely in the cloud"));
    // Automatic routing summarises locally.
    store->automaticOfflineFallback = true;
    EXPECT_EQ(card.hint()->text(), QStringLiteral("Summary stays on this computer"));
}

} // namespace
} // namespace zindle::testing
