/*
 * Keeps a mutex-guarded table of closures keyed by token; each LifecycleObserver adds an entry
 * when built and erases it when destroyed. Both host events take the same path through notifyAll,
 * which copies the closures under the lock and runs them after releasing it.
 */
#include "Inference/LifecycleObserver.h"

#include <map>
#include <mutex>
#include <vector>

namespace kvt {
namespace {

struct Observers
{
    std::mutex mutex;
    std::map<std::uint64_t, std::function<void()>> closures;
    std::uint64_t next = 0;
};

Observers& observers()
{
    static auto* all = new Observers;
    return *all;
}

void notifyAll()
{
    std::vector<std::function<void()>> closures;
    {
        std::lock_guard lock(observers().mutex);
        for (const auto& [token, closure] : observers().closures)
            closures.push_back(closure);
    }
    // Called outside the lock, so that a closure may release its own observer.
    for (const auto& closure : closures)
        closure();
}

} // namespace

void ApplicationLifecycle::applicationBecameInactive()
{
    notifyAll();
}

void ApplicationLifecycle::applicationAboutToQuit()
{
    notifyAll();
}

LifecycleObserver::LifecycleObserver(std::function<void()> onBackground)
{
    std::lock_guard lock(observers().mutex);
    // Tokens rise from 1, so map order is registration order and closures run oldest first.
    token_ = ++observers().next;
    observers().closures.emplace(token_, std::move(onBackground));
}

LifecycleObserver::~LifecycleObserver()
{
    std::lock_guard lock(observers().mutex);
    observers().closures.erase(token_);
}

} // namespace kvt
