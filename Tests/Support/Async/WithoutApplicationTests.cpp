// A serial worker in a program that has no Qt application object, as a benchmark's may not.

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

} // namespace
} // namespace zindle
