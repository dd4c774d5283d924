/*
 * Runs a FileWriter against contents that a test can hold back, so that one write is known to be
 * under way while others are asked for. The contents are functions that run when a write starts;
 * the fixture's disk blocks in the first and records which of the later ones were made at all.
 * Each test then turns the run loop until the handles are done, and compares the file, that record
 * and the outcome each handle reports. A test that starts the held write has to open the disk
 * before anything can wait for that write to end.
 */
#include "Support/Files/FileWriter.h"

#include "Doubles/RunLoop.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

using namespace zindle;
using zindle::testing::runUntil;

namespace {

// A disk that holds the first write until the test lets it go.
class SlowDisk
{
public:
    // Contents that wait at the gate before they are given.
    std::function<QByteArray()> held(QByteArray data)
    {
        // The flag is raised before the wait, so a test that sees it knows the write has begun and
        // is not merely queued. If the disk is already open, the wait returns at once.
        return [this, data] {
            entered_ = true;
            opened_.wait();
            return data;
        };
    }
    // Contents that count how often they were made.
    std::function<QByteArray()> counted(QByteArray data)
    {
        // The record is made when the contents are asked for, so a write that was replaced before
        // it began leaves no entry.
        return [this, data] {
            made_.push_back(data);
            return data;
        };
    }

    bool entered() const { return entered_; }
    // May be called once for each disk: setting a promise a second time throws.
    void open() { gate_.set_value(); }
    // What the writer's thread made, once it is idle.
    const std::vector<QByteArray>& made() const { return made_; }

private:
    std::promise<void> gate_;
    // Has to stay below the gate: members are initialized in the order of their declaration, and
    // this one takes its future from the gate.
    std::shared_future<void> opened_ = gate_.get_future().share();
    // Atomic because the writer's thread sets it while the test's thread polls it.
    std::atomic<bool> entered_ = false;
    std::vector<QByteArray> made_;
};

class FileWriterTests : public ::testing::Test
{
protected:
    TemporaryFolder folder{QStringLiteral("writer-")};
    QString target = folder.filePath(QStringLiteral("library"));
    SlowDisk disk;
    // Declared after the disk, so it is destroyed first: contents handed to it hold a pointer to
    // the disk.
    FileWriter writer{QStringLiteral("test-writer")};

    // A first write that stays under way until the disk opens.
    Spawned<void> startSlowWrite()
    {
        Spawned<void> first = writer.write(target, disk.held("first"));
        // The run loop turns until the contents are entered. Without this, a write asked next
        // would fall into the same turn and take the place of the first one, as the fifth takes
        // that of the fourth below.
        EXPECT_TRUE(runUntil([&] { return disk.entered(); }));
        return first;
    }

    // Done means ended in either way: a failed write is done too, and its failure shows when
    // result is called.
    static bool ended(std::initializer_list<Spawned<void>> writes)
    {
        return std::ranges::all_of(writes, [](const Spawned<void>& write) { return write.isDone(); });
    }
};

TEST_F(FileWriterTests, WritesAskedTogetherOrBehindARunningOneLandOnceNewestLast)
{
    const Spawned<void> first = startSlowWrite();
    // The asking thread goes on while the disk holds the write.
    const Spawned<void> second = writer.write(target, disk.counted("second"));
    const Spawned<void> third = writer.write(target, disk.counted("third"));
    EXPECT_FALSE(first.isDone());
    // The contents come before the file is touched, so a held write leaves no trace at the target.
    EXPECT_FALSE(QFile::exists(target));
    disk.open();
    ASSERT_TRUE(runUntil([&] { return ended({first, second, third}); }));
    EXPECT_EQ(readWholeFile(target), "third");
    // "first" was written too, but held contents are not recorded, so only "third" is expected
    // here.
    EXPECT_EQ(disk.made(), std::vector<QByteArray>{"third"}) << "the waiting write was left out for the newer one";
    // The write that was left out ends with the outcome of the one that took its place.
    EXPECT_NO_THROW(second.result());

    // Writes asked in one turn while nothing runs are one write too.
    const Spawned<void> fourth = writer.write(target, disk.counted("fourth"));
    const Spawned<void> fifth = writer.write(target, disk.counted("fifth"));
    ASSERT_TRUE(runUntil([&] { return ended({fourth, fifth}); }));
    EXPECT_EQ(readWholeFile(target), "fifth");
    EXPECT_EQ(disk.made(), (std::vector<QByteArray>{"third", "fifth"}));
    EXPECT_TRUE(writer.finish());
}

TEST_F(FileWriterTests, AFailedWriteIsToldToEveryWriteItStoodFor)
{
    // Gives the failing writes something to spoil, so that the check for "old" below means
    // something.
    writeFileAtomically(target, "old");
    const Spawned<void> failing =
        writer.write(target, []() -> QByteArray { throw FileFailure(QStringLiteral("No space left.")); });
    const Spawned<void> joined =
        writer.write(target, []() -> QByteArray { throw FileFailure(QStringLiteral("No space left.")); });
    // Fails by itself, as its folder does not exist. It has another path, so it does not merge
    // with the two writes to the target.
    const Spawned<void> elsewhere = writer.write(folder.filePath(QStringLiteral("absent/file")), disk.counted("x"));
    ASSERT_TRUE(runUntil([&] { return ended({failing, joined, elsewhere}); }));
    for (const Spawned<void>& write : {failing, joined, elsewhere})
        EXPECT_THROW(write.result(), FileFailure);
    EXPECT_EQ(readWholeFile(target), "old");
    EXPECT_FALSE(writer.finish()) << "the last writes failed";

    // Failures are kept by file: a good write clears that of the target, while that of the absent
    // folder still makes finish return false.
    const Spawned<void> mended = writer.write(target, disk.counted("new"));
    ASSERT_TRUE(runUntil([&] { return mended.isDone(); }));
    EXPECT_NO_THROW(mended.result());
    EXPECT_FALSE(writer.finish()) << "the other file's last write still failed";
    // On the calling thread there is no handle, so the failure is thrown from the call itself.
    EXPECT_THROW(writer.writeNow(folder.filePath(QStringLiteral("absent/file")), disk.counted("y")), FileFailure);
}

TEST_F(FileWriterTests, FinishingWaitsForTheRunningWriteAndWritesWhatWaits)
{
    const Spawned<void> first = startSlowWrite();
    const Spawned<void> second = writer.write(target, disk.counted("second"));
    std::atomic<bool> finishing = false;
    // finish blocks this thread while the first write is held, so another thread has to open the
    // disk. It waits for the flag, which is set right before the call, to make it likely that
    // finish meets a write still running.
    std::thread opener([&] {
        while (!finishing)
            std::this_thread::yield();
        disk.open();
    });
    finishing = true;
    // Without the wait the second write would land first, and the first one over it.
    EXPECT_TRUE(writer.finish());
    opener.join();
    EXPECT_EQ(readWholeFile(target), "second");
    // The handles need turns of the run loop to become done, even though finish has returned. The
    // file is read again afterwards to catch a write that lands late.
    ASSERT_TRUE(runUntil([&] { return ended({first, second}); }));
    EXPECT_EQ(readWholeFile(target), "second");
    EXPECT_EQ(disk.made(), std::vector<QByteArray>{"second"});
}

TEST_F(FileWriterTests, AWriteOnTheCallingThreadComesAfterTheRunningOneInPlaceOfTheWaitingOne)
{
    const Spawned<void> first = startSlowWrite();
    const Spawned<void> second = writer.write(target, disk.counted("second"));
    // writeNow waits for the running write on this thread, so the disk is opened from another one.
    // The outcome has to be the same whether it opens before or during the call.
    std::thread opener([&] { disk.open(); });
    writer.writeNow(target, disk.counted("now"));
    opener.join();
    ASSERT_TRUE(runUntil([&] { return ended({first, second}); }));
    EXPECT_EQ(readWholeFile(target), "now");
    // "second" was still waiting when "now" came, so its contents were not made, and its handle
    // reports success through the write that replaced it.
    EXPECT_EQ(disk.made(), std::vector<QByteArray>{"now"});
    EXPECT_NO_THROW(second.result());
}

} // namespace
