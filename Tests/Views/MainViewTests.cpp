/*
 * Drives the main view and its window as a user and the store would: a test writes a store
 * property or clicks a widget, then reads the page, tabs, header, banner or sheet that should have
 * followed. Most state lives in the store and the fixture's doubles, so a view holds little of its
 * own and must react to changes made after it was built. The sign-in tests add a customer account
 * whose flags decide when the set-up sheet opens. Checks that depend on queued events wait with
 * runUntil or deliver the posted events first; the others expect the change at once.
 */
#include "ViewFixture.h"

#include "Account/CustomerAPI.h"
#include "Account/CustomerAccount.h"
#include "Account/ProductAnalytics.h"

#include "AppStore/LocalModelsState.h"
#include "AppStore/NoteProjects.h"
#include "AppStore/Transforms.h"
#include "Kit/BrandButton.h"
#include "Kit/BrandTheme.h"
#include "Kit/InterfaceEnvironment.h"
#include "Views/HistoryPage.h"
#include "Views/MainView.h"
#include "Views/MainWindow.h"
#include "Views/OnboardingView.h"
#include "Views/OverviewPage.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace zindle::testing {
namespace {

using Window = ViewFixture;

// Reads the accessible names, so the tests compare what a screen reader is told about each tab, in
// order.
QStringList tabTitles(const MainView& view)
{
    QStringList titles;
    for (BrandButton* tab : view.tabButtons())
        titles << tab->accessibleName();
    return titles;
}

TEST_F(Window, TheSidebarWritesItsGroupsFirstSectionAndTheTabsFollowTheGroup)
{
    MainView view(*store);
    view.show();
    // Projects already belongs to the group of entry 2, yet the click must still go to that
    // group's first section, Scratchpad, and not leave the section alone.
    store->section = QStringLiteral("Projects");
    click(view.sidebarEntry(2));
    EXPECT_EQ(store->section.get(), QStringLiteral("Scratchpad"));
    EXPECT_EQ(tabTitles(view),
        (QStringList{QStringLiteral("Scratchpad"), QStringLiteral("Projects"), QStringLiteral("Clipboard")}));

    store->section = QStringLiteral("Insights");
    click(view.sidebarEntry(0));
    EXPECT_EQ(store->section.get(), QStringLiteral("Overview"));

    // History is alone in its group, so there is nothing to switch between and no tab is shown.
    click(view.sidebarEntry(1));
    EXPECT_TRUE(tabTitles(view).isEmpty());
    EXPECT_NE(qobject_cast<HistoryPage*>(view.page()), nullptr);
    EXPECT_EQ(view.headerSection()->text(), QStringLiteral("HISTORY"));

    click(view.sidebarEntry(4));
    ASSERT_EQ(view.tabButtons().size(), 4u);
    click(view.tabButtons()[0]);
    EXPECT_EQ(store->section.get(), QStringLiteral("General"));
}

TEST_F(Window, InTheDarkEveryFieldsPlaceholderStandsOutFromItsBackground)
{
    // The environment is shared by the whole process, so the last line of the test sets it back;
    // otherwise later tests would run with the dark look.
    InterfaceEnvironment::current().set(true, false, false);
    MainView view(*store);
    view.show();
    for (const char16_t* section : {u"History", u"Dictionary", u"Styles", u"Models"}) {
        store->section = QString::fromUtf16(section);
        // Lets queued work from the section change run before the colours are read.
        QCoreApplication::processEvents();
        for (QLineEdit* field : view.page()->findChildren<QLineEdit*>()) {
            if (field->placeholderText().isEmpty())
                continue;
            const QColor placeholder = field->palette().color(QPalette::PlaceholderText);
            // Lightness runs from 0 to 255 in QColor, and the difference is taken without sign, so
            // the test asks for distance from the surface and not for a lighter or darker text.
            EXPECT_GT(std::abs(placeholder.lightness() - BrandTheme::surface.current().lightness()), 60)
                << field->placeholderText().toStdString() << " " << placeholder.name().toStdString();
        }
    }
    InterfaceEnvironment::current().set(false, false, false);
}

TEST(MainWindowSizes, TheWindowKeepsItsSizesWhereTheyFitAndTheScreensFreeAreaWhereTheyDoNot)
{
    struct Case
    {
        QSize available, minimum, initial;
    };
    // The free area gives up 16 pixels of width and 40 of height before the sizes are compared
    // with it. On 1366 x 740 that leaves 1350 x 700, so only the initial height shrinks, from 780
    // to 700. On 800 x 472 it leaves 784 x 432, which is below the usual minimum, so both sizes
    // become that.
    for (const Case& c : {Case{QSize(1600, 1000), QSize(980, 700), QSize(1100, 780)},
             Case{QSize(1366, 740), QSize(980, 700), QSize(1100, 700)},
             Case{QSize(800, 472), QSize(784, 432), QSize(784, 432)}}) {
        const MainWindow::Sizes sizes = MainWindow::sizesFor(c.available);
        EXPECT_EQ(sizes.minimum, c.minimum) << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(sizes.initial, c.initial) << c.available.width() << "x" << c.available.height();
    }
}

// The smallest window is the one on a 1600 × 1000 screen at scale 2, under a panel: every page fits beside the
// sidebar, since the column never scrolls sideways.
TEST_F(Window, EveryPageFitsTheSmallestWindow)
{
    const QSize smallest = MainWindow::sizesFor(QSize(800, 472)).minimum;
    MainView view(*store);
    view.setMinimumSize(smallest);
    view.resize(smallest);
    view.show();
    for (const QString& section : {QStringLiteral("Overview"), QStringLiteral("Insights"), QStringLiteral("History"),
             QStringLiteral("Scratchpad"), QStringLiteral("Projects"), QStringLiteral("Clipboard"),
             QStringLiteral("File dump"), QStringLiteral("Dictionary"), QStringLiteral("Styles"),
             QStringLiteral("Transforms"), QStringLiteral("General"), QStringLiteral("Processing"),
             QStringLiteral("Account"), QStringLiteral("Models"), QStringLiteral("A/B test")}) {
        store->section = section;
        QWidget* page = view.page();
        QScrollArea* scroll = nullptr;
        // The page sits somewhere inside the scrolled column, so the search climbs its parents
        // until it meets the scroll area; the loop ends with null if there is none.
        for (QWidget* above = page; above && !scroll; above = above->parentWidget())
            scroll = qobject_cast<QScrollArea*>(above);
        ASSERT_NE(scroll, nullptr);
        // The column loses the scroll bar's width to it wherever the page is taller than the window.
        const QMargins margins = scroll->widget()->layout()->contentsMargins();
        // The size hint is used because it gives the bar's width even while the bar is hidden, so
        // a short page is held to the same limit as a tall one.
        const int room =
            scroll->width() - scroll->verticalScrollBar()->sizeHint().width() - margins.left() - margins.right();
        EXPECT_LE(page->minimumSizeHint().width(), room) << section.toStdString();
    }
}

TEST(MainWindowPlace, TheWindowFirstStandsInTheMiddleOfTheFreeAreaAndNeverAboveOrLeftOfIt)
{
    // The spare room is halved on each side and added to the area's corner: x is (1600 - 1100) / 2
    // = 250 and y is 30 + (970 - 780) / 2 = 125.
    EXPECT_EQ(MainWindow::centredIn(QRect(0, 30, 1600, 970), QSize(1100, 780)), QPoint(250, 125));
    // The window is 100 pixels wider than the area, which would put x at -50, so it is held at the
    // left edge. The height still fits: 30 + (470 - 432) / 2 = 49.
    EXPECT_EQ(MainWindow::centredIn(QRect(0, 30, 800, 470), QSize(900, 432)), QPoint(0, 49));
}

// The sheet opens before the window manager places the window, and stays over its middle when it is placed.
TEST_F(Window, TheSetUpSheetFollowsTheWindowsMiddleAndToldTheDownloadsSize)
{
    // The sheet has a download to announce only while the local models are missing, and the
    // refresh makes the store see that before the window is built.
    local.installed = false;
    store->localModels().refresh();
    MainWindow window(*store);
    // Set before the sheet opens, so that its text can use the number. Gigabytes are decimal here:
    // 1,234,000,000 bytes read as 1.23 GB.
    window.view()->windowState().localPackBytesLeft = [] { return std::int64_t(1'234'000'000); };
    window.present();
    window.view()->windowState().showOnboarding();
    auto* sheet = qobject_cast<OnboardingView*>(window.view()->onboarding());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->downloadSizeLine()->text(), QStringLiteral("Quomi + cleanup · approximately 1.23 GB download"));

    window.move(window.pos() + QPoint(37, 21));
    // Two pixels of slack in all, across and down together, allow for centres that fall between
    // pixels when a width or height is even.
    const auto centred = [&] {
        const QPoint offset = sheet->frameGeometry().center() - window.mapToGlobal(window.rect().center());
        return offset.manhattanLength() <= 2;
    };
    EXPECT_TRUE(runUntil(centred));
    sheet->close();
}

// Quitting with the sheet open: the sheet tells the store that onboarding ended as the window goes, the store reads
// the permissions again, and the General page rebuilds its shortcut status in the window.
TEST_F(Window, AWindowThatGoesWithTheSheetOpenLetsItsPagesFollowTheStoreToTheEnd)
{
    // Held by pointer so that the test can destroy the window while the store and the fixture live
    // on.
    auto window = std::make_unique<MainWindow>(*store);
    store->section = QStringLiteral("General");
    window->present();
    window->view()->windowState().showOnboarding();
    ASSERT_NE(window->view()->onboarding(), nullptr);
    // Refusing starts only now, with the sheet already open, so the problem expected below can
    // come only from the store trying the keyboard again while the window is being destroyed.
    fake.keyboard->refuse = true;
    window.reset();
    EXPECT_EQ(store->hotkeyProblem.get(), QStringLiteral("No keyboard here."));
}

TEST_F(Window, AnUnknownSectionShowsTheOverviewUnderHome)
{
    MainView view(*store);
    // The header repeats the unknown name in capitals, while the page and the tabs fall back to
    // those of the first group.
    store->section = QStringLiteral("Nowhere");
    EXPECT_NE(qobject_cast<OverviewPage*>(view.page()), nullptr);
    EXPECT_EQ(view.headerSection()->text(), QStringLiteral("NOWHERE"));
    EXPECT_EQ(tabTitles(view), (QStringList{QStringLiteral("Overview"), QStringLiteral("Insights")}));
    QWidget* overview = view.page();
    store->section = QStringLiteral("Overview");
    EXPECT_EQ(view.page(), overview); // the same page stays; nothing is rebuilt
}

// Set-up is done and a route chosen: only being signed out of a cloud account the build has can ask for the sheet.
class SignInWindow : public ViewFixture
{
protected:
    // These settle the other reasons for the sheet, leaving the account's own flags to decide. The
    // members declared below are already built when this body runs.
    SignInWindow()
    {
        settings->setBoolean(OnboardingView::completedKey, true);
        store->mode = ProcessingMode::local;
        customer.backendAnswers = true;
    }

    static ServiceEndpoints endpoints(bool backend)
    {
        ServiceEndpoints made = ServiceEndpoints::defaults();
        // A build counts as having a cloud account once a backend is set. The loopback address
        // keeps a request on this machine.
        if (backend)
            made.backend = QUrl(QStringLiteral("http://127.0.0.1:9"));
        return made;
    }

    // The view as the program makes it: the account is handed over before the window first appears.
    std::unique_ptr<MainView> appear(CustomerAccount& account)
    {
        // The view keeps a bare pointer to the account, so the account must outlive the view that
        // is returned.
        auto view = std::make_unique<MainView>(*store, settings.get());
        view->windowState().account = &account;
        view->show();
        // The check made at appearance is posted, not run inside show(), so it is delivered here
        // before the caller looks for a sheet.
        QCoreApplication::sendPostedEvents();
        return view;
    }

    // The order matters: analytics refers to api and customer refers to both, so each must be
    // built before, and destroyed after, whatever uses it.
    CustomerAPI api{endpoints(true), *keychain};
    ProductAnalytics analytics{api, *settings, {}};
    CustomerAccount customer{api, analytics};
};

TEST_F(SignInWindow, ABuildWithoutACloudAccountNeverAsksToSignIn)
{
    CustomerAPI offline(endpoints(false), *keychain);
    CustomerAccount none(offline, analytics);
    // The view is a temporary that lives to the end of this statement, so the sheet may be
    // compared with null here but not kept.
    EXPECT_EQ(appear(none)->onboarding(), nullptr);
}

// Each test opens the sheet once at most: an unfinished sheet keeps its place, which opens it again by itself.
TEST_F(SignInWindow, SignedOutTheSheetOpensAtAppearance)
{
    EXPECT_NE(appear(customer)->onboarding(), nullptr);
}

// Signing in cannot work while the backend is away: the sheet would only stop dictating on this computer.
TEST_F(SignInWindow, ABackendThatIsAwayAsksNothingUntilItAnswers)
{
    // Undoes what the fixture set, before the view first appears.
    customer.backendAnswers = false;
    std::unique_ptr<MainView> view = appear(customer);
    EXPECT_EQ(view->onboarding(), nullptr);
    // Writing the same value again stands for another failed attempt, which must not open anything
    // either.
    customer.backendAnswers = false;
    EXPECT_EQ(view->onboarding(), nullptr);
    customer.backendAnswers = true;
    EXPECT_NE(view->onboarding(), nullptr);
}

TEST_F(SignInWindow, ARestoreThatEndsSignedOutOpensTheSheetAndOneThatEndsSignedInDoesNot)
{
    // Both flags are set before the view appears, so the first half runs entirely inside a restore
    // and ends signed in.
    customer.signedIn = true;
    customer.restoring = true;
    std::unique_ptr<MainView> view = appear(customer);
    customer.restoring = false;
    EXPECT_EQ(view->onboarding(), nullptr);

    // The restore has to begin before the signed-in flag drops. The other way round there would be
    // a moment signed out with no restore running, and the sheet would open there.
    customer.restoring = true;
    customer.signedIn = false;
    // Hiding and showing makes the view appear again, so the check at appearance also runs in the
    // middle of the restore and has to hold back.
    view->hide();
    view->show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->onboarding(), nullptr);
    customer.restoring = false;
    EXPECT_NE(view->onboarding(), nullptr);
}

TEST_F(SignInWindow, SigningOutOpensTheSheetAtOnceUnlessARestoreRuns)
{
    customer.signedIn = true;
    std::unique_ptr<MainView> view = appear(customer);
    EXPECT_EQ(view->onboarding(), nullptr);
    customer.restoring = true;
    customer.signedIn = false;
    EXPECT_EQ(view->onboarding(), nullptr);
    // Signed in again before the restore ends, since a restore that ends signed out opens the
    // sheet by itself and would hide what the last step tests.
    customer.signedIn = true;
    customer.restoring = false;
    customer.signedIn = false;
    EXPECT_NE(view->onboarding(), nullptr);
}

// The label must change with the store's mode on a view that is already built, in both directions
// of the choice.
TEST_F(Window, TheHeaderNamesWhereTheNextDictationRuns)
{
    MainView view(*store);
    store->mode = ProcessingMode::local;
    EXPECT_EQ(view.headerMode()->text(), QStringLiteral("On-device processing"));
    store->mode = ProcessingMode::api;
    EXPECT_EQ(view.headerMode()->text(), QStringLiteral("Cloud processing"));
}

TEST_F(Window, TheBannerShowsTheMessageAsTextAndItsButtonClearsIt)
{
    MainView view(*store);
    // A child of a hidden window never counts as visible, so without this the first check would
    // prove nothing and the second would fail.
    view.show();
    EXPECT_FALSE(view.banner()->isVisible());
    store->sessionState().message = QStringLiteral("<b>Saved</b> & done");
    ASSERT_TRUE(view.banner()->isVisible());
    auto* text = view.banner()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    // A label left to detect its format would draw the tags as bold text. One label with the exact
    // message and plain format is enough, since the banner may hold others.
    bool plain = false;
    for (QLabel* label : view.banner()->findChildren<QLabel*>())
        plain = plain || (label->text() == store->sessionState().message.get() && label->textFormat() == Qt::PlainText);
    EXPECT_TRUE(plain) << text;
    // The button is found by its accessible name. Its click empties the message in the store, and
    // the banner hides because of that.
    for (QPushButton* button : view.banner()->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QStringLiteral("Dismiss message"))
            click(button);
    }
    EXPECT_TRUE(store->sessionState().message->isEmpty());
    EXPECT_FALSE(view.banner()->isVisible());
}

// The view is neither shown nor moved to another section, so there is nothing to scroll to; a flag
// left up would make the next request look like no change.
TEST_F(Window, TheTransformReviewRequestIsClearedEvenWhenNothingScrolls)
{
    MainView view(*store);
    store->transforms().showTransformReview = true;
    ASSERT_TRUE(runUntil([&] { return !store->transforms().showTransformReview.get(); }));
}

TEST_F(Window, ReturnInTheNewProjectSheetStartsOneProject)
{
    MainView view(*store);
    view.show();
    store->noteProjects().showNewProject = true;
    auto* sheet = view.findChild<QDialog*>();
    ASSERT_NE(sheet, nullptr);
    auto* name = sheet->findChild<QLineEdit*>();
    BrandButton* start = nullptr;
    for (BrandButton* button : sheet->findChildren<BrandButton*>()) {
        if (button->text() == QStringLiteral("Start project"))
            start = button;
    }
    ASSERT_NE(start, nullptr);
    // Blanks alone do not make a name, so the button stays off.
    QTest::keyClicks(name, QStringLiteral("   "));
    EXPECT_FALSE(start->isEnabled());
    name->clear();
    // The ampersand must reach the store as typed, not as a shortcut mark.
    QTest::keyClicks(name, QStringLiteral("Launch & plan"));
    EXPECT_EQ(store->noteProjects().newProjectName.get(), QStringLiteral("Launch & plan"));
    EXPECT_TRUE(start->isEnabled());
    QSignalSpy started(start, &QPushButton::clicked);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(started.count(), 1); // the field does not submit on its own as well

    QTest::keyClick(sheet, Qt::Key_Escape);
    // The flag that opened the sheet has to be down after Escape, or setting it again would change
    // nothing.
    EXPECT_FALSE(store->noteProjects().showNewProject.get());
}

TEST_F(Window, TheStoresOpenPanelGivesTheChosenFileOrNothing)
{
    auto view = std::make_unique<MainView>(*store);
    view->show();
    ASSERT_TRUE(store->chooseFile);
    const QString wav = folder.filePath(QStringLiteral("take.wav"));
    // The temporary closes at once and leaves an empty file behind, which is enough for a panel
    // that accepts only existing files.
    QFile(wav).open(QIODevice::WriteOnly);

    // The outer optional tells whether the question has been answered, the inner one which file
    // was chosen; an answer of nothing is therefore different from no answer yet.
    std::optional<std::optional<QString>> answer;
    const auto ask = [&](FileChoice choice) {
        answer.reset();
        // The coroutine takes what it needs as parameters and captures nothing. Parameters live in
        // its frame, while captures would belong to the lambda, a temporary gone by the time it
        // resumes.
        return spawn(
            [](AppStore& store, FileChoice choice, std::optional<std::optional<QString>>& answer) -> Task<void> {
                answer = co_await store.chooseFile(std::move(choice));
            }(*store, std::move(choice), answer));
    };

    ask({.title = QStringLiteral("Choose a recording"), .audio = true});
    ASSERT_TRUE(runUntil([&] { return view->fileDialog() != nullptr; }));
    QFileDialog* panel = view->fileDialog();
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(panel->nameFilters().join(u' ').contains(QStringLiteral("*.wav")))
        << panel->nameFilters().join(u'|').toStdString();
    // The file's folder, then its name typed as a user types it: until the panel's file system model has listed
    // the folder, on a thread of its own, selectFile() alone chooses nothing. Ended as its Open button ends it,
    // without the panel's own check of the typed name, which waits on that model too.
    panel->selectFile(wav);
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(wav).fileName());
    ASSERT_EQ(panel->selectedFiles(), QStringList{wav});
    // QFileDialog makes done() protected, so the call goes through QDialog, where it is public;
    // being virtual, it still runs the panel's version.
    static_cast<QDialog*>(panel)->done(QDialog::Accepted);
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>(wav));
    EXPECT_EQ(view->fileDialog(), nullptr);

    ask({.title = QStringLiteral("Choose a model folder"), .folders = true});
    ASSERT_TRUE(runUntil([&] { return view->fileDialog() != nullptr; }));
    EXPECT_EQ(view->fileDialog()->fileMode(), QFileDialog::Directory);
    // Cancelling still answers: the outer optional is filled and the inner one is empty.
    view->fileDialog()->reject();
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);

    // A save panel proposes its name, and may name a file that does not exist yet.
    ask({.title = QStringLiteral("Export"), .saveAs = QStringLiteral("results.txt")});
    ASSERT_TRUE(runUntil([&] { return view->fileDialog() != nullptr; }));
    panel = view->fileDialog();
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("results.txt"));
    const QString export_ = folder.filePath(QStringLiteral("results.txt"));
    // The proposed name has no folder of its own, so it resolves against the folder set here.
    panel->setDirectory(folder.path());
    ASSERT_EQ(panel->selectedFiles(), QStringList{export_});
    static_cast<QDialog*>(panel)->done(QDialog::Accepted);
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>(export_));

    // A window that goes while its panel is open answers nothing, and leaves no hook behind.
    ask({.title = QStringLiteral("Choose")});
    ASSERT_TRUE(runUntil([&] { return view->fileDialog() != nullptr; }));
    // Destroying the view must resume the waiting coroutine, or it would hang forever, and must
    // clear the store's hook, which would otherwise call into a view that is gone.
    view.reset();
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_FALSE(store->chooseFile);
}

} // namespace
} // namespace zindle::testing
