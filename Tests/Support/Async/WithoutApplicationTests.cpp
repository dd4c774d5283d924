// A serial worker in a program that has no Qt application object, as a benchmark's may not, or no longer has one,
// as a program on its way out after main.

#include "Support/Async/SerialWorker.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace zindle {
namespace {

TEST(SerialWorkerWithoutApplication, RunsItsJobsInOrderOnItsOwnThreadAndEnds)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    std::vector<int> order;
    std::promise<std::thread::id> ranOn;
    {
        SerialWorker worker(QStringLiteral("no application"));
        worker.post([&] { order.push_back(1); });
        worker.post([&] {
            order.push_back(2);
            ranOn.set_value(std::this_thread::get_id());
        });
        worker.post([&] { order.push_back(3); });
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
}

// What the main thread's queue still holds at exit is freed after the application, and may hold the last owner of
// a worker whose event loop the application started.
TEST(SerialWorkerWithoutApplication, EndsWhenItsApplicationEndedFirst)
{
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    auto application = std::make_unique<QCoreApplication>(argc, argv);
    auto worker = std::make_unique<SerialWorker>(QStringLiteral("outlives the application"));
    std::promise<void> ran;
    worker->post([&] { ran.set_value(); });
    ran.get_future().wait();
    application.reset();
    worker.reset();
}

} // namespace
} // namespace zindle
