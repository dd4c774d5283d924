#pragma once
// The host application's lifecycle as the SDK sees it: the host reports when it becomes inactive and when it is
// about to quit, and each LifecycleObserver calls its closure for either, on the thread that reported it, until the
// observer is released. Any thread.

#include <cstdint>
#include <functional>

namespace kvt {

namespace ApplicationLifecycle {
// For the host: its window lost the focus, or it is about to quit.
void applicationBecameInactive();
void applicationAboutToQuit();
} // namespace ApplicationLifecycle

class LifecycleObserver
{
public:
    explicit LifecycleObserver(std::function<void()> onBackground);
    ~LifecycleObserver();
    LifecycleObserver(const LifecycleObserver&) = delete;
    LifecycleObserver& operator=(const LifecycleObserver&) = delete;

private:
    std::uint64_t token_;
};

} // namespace kvt
