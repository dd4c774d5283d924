#include "HubFixture.h"

#include "Commands/Files/FileDesktop.h"
#include "Commands/Files/FileDumpStore.h"
#include "Hub/FileDumpPopover.h"
#include "Hub/HubWindow.h"
#include "Hub/NativeNotchStrip.h"
#include "Kit/InterfaceEnvironment.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace zindle::testing {
namespace {

// The desktop as the file dump sees it: what it opened and what lies on its clipboard.
class RecordingFileDesktop final : public FileDesktop
{
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    QList<QUrl> fileURLs() const override { return clipboard; }
    bool setFileURL(const QUrl& url) override
    {
        clipboard = {url};
        return true;
    }
    // Accepts the text but keeps no record of it, so a test can't check copied text here.
    bool setText(const QString&) override { return true; }

    std::vector<QUrl> opened;
    QList<QUrl> clipboard;
};

class FileDumpPopoverTest : public HubFixture
{
protected:
    void SetUp() override
    {
        InterfaceEnvironment::current().set(false, false, false);
        // makeHub makes a store only when there is none, so the hub test runs on this one.
        makeStore();
        dump = std::make_unique<FileDumpStore>(*settings, desktop, false);
    }

    // Creates an empty file in the test's folder; the QFile closes it on return.
    QUrl makeFile(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(path);
    }

    // Adds the files, each a minute after the one before it, the last one now.
    void addFiles(const QStringList& names)
    {
        for (const QString& name : names) {
            dump->add({makeFile(name)}, clock.currentDateTime());
            // The clock also moves on after the last file, so of five files the first is five
            // minutes old at the end and the last is one minute old.
            clock.advance(std::chrono::minutes(1));
        }
    }

    // The names in the rows that are in use, from the top down. isVisibleTo asks whether a row
    // would show if the popover did, so this also works before show().
    static QStringList rowNames(const FileDumpPopover& popover)
    {
        QStringList names;
        for (int i = 0; i < FileDumpPopover::rowCount; ++i) {
            if (popover.row(i).box->isVisibleTo(&popover))
                names << popover.row(i).name->text();
        }
        return names;
    }

    // Declared before dump, so that it is destroyed after the store that was given it.
    RecordingFileDesktop desktop;
    std::unique_ptr<FileDumpStore> dump;
    int openedAll = 0;
};

TEST_F(FileDumpPopoverTest, AnEmptyDumpInvitesTheUserToAddFiles)
{
    FileDumpPopover popover(*dump, [this] { ++openedAll; });
    EXPECT_EQ(popover.size(), QSize(248, 240));
    EXPECT_TRUE(popover.emptyText()->isVisibleTo(&popover));
    EXPECT_TRUE(rowNames(popover).isEmpty());
    EXPECT_EQ(popover.countLabel()->text(), QStringLiteral("0 files"));
    EXPECT_EQ(popover.statusLabel()->text(), QStringLiteral("Pin to keep \u00B7 Originals stay untouched"));
    EXPECT_EQ(popover.openAllButton()->toolTip(), QStringLiteral("Open file dump"));
    popover.openAllButton()->click();
    EXPECT_EQ(openedAll, 1);
    EXPECT_EQ(FileDumpPopover::countText(1), QStringLiteral("1 file"));
}

TEST_F(FileDumpPopoverTest, ListsThePinnedEntryAndTheTwoNewestWithTheirTimeLeft)
{
    // Made before the files are added, so the rows have to follow the store's changes.
    FileDumpPopover popover(*dump, {});
    addFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt"),
        QStringLiteral("e.txt")});
    // sortedFiles puts the newest first, so its back is a.txt. Pinning lifts it above the newer
    // entries, which leaves two rows for e.txt and d.txt; b.txt and c.txt appear only in the
    // count.
    dump->togglePin(dump->sortedFiles().back().id, clock.currentDateTime()); // a.txt, the oldest
    EXPECT_EQ(
        rowNames(popover), (QStringList{QStringLiteral("a.txt"), QStringLiteral("e.txt"), QStringLiteral("d.txt")}));
    EXPECT_FALSE(popover.emptyText()->isVisibleTo(&popover));
    EXPECT_EQ(popover.countLabel()->text(), QStringLiteral("5 files"));

    const FileDumpPopover::Row& pinned = popover.row(0);
    EXPECT_EQ(pinned.life->text(), QStringLiteral("Pinned"));
    EXPECT_EQ(pinned.pin->toolTip(), QStringLiteral("Unpin a.txt"));
    EXPECT_EQ(popover.row(1).pin->toolTip(), QStringLiteral("Pin e.txt"));
    EXPECT_EQ(popover.row(1).open->toolTip(), QStringLiteral("Open e.txt"));
    EXPECT_EQ(popover.row(2).copy->toolTip(), QStringLiteral("Copy d.txt"));
    // e.txt was added a minute ago, d.txt two.
    EXPECT_EQ(popover.row(1).life->text(), QStringLiteral("Expires in 1 hr, 59 min"));
    EXPECT_EQ(popover.row(2).life->text(), QStringLiteral("Expires in 1 hr, 58 min"));

    // An entry lives for 7200 seconds from the time it was added. After 3661 seconds 3539 are
    // left, which is 58 min, 59 sec; after 7300 the remainder would be -100 and is shown as 0.
    // Units that are zero are left out, as in "2 hr".
    DumpFile file{QUuid::createUuid(), QStringLiteral("x"), {}, {}, clock.currentDateTime(), false};
    for (const auto& [seconds, text] :
        {std::pair{0, "Expires in 2 hr"}, std::pair{3600 + 61, "Expires in 58 min, 59 sec"},
            std::pair{7200 - 30, "Expires in 30 sec"}, std::pair{7300, "Expires in 0 sec"}})
        EXPECT_EQ(FileDumpPopover::lifeText(file, clock.currentDateTime().addSecs(seconds)), QLatin1String(text));
}

TEST_F(FileDumpPopoverTest, ItsButtonsActOnTheirEntryAndShowTheStoresSentence)
{
    FileDumpPopover popover(*dump, {});
    addFiles({QStringLiteral("report.pdf")});
    const QUrl url = QUrl::fromLocalFile(dump->files->front().path);
    popover.row(0).open->click();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened.front(), url);
    popover.row(0).copy->click();
    EXPECT_EQ(desktop.clipboard, QList<QUrl>{url});
    EXPECT_EQ(popover.statusLabel()->text(), QStringLiteral("Copied report.pdf."));
    popover.row(0).pin->click();
    EXPECT_TRUE(dump->files->front().pinned);
    EXPECT_EQ(popover.row(0).pin->toolTip(), QStringLiteral("Unpin report.pdf"));

    desktop.clipboard = {makeFile(QStringLiteral("notes.md"))};
    popover.addButton()->click();
    EXPECT_EQ(popover.countLabel()->text(), QStringLiteral("2 files"));

    // A row whose entry went before it was redrawn does nothing.
    const QUuid gone = popover.row(1).id;
    dump->files.initialize({dump->files->front()});
    // Forgets the report.pdf opened above, so that only the next click can fill the list.
    desktop.opened.clear();
    // Row 1 must still carry the id of the removed entry; with an empty row the click would prove
    // nothing.
    ASSERT_FALSE(gone.isNull());
    popover.row(1).open->click();
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(FileDumpPopoverTest, ComingOnScreenSweepsExpiredEntriesAtOnce)
{
    FileDumpPopover popover(*dump, {});
    addFiles({QStringLiteral("old.txt")});
    // With the minute that addFiles adds, the entry is now 2 hr, 1 min old and past its life.
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(dump->files->size(), 1u); // no sweep timer runs here
    // No settle() follows, so the sweep has to happen within show() itself.
    popover.show();
    EXPECT_TRUE(dump->files->empty());
    EXPECT_TRUE(popover.emptyText()->isVisible());
}

TEST_F(FileDumpPopoverTest, TheHubHostsItUnderTheFileDumpButton)
{
    // Has to be set before makeHub, which hands the pointer to the hub as it is built.
    fileDump = dump.get();
    RecordingPanel& hub = makeHub();
    ASSERT_TRUE(hub.fileDumpView());
    hub.setExpanded(true);
    hub.strip().fileDumpButton()->click();
    settle();
    EXPECT_TRUE(hub.presentation().filesExpanded);
    EXPECT_TRUE(hub.clipboardPanel().isVisible());
    EXPECT_TRUE(hub.fileDumpView()->isVisible());
    EXPECT_EQ(hub.clipboardPanel().size(), QSize(248, 240));

    hub.fileDumpView()->openAllButton()->click();
    EXPECT_EQ(store->section.get(), QStringLiteral("File dump"));

    // makeHub destroys the old hub before it builds the next, so the reference above is dead from
    // here on. It also leaves no hub that was given dump, which is destroyed before the base
    // fixture's hubPanel.
    fileDump = nullptr;
    EXPECT_FALSE(makeHub().fileDumpView());
}

} // namespace
} // namespace zindle::testing
