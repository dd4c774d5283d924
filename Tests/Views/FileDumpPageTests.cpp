/*
 * Tests the file dump page with a fake desktop in place of the real clipboard and file opener. The
 * fixture hands its store to the page through the window state, and records the paths that the
 * page asks to reveal. Tests add real, empty files to the store while a page is shown or before,
 * then press the card's buttons and menu actions and compare the page, the store and the fake.
 */
#include "ViewFixture.h"

#include "Kit/Controls.h"

#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Kit/BrandButton.h"
#include "Kit/Controls.h"
#include "Views/ControlRows.h"
#include "Views/FileDumpPage.h"
#include "Views/Pages.h"
#include "Views/ViewText.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>
#include <QToolButton>

namespace zindle::testing {
namespace {

// Stands in for the desktop: what the page opens or copies is recorded, and what a test puts in
// copied is offered as the clipboard's files. Every request reports success.
class Files final : public FileDesktop
{
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> fileURLs() const override { return copied; }
    bool setFileURL(const QUrl& url) override
    {
        clipboard = url;
        return true;
    }
    bool setText(const QString&) override { return true; }
    QList<QUrl> opened;
    QList<QUrl> copied;
    QUrl clipboard;
};

class FileDump : public ViewFixture
{
protected:
    FileDump()
    {
        window.fileDump = &dump;
        setFileRevealer([this](const QString& path) { revealed.push_back(path); });
    }
    ~FileDump() override
    {
        // The revealer set in the constructor captures this fixture and would outlive it, so it is
        // replaced with one that captures nothing.
        setFileRevealer([](const QString&) {});
    }

    // Creates an empty file in the test's folder. A second call with the same name gives an equal
    // URL, so a test can call it again to compare.
    QUrl file(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile made(path);
        made.open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(path);
    }

    // The entry's menu action titled `title`.
    static QAction* menuAction(QWidget* card, const QString& title)
    {
        for (QAction* action : card->findChild<QToolButton*>()->menu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    Files files;
    // Holds on to the settings and to files, so it must be declared after files.
    FileDumpStore dump{*settings, files, false};
    WindowState window;
    std::vector<QString> revealed;
};

TEST_F(FileDump, ListsEveryEntryPinnedFirstAndActsOnEach)
{
    FileDumpPage empty(window);
    empty.show();
    EXPECT_TRUE(empty.emptyLine()->isVisible());
    EXPECT_EQ(empty.count()->text(), QStringLiteral("0 files"));
    EXPECT_FALSE(empty.statusLine()->isVisible());

    const QDateTime start = clock.currentDateTime();
    // Being 60 seconds older, old.txt sorts second until it is pinned, which makes it entry 1
    // below.
    dump.add({file(QStringLiteral("old.txt"))}, start.addSecs(-60));
    dump.add({file(QStringLiteral("new.txt"))}, start);
    EXPECT_EQ(empty.count()->text(), QStringLiteral("2 files"));
    EXPECT_FALSE(empty.emptyLine()->isVisible());
    ASSERT_EQ(empty.shownEntries().size(), 2u);
    const QUuid older = dump.sortedFiles()[1].id;
    EXPECT_EQ(empty.shownEntries()[1], older);

    QWidget* card = empty.card(older);
    menuAction(card, QStringLiteral("Pin"))->trigger();
    EXPECT_EQ(empty.shownEntries()[0], older);
    EXPECT_EQ(empty.card(older), card); // the same card, moved
    ASSERT_NE(menuAction(card, QStringLiteral("Unpin")), nullptr);

    // The buttons are told apart by position: the first opens the file, the second copies it to
    // the clipboard.
    click(card->findChildren<BrandButton*>()[0]);
    EXPECT_EQ(files.opened.size(), 1);
    click(card->findChildren<BrandButton*>()[1]);
    EXPECT_EQ(files.clipboard, file(QStringLiteral("old.txt")));
    menuAction(card, QStringLiteral("Show in your file manager"))->trigger();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], folder.filePath(QStringLiteral("old.txt"))); // the file itself, to be selected

    EXPECT_NE(qobject_cast<BrandMenu*>(card->findChild<QToolButton*>()->menu()), nullptr);

    menuAction(card, QStringLiteral("Remove from file dump"))->trigger();
    EXPECT_EQ(empty.shownEntries().size(), 1u);
    EXPECT_EQ(empty.count()->text(), QStringLiteral("1 file"));
    // Removing an entry only takes it off the list; the file stays on disk.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("old.txt"))));
}

TEST_F(FileDump, ComingOnScreenRemovesWhatExpiredAndAddingCopiedFilesTellsTheOutcome)
{
    // Added three hours in the past and before the page is shown, so that showing the page is what
    // has to drop it.
    dump.add({file(QStringLiteral("stale.txt"))}, clock.currentDateTime().addSecs(-3 * 3600));
    FileDumpPage page(window);
    page.show();
    EXPECT_TRUE(dump.files->empty());
    EXPECT_TRUE(page.shownEntries().empty());

    files.copied = {file(QStringLiteral("copied.txt"))};
    click(page.addButton());
    ASSERT_EQ(page.shownEntries().size(), 1u);
    EXPECT_TRUE(page.statusLine()->isVisible());
    EXPECT_EQ(page.statusLine()->text(), dump.status.get());
}

// A file's path is shown as it is: its tooltip takes no markup from it.
TEST_F(FileDump, APathWithMarkupIsShownAsItIs)
{
    FileDumpPage page(window);
    page.show();
    dump.add({file(QStringLiteral("<b>bold<i> & co.txt"))}, clock.currentDateTime());
    const QString path = folder.filePath(QStringLiteral("<b>bold<i> & co.txt"));
    QLabel* shown = nullptr;
    for (QLabel* label : page.card(dump.sortedFiles()[0].id)->findChildren<QLabel*>())
        if (label->accessibleName() == path)
            shown = label;
    ASSERT_NE(shown, nullptr);
    // Reads the tooltip as rich text. A raw path would lose its <b> and <i> here, so getting the
    // same path back proves that it was escaped.
    QTextDocument tip;
    tip.setHtml(shown->toolTip());
    EXPECT_EQ(tip.toPlainText(), path);
}

} // namespace
} // namespace zindle::testing
