#include "Support/Async/Cores.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

using namespace zindle;

namespace {

// The cores the calling thread may run on, in order.
std::vector<int> allowedCores()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &mask))
                cores.push_back(core);
    return cores;
}

// usableCores() on a thread confined to the first `count` of the allowed cores.
int usableOnFirst(const std::vector<int>& allowed, std::size_t count)
{
    int seen = 0;
    std::thread([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(allowed[i], &mask);
        if (sched_setaffinity(0, sizeof mask, &mask) == 0)
            seen = usableCores();
    }).join();
    return seen;
}

} // namespace

TEST(Cores, TheAffinityCountsNotTheMachine)
{
    const std::vector<int> allowed = allowedCores();
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(usableCores(), int(allowed.size()));
    EXPECT_EQ(usableOnFirst(allowed, 1), 1);
    if (allowed.size() >= 2)
        EXPECT_EQ(usableOnFirst(allowed, 2), 2);
}
