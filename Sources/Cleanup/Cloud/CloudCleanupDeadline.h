#pragma once
// The interactive limit on every cloud cleanup the app waits for: the operation races a sleep of the current clock,
// the first to finish decides, and the loser is cancelled and has ended before run returns. Nothing is retried.
// Runs on the awaiting thread (the main thread).

#include "Core/ZindleError.h"
#include "Support/Async/Group.h"

#include <chrono>

namespace zindle::CloudCleanupDeadline {

inline constexpr Clock::Duration interactive = std::chrono::milliseconds(2500);

// The operation's value or error, or "Cloud cleanup exceeded the interactive deadline." once `timeout` passes. A
// caller cancelled meanwhile gets TaskCancelled, and a value that arrived is dropped.
template <class T>
Task<T> run(Clock::Duration timeout, Task<T> operation)
{
    co_return co_await withTimeout(
        timeout, std::move(operation), ZindleError(QStringLiteral("Cloud cleanup exceeded the interactive deadline.")));
}

} // namespace zindle::CloudCleanupDeadline
