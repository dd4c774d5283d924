/*
 * Checks that a Published value calls its observers on each assignment, even of an equal value,
 * and drops an observer once its context object is gone.
 */
#include "Core/Published.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zindle;

TEST(Published, EveryAssignmentReachesTheObserversButInitializingDoesNot)
{
    Published<int> volume(5);
    QObject view;
    std::vector<int> seen;
    volume.observe(&view, [&](const int& value) { seen.push_back(value); });

    // The 6 is stored without a call, so the record starts with the first 7; update then makes 8.
    volume.initialize(6);
    volume = 7;
    volume = 7;
    volume.update([](int& value) { value += 1; });
    EXPECT_EQ(seen, (std::vector{7, 7, 8}));
    EXPECT_EQ(volume.get(), 8);
}

TEST(Published, AnObserverEndsWithItsObject)
{
    Published<QString> name;
    auto view = std::make_unique<QObject>();
    int calls = 0;
    name.observe(view.get(), [&](const QString&) { ++calls; });
    name = QStringLiteral("a");
    view.reset();
    name = QStringLiteral("b");
    EXPECT_EQ(calls, 1);
}

TEST(Published, AnObserverThatAssignsAgainSeesEachValue)
{
    Published<int> level;
    QObject context;
    std::vector<int> seen;
    // The condition ends the chain: 3 is recorded and replaced by 1, and the call for 1 assigns
    // nothing.
    level.observe(&context, [&](const int& value) {
        seen.push_back(value);
        if (value > 1)
            level = 1; // a clamp that corrects what it was given
    });
    level = 3;
    EXPECT_EQ(seen, (std::vector{3, 1}));
    EXPECT_EQ(*level, 1);
}
