/*
 * Checks how call groups deduplicate counters and how lifecycle observers are notified. A group
 * grants a counter's claim once, so the tests run small claiming tasks under different
 * withCallGroup nestings and read the answers as booleans. Group state is reached through
 * InferenceContext::callGroup, which travels with the running task, whereas named groups persist
 * between separate runs until their id is ended.
 */
#include "Inference/InferenceContext.h"
#include "Inference/LifecycleObserver.h"

#include "Doubles/RunLoop.h"

#include <gtest/gtest.h>

extern "C" void endGroupFromC(const char* id);

namespace kvt {
namespace {

using zindle::testing::runTask;

zindle::Task<std::shared_ptr<InferenceCallGroup>> boundGroup()
{
    co_return co_await InferenceContext::callGroup.get();
}

// Dereferences the bound group without a check, so it must run inside withCallGroup.
zindle::Task<bool> claimIn(std::uint64_t counter)
{
    co_return (co_await InferenceContext::callGroup.get())->claim(counter);
}

TEST(CallGroups, NestedBodiesShareTheOutermostGroup)
{
    // With no group bound, the context holds a null pointer.
    EXPECT_FALSE(runTask(boundGroup()));
    const auto nested = []() -> zindle::Task<std::vector<bool>> {
        const bool outer = co_await claimIn(1);
        const bool inner = co_await InferenceContext::withCallGroup(claimIn(1));
        const bool unnamed = co_await InferenceContext::withCallGroup(std::nullopt, claimIn(1));
        const bool named = co_await InferenceContext::withCallGroup(QStringLiteral("nested"), claimIn(1));
        co_return std::vector{outer, inner, unnamed, named, co_await claimIn(1)};
    };
    // The first claim of 1 wins; the inner and the nullopt groups reuse the outer one and lose.
    // "nested" is a separate group, so its claim succeeds, and the last claim is back in the outer
    // group and fails.
    EXPECT_EQ(runTask(InferenceContext::withCallGroup(nested())), (std::vector{true, false, false, true, false}));
}

TEST(CallGroups, NamedGroupsLastUntilEndedFromCOrCpp)
{
    const QString id = QStringLiteral("job-7");
    EXPECT_TRUE(runTask(InferenceContext::withCallGroup(id, claimIn(5))));
    EXPECT_FALSE(runTask(InferenceContext::withCallGroup(id, claimIn(5))));
    // Ending the group forgets its claims, so counter 5 can be claimed again under the same id.
    endGroupFromC("job-7");
    EXPECT_TRUE(runTask(InferenceContext::withCallGroup(id, claimIn(5))));
    InferenceContext::endCallGroup(id);
    // Ending an id that no group has is accepted, and it leaves "job-7" ended as before.
    InferenceContext::endCallGroup(QStringLiteral("never made"));
    EXPECT_TRUE(runTask(InferenceContext::withCallGroup(id, claimIn(5))));
}

TEST(LifecycleObserver, CallsItsClosureUntilReleased)
{
    int calls = 0;
    auto observer = std::make_unique<LifecycleObserver>([&] { ++calls; });
    ApplicationLifecycle::applicationBecameInactive();
    ApplicationLifecycle::applicationAboutToQuit();
    EXPECT_EQ(calls, 2);
    // Destroying the observer ends its subscription; the count stays at 2 through the next event.
    observer.reset();
    ApplicationLifecycle::applicationBecameInactive();
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace kvt
