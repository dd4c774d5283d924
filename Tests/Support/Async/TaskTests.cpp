/*
 * Runs coroutine tasks on the test thread's event loop and checks how they finish, fail, are
 * cancelled and wait for one another. Most tests follow the same steps: spawn a task, call
 * runPending so that it reaches its first wait, cause one event such as a clock step, a signal or
 * a cancellation, then use runUntil and read the result. A TestClock in scope makes sleeps follow
 * advance instead of real time, and its pendingTimers shows whether a cancelled sleep left a timer
 * behind. Other tests bring in real threads through Channel, SerialWorker and signals.
 */
#include "Support/Async/Channel.h"
#include "Support/Async/Group.h"
#include "Support/Async/OwnedTasks.h"
#include "Support/Async/SerialWorker.h"
#include "Support/Async/Signal.h"
#include "Support/Async/Spawn.h"

#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using namespace zindle;
using zindle::testing::runTask;
using zindle::testing::runUntil;
using zindle::testing::TestClock;

namespace {

// Finishes without ever suspending, which makes it the shortest possible await.
Task<int> answer()
{
    co_return 42;
}

Task<int> failing()
{
    throw Failure(QStringLiteral("It broke."));
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself, before there was a task to carry it.
    co_return 0;
}

Task<int> sleepThen(Clock::Duration delay, int value)
{
    co_await sleepFor(delay);
    co_return value;
}

// Q_OBJECT in a source file needs the generated TaskTests.moc, which is included further down.
class Emitter : public QObject
{
    Q_OBJECT
public:
    void emitValue(int value) { Q_EMIT valueChanged(value, QString::number(value)); }
Q_SIGNALS:
    void valueChanged(int value, QString text);
    void pinged();
};

} // namespace

TEST(Task, ReturnsValuesAndErrorsThroughNestedAwaits)
{
    EXPECT_EQ(runTask([]() -> Task<int> { co_return co_await answer() + 1; }()), 43);
    // Caught by hand, because the sentence has to be checked as well as the type.
    try {
        runTask(failing());
        FAIL() << "expected the failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), QStringLiteral("It broke."));
    }
}

TEST(Task, AMillionAwaitsThatFinishAtOnceDoNotGrowTheStack)
{
    auto count = []() -> Task<int> {
        int total = 0;
        // Each await adds 42 - 41 = 1. If each one resumed its caller through a nested call, a
        // million of them would overflow the stack.
        for (int i = 0; i < 1'000'000; ++i)
            total += co_await answer() - 41;
        co_return total;
    };
    EXPECT_EQ(runTask(count()), 1'000'000);
}

TEST(Task, SpawnStartsOnALaterTurnAndDroppingTheHandleKeepsItRunning)
{
    bool started = false;
    bool finished = false;
    {
        // The flags are passed as parameters, not captured. The closure dies at the end of this
        // statement while the coroutine runs on, and only parameters are copied into the
        // coroutine's frame. Other tests here do the same.
        auto handle = spawn([](bool* started, bool* finished) -> Task<void> {
            *started = true;
            co_await sleepFor(5ms);
            *finished = true;
        }(&started, &finished));
        EXPECT_FALSE(started);
    }
    // The handle is already gone. No TestClock is in scope, so five real milliseconds pass.
    EXPECT_TRUE(runUntil([&] { return finished; }));
}

TEST(Task, SleepFollowsTheTestClockAndCancellationEndsIt)
{
    TestClock clock;
    auto sleeper = spawn(sleepThen(30s, 7));
    // The task must reach its sleep before the clock moves, since the 30 seconds count from there.
    // 29 seconds then leave it asleep and one more wakes it.
    zindle::testing::runPending();
    clock.advance(29s);
    zindle::testing::runPending();
    EXPECT_FALSE(sleeper.isDone());
    clock.advance(1s);
    ASSERT_TRUE(runUntil([&] { return sleeper.isDone(); }));
    EXPECT_EQ(sleeper.result(), 7);

    auto cancelled = spawn(sleepThen(30s, 7));
    zindle::testing::runPending();
    cancelled.cancel();
    ASSERT_TRUE(runUntil([&] { return cancelled.isDone(); }));
    EXPECT_THROW(cancelled.result(), TaskCancelled);
    // Cancelling must also remove the timer, not merely ignore it when it fires.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Task, RaceReturnsTheWinnerAfterCancellingAndJoiningTheLoser)
{
    TestClock clock;
    bool loserUnwound = false;
    auto loser = [](bool* unwound) -> Task<int> {
        // Its destructor runs when the coroutine's locals are destroyed, so the flag shows that
        // the loser was unwound and not just abandoned.
        struct Mark
        {
            bool* flag;
            ~Mark() { *flag = true; }
        } mark{unwound};
        co_await sleepFor(10s);
        co_return 1;
    };
    auto race = spawn([](Task<int> slow, Task<int> fast) -> Task<std::variant<int, int>> {
        co_return co_await firstOf(std::move(slow), std::move(fast));
    }(loser(&loserUnwound), sleepThen(1s, 2)));
    zindle::testing::runPending();
    // One second ends the fast task. The slow one would need nine more, so it can only end by
    // being cancelled.
    clock.advance(1s);
    ASSERT_TRUE(runUntil([&] { return race.isDone(); }));
    const auto winner = race.result();
    // Both alternatives are int, so the index alone tells who won: 1 is the second argument.
    EXPECT_EQ(winner.index(), 1u);
    EXPECT_EQ(std::get<1>(winner), 2);
    // True as soon as the race is done, because firstOf waits for the loser to unwind before it
    // returns.
    EXPECT_TRUE(loserUnwound);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Task, TimeoutThrowsTheGivenErrorOrPassesTheValue)
{
    TestClock clock;
    auto late = spawn(withTimeout(2500ms, sleepThen(3s, 1), Failure(QStringLiteral("Too slow."))));
    // With the same limit of 2.5 seconds, the 2 second sleep gets through and the 3 second one
    // does not.
    auto early = spawn(withTimeout(2500ms, sleepThen(2s, 5), Failure(QStringLiteral("Too slow."))));
    zindle::testing::runPending();
    clock.advance(2s);
    ASSERT_TRUE(runUntil([&] { return early.isDone(); }));
    EXPECT_EQ(early.result(), 5);
    // The clock now stands at 2.5 seconds: the limit is reached half a second before the late
    // sleep would end.
    clock.advance(500ms);
    ASSERT_TRUE(runUntil([&] { return late.isDone(); }));
    try {
        late.result();
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.sentence(), QStringLiteral("Too slow."));
    }
}

TEST(Task, AllOfCollectsValuesOrCancelsTheRestOnTheFirstFailure)
{
    TestClock clock;
    auto both = spawn(allOf(sleepThen(1s, 1), sleepThen(2s, 2)));
    zindle::testing::runPending();
    clock.advance(2s);
    ASSERT_TRUE(runUntil([&] { return both.isDone(); }));
    // The values come in the order of the arguments.
    EXPECT_EQ(both.result(), std::tuple(1, 2));

    std::vector<Task<int>> tasks;
    // The clock is not moved again, so this sleep can end only because the failure beside it
    // cancels it.
    tasks.push_back(sleepThen(60s, 1));
    tasks.push_back(failing());
    auto failed = spawn(allOf(std::move(tasks)));
    ASSERT_TRUE(runUntil([&] { return failed.isDone(); }));
    EXPECT_THROW(failed.result(), Failure);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Task, CancellingTheOuterTaskCancelsEveryMemberOfItsGroup)
{
    TestClock clock;
    auto outer = spawn(firstOf(sleepThen(10s, 1), sleepThen(20s, 2)));
    zindle::testing::runPending();
    // Two timers show that both members are asleep before the cancellation, so the zero below
    // means that both were reached.
    EXPECT_EQ(clock.pendingTimers(), 2u);
    outer.cancel();
    ASSERT_TRUE(runUntil([&] { return outer.isDone(); }));
    EXPECT_THROW(outer.result(), TaskCancelled);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Task, ManyWaitersShareOneSpawnedTask)
{
    TestClock clock;
    int runs = 0;
    auto shared = spawn([](int* runs) -> Task<int> {
        ++*runs;
        co_await sleepFor(1s);
        co_return 9;
    }(&runs));
    // Takes a copy of the handle. Both copies refer to the same running task.
    auto waiter = [](Spawned<int> task) -> Task<int> { co_return co_await task; };
    auto first = spawn(waiter(shared));
    auto second = spawn(waiter(shared));
    zindle::testing::runPending();
    clock.advance(1s);
    ASSERT_TRUE(runUntil([&] { return first.isDone() && second.isDone(); }));
    EXPECT_EQ(first.result() + second.result(), 18);
    // The results add up to 18 from a single run: a second waiter joins the task and does not
    // start it again.
    EXPECT_EQ(runs, 1);
}

TEST(Task, AWaiterThatJoinedUntilDoneSeesTheSharedTaskEndEvenWhenCancelled)
{
    TestClock clock;
    auto shared = spawn(sleepThen(1s, 9));
    // A waiter on untilDone stays until the shared task ends, even when it is cancelled itself. A
    // plain await, as in the next lambda, gives up at once and leaves the shared task running.
    auto joiner = [](Spawned<int> task) -> Task<int> { co_return co_await task.untilDone(); };
    auto leaver = [](Spawned<int> task) -> Task<int> { co_return co_await task; };
    auto joined = spawn(joiner(shared));
    auto left = spawn(leaver(shared));
    zindle::testing::runPending();
    joined.cancel();
    left.cancel();
    ASSERT_TRUE(runUntil([&] { return left.isDone(); }));
    EXPECT_THROW(left.result(), TaskCancelled);
    // Gives the cancelled joiner another chance to end too early before the check that it has not.
    zindle::testing::runPending();
    EXPECT_FALSE(joined.isDone());
    clock.advance(1s);
    ASSERT_TRUE(runUntil([&] { return joined.isDone(); }));
    // The joiner returns the value and does not throw, although it was cancelled before the value
    // existed.
    EXPECT_EQ(joined.result(), 9);
}

TEST(Task, ASignalBurstWakesTheTaskOnceWithTheFirstArguments)
{
    Emitter emitter;
    auto wait = spawn([](Emitter* emitter) -> Task<std::tuple<int, QString>> {
        co_return co_await nextSignal(emitter, &Emitter::valueChanged);
    }(&emitter));
    // The task has to be listening before the signals are emitted, or it would miss them.
    zindle::testing::runPending();
    // All three signals come before the loop turns again. The task must keep the arguments of the
    // first and must not be woken a second time.
    for (int i = 1; i <= 3; ++i)
        emitter.emitValue(i);
    ASSERT_TRUE(runUntil([&] { return wait.isDone(); }));
    EXPECT_EQ(wait.result(), std::tuple(1, QStringLiteral("1")));
}

TEST(Task, ADeletedSenderOrACancellationEndsASignalWait)
{
    auto* emitter = new Emitter;
    auto orphaned =
        spawn([](Emitter* emitter) -> Task<void> { co_await nextSignal(emitter, &Emitter::pinged); }(emitter));
    zindle::testing::runPending();
    // Nobody can emit the signal any more, so the wait ends with an error instead of lasting for
    // ever.
    delete emitter;
    ASSERT_TRUE(runUntil([&] { return orphaned.isDone(); }));
    EXPECT_THROW(orphaned.result(), SenderDestroyed);

    Emitter kept;
    auto cancelled =
        spawn([](Emitter* emitter) -> Task<void> { co_await nextSignal(emitter, &Emitter::pinged); }(&kept));
    zindle::testing::runPending();
    cancelled.cancel();
    Q_EMIT kept.pinged(); // races the cancellation: only one of them may wake the task
    ASSERT_TRUE(runUntil([&] { return cancelled.isDone(); }));
    // The cancellation came before the signal, so it wins.
    EXPECT_THROW(cancelled.result(), TaskCancelled);
}

TEST(Task, SignalsFromAnotherThreadResumeTheTaskOnItsOwn)
{
    Emitter emitter;
    const QThread* mainThread = QThread::currentThread();
    auto wait = spawn([](Emitter* emitter, const QThread* home) -> Task<bool> {
        co_await nextSignal(emitter, &Emitter::pinged);
        co_return QThread::currentThread() == home;
    }(&emitter, mainThread));
    zindle::testing::runPending();
    std::thread other([&] { Q_EMIT emitter.pinged(); });
    // The signal has been emitted and its thread has ended before the loop runs, so the wake-up
    // has to be waiting in this thread's queue.
    other.join();
    ASSERT_TRUE(runUntil([&] { return wait.isDone(); }));
    EXPECT_TRUE(wait.result());
}

TEST(Task, AChannelKeepsValuesSentBeforeAnyReceiverAndEndsWhenClosed)
{
    Channel<int> channel;
    // Starts sending before any receiver exists, so early values must be stored until one asks.
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i)
            channel.send(i);
        channel.close();
    });
    auto sum = spawn([](Channel<int>* channel) -> Task<long> {
        long total = 0;
        // An empty result means closed and drained. Closing does not discard the values already
        // sent.
        while (auto value = co_await channel->receive())
            total += *value;
        co_return total;
    }(&channel));
    ASSERT_TRUE(runUntil([&] { return sum.isDone(); }));
    producer.join();
    // The sum of 0 to 999 is 499500. A lost or repeated value would change it.
    EXPECT_EQ(sum.result(), 999L * 1000 / 2);
}

TEST(Task, ASerialWorkerRunsJobsInOrderOffTheMainThreadAndWaitsForThemWhenCancelled)
{
    SerialWorker worker(QStringLiteral("test worker"));
    const QThread* mainThread = QThread::currentThread();
    auto job = spawn([](SerialWorker* worker, const QThread* home) -> Task<std::vector<int>> {
        std::vector<int> order;
        // The job's return value comes back through the await, and the task goes on afterwards on
        // its own thread.
        const bool elsewhere = co_await worker->run([home] { return QThread::currentThread() != home; });
        EXPECT_TRUE(elsewhere);
        // The jobs write to a local of the coroutine. That works because each one is awaited
        // before the next is posted and before the list is returned.
        for (int i = 0; i < 3; ++i)
            co_await worker->run([&order, i] { order.push_back(i); });
        co_return order;
    }(&worker, mainThread));
    ASSERT_TRUE(runUntil([&] { return job.isDone(); }));
    EXPECT_EQ(job.result(), (std::vector<int>{0, 1, 2}));

    std::atomic<bool> sawStop = false;
    auto cancelled = spawn([](SerialWorker* worker, std::atomic<bool>* sawStop) -> Task<void> {
        // A job that takes a stop token is told of the cancellation through it. This one ends in
        // no other way, so the test would hang if the request did not arrive.
        co_await worker->run([sawStop](std::stop_token token) {
            while (!token.stop_requested())
                std::this_thread::yield();
            *sawStop = true;
        });
    }(&worker, &sawStop));
    zindle::testing::runPending();
    cancelled.cancel();
    ASSERT_TRUE(runUntil([&] { return cancelled.isDone(); }));
    // Already set when the task is done: a cancelled run still waits for its job, which may be
    // using things the caller owns.
    EXPECT_TRUE(sawStop);
    EXPECT_THROW(cancelled.result(), TaskCancelled);
}

TEST(Task, TaskLocalValuesReachEverythingTheTaskAwaits)
{
    // Static, so the lambdas below can use it without capturing it.
    static const TaskLocal<QString> name(QStringLiteral("none"));
    auto inner = []() -> Task<QString> { co_return co_await name.get(); };
    auto outer = [](auto inner) -> Task<QStringList> {
        QStringList seen;
        seen << co_await inner();
        // The binding holds only for the task it is given. The read before it still sees the
        // default.
        seen << co_await name.bind(QStringLiteral("cleanup"), inner());
        // Two bindings are nested here, and the nearer one is seen: "inner", not "outer".
        seen << co_await name.bind(QStringLiteral("outer"),
            [](auto inner) -> Task<QString> { co_return co_await name.bind(QStringLiteral("inner"), inner()); }(inner));
        co_return seen;
    };
    EXPECT_EQ(runTask(outer(inner)),
        (QStringList{QStringLiteral("none"), QStringLiteral("cleanup"), QStringLiteral("inner")}));
}

TEST(Task, ASerialWorkerMayBeFreedByItsLastOwnerInsideOneOfItsJobs)
{
    auto worker = std::make_shared<SerialWorker>(QStringLiteral("self-freeing worker"));
    std::atomic<bool> ran = false;
    // The lambda is mutable so that it can reset its own copy of the owner.
    worker->post([owner = worker, &ran]() mutable {
        ran = true;
        owner.reset(); // the worker's destructor now runs on the worker's own thread
    });
    // Whichever of the two resets comes second destroys the worker. When that is the one in the
    // job, the destructor runs on the very thread it would otherwise wait for.
    worker.reset();
    EXPECT_TRUE(runUntil([&] { return ran.load(); }));
}

TEST(Task, ASleepOfNoTimeEndsOnTheNextTurnWithoutAdvancingTheTestClock)
{
    TestClock clock;
    // The clock is never advanced, so a zero sleep must not depend on a timer becoming due.
    auto napping = spawn(sleepThen(Clock::Duration::zero(), 3));
    ASSERT_TRUE(runUntil([&] { return napping.isDone(); }));
    EXPECT_EQ(napping.result(), 3);
}

// Its owner cancels a timer as it goes, often outside any event (a test's object going at the end of the test), where
// the timer's deferred delete waits for a loop that may never come.
TEST(Task, ASystemTimerCancelledOutsideAnyEventNeverFires)
{
    Clock& clock = Clock::current();
    bool cancelledFired = false;
    bool laterFired = false;
    clock.cancel(clock.schedule(1ms, [&] { cancelledFired = true; }));
    // Due well after the cancelled timer. Once it has fired, the loop has run past the time when
    // the other would have.
    clock.schedule(20ms, [&] { laterFired = true; });
    ASSERT_TRUE(runUntil([&] { return laterFired; }));
    EXPECT_FALSE(cancelledFired);
}

#include "TaskTests.moc"

TEST(Task, OwnedTasksPassResultsAndCancellationsAndEndBeforeTheirOwner)
{
    TestClock clock;
    // Held by pointer so that the test can choose the moment when the owner ends.
    auto owner = std::make_unique<OwnedTasks>();
    EXPECT_EQ(runTask(owner->run(answer())), 42);
    EXPECT_THROW(runTask(owner->run(failing())), Failure);

    auto caller = spawn(owner->run(sleepThen(30s, 7)));
    zindle::testing::runPending();
    caller.cancel();
    ASSERT_TRUE(runUntil([&] { return caller.isDone(); }));
    EXPECT_THROW(caller.result(), TaskCancelled);

    bool unwound = false;
    auto unwinding = [](bool& unwound) -> Task<int> {
        try {
            co_await sleepFor(30s);
        } catch (const TaskCancelled&) {
            unwound = true;
            // Thrown on so that the task still counts as cancelled. The return below would
            // otherwise make it a success.
            throw;
        }
        co_return 0;
    };
    auto pending = spawn(owner->run(unwinding(unwound)));
    zindle::testing::runPending();
    // The destructor cancels the task and waits for it to unwind. The flag is checked right after,
    // with no turn of the loop in between.
    owner.reset();
    EXPECT_TRUE(unwound);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // The caller was not cancelled itself but still hears of it, on a later turn and after the
    // owner is gone.
    ASSERT_TRUE(runUntil([&] { return pending.isDone(); }));
    EXPECT_THROW(pending.result(), TaskCancelled);
}
