#include "Support/Async/Cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zindle {

int usableCores()
{
    // A mask as wide as the kernel's largest, so that a machine with more than CPU_SETSIZE cores is counted too.
    constexpr int widest = 8192;
    cpu_set_t* mask = CPU_ALLOC(widest);
    const std::size_t size = CPU_ALLOC_SIZE(widest);
    int count = 0;
    if (mask && sched_getaffinity(0, size, mask) == 0)
        count = CPU_COUNT_S(size, mask);
    CPU_FREE(mask);
    if (count < 1)
        count = int(std::thread::hardware_concurrency());
    return std::max(count, 1);
}

} // namespace zindle
