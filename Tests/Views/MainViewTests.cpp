#include "ViewFixture.h"

#include "Kit/BrandButton.h"
#include "Views/HistoryPage.h"
#include "Views/MainView.h"
#include "Views/OverviewPage.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

namespace zindle::testing {
namespace {

using Window = ViewFixture;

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
    store->section = QStringLiteral("Projects");
    click(view.sidebarEntry(2));
    EXPECT_EQ(store->section.get(), QStringLiteral("Scratchpad"));
    EXPECT_EQ(tabTitles(view),
        (QStringList{QStringLiteral("Scratchpad"), QStringLiteral("Projects"), QStringLiteral("Clipboard")}));

    store->section = QStringLiteral("Insights");
    click(view.sidebarEntry(0));
    EXPECT_EQ(store->section.get(), QStringLiteral("Overview"));

    click(view.sidebarEntry(1));
    EXPECT_TRUE(tabTitles(view).isEmpty());
    EXPECT_NE(qobject_cast<HistoryPage*>(view.page()), nullptr);
    EXPECT_EQ(view.headerSection()->text(), QStringLiteral("HISTORY"));

    click(view.sidebarEntry(4));
    ASSERT_EQ(view.tabButtons().size(), 4u);
    click(view.tabButtons()[0]);
    EXPECT_EQ(store->section.get(), QStringLiteral("General"));
}

TEST_F(Window, AnUnknownSectionShowsTheOverviewUnderHome)
{
    MainView view(*store);
    store->section = QStringLiteral("Nowhere");
    EXPECT_NE(qobject_cast<OverviewPage*>(view.page()), nullptr);
    EXPECT_EQ(view.headerSection()->text(), QStringLiteral("NOWHERE"));
    EXPECT_EQ(tabTitles(view), (QStringList{QStringLiteral("Overview"), QStringLiteral("Insights")}));
    QWidget* overview = view.page();
    store->section = QStringLiteral("Overview");
    EXPECT_EQ(view.page(), overview); // the same page stays; nothing is rebuilt
}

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
    view.show();
    EXPECT_FALSE(view.banner()->isVisible());
    store->message = QStringLiteral("<b>Saved</b> & done");
    ASSERT_TRUE(view.banner()->isVisible());
    auto* text = view.banner()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
    bool plain = false;
    for (QLabel* label : view.banner()->findChildren<QLabel*>())
        plain = plain || (label->text() == store->message.get() && label->textFormat() == Qt::PlainText);
    EXPECT_TRUE(plain) << text;
    for (QPushButton* button : view.banner()->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QStringLiteral("Dismiss message"))
            click(button);
    }
    EXPECT_TRUE(store->message->isEmpty());
    EXPECT_FALSE(view.banner()->isVisible());
}

TEST_F(Window, TheTransformReviewRequestIsClearedEvenWhenNothingScrolls)
{
    MainView view(*store);
    store->showTransformReview = true;
    ASSERT_TRUE(runUntil([&] { return !store->showTransformReview.get(); }));
}

TEST_F(Window, ReturnInTheNewProjectSheetStartsOneProject)
{
    MainView view(*store);
    view.show();
    store->showNewProject = true;
    auto* sheet = view.findChild<QDialog*>();
    ASSERT_NE(sheet, nullptr);
    auto* name = sheet->findChild<QLineEdit*>();
    BrandButton* start = nullptr;
    for (BrandButton* button : sheet->findChildren<BrandButton*>()) {
        if (button->text() == QStringLiteral("Start project"))
            start = button;
    }
    ASSERT_NE(start, nullptr);
    QTest::keyClicks(name, QStringLiteral("   "));
    EXPECT_FALSE(start->isEnabled());
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Launch & plan"));
    EXPECT_EQ(store->newProjectName.get(), QStringLiteral("Launch & plan"));
    EXPECT_TRUE(start->isEnabled());
    QSignalSpy started(start, &QPushButton::clicked);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(started.count(), 1); // the field does not submit on its own as well

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(store->showNewProject.get());
}

} // namespace
} // namespace zindle::testing
