/*
 * Converts the current clock's time since its epoch to fractional seconds.
 */
#include "Feedback/MediaClock.h"

#include "Support/Async/Clock.h"

namespace zindle {

double mediaTime()
{
    return std::chrono::duration<double>(Clock::current().now().time_since_epoch()).count();
}

} // namespace zindle
