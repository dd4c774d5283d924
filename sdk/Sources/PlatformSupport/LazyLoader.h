#pragma once
// LazyLoader: runs one expensive load (resolving, downloading, preparing a model) at most once at a time, on first
// demand, and shares its value and its progress with everyone who asks while it runs. A load that fails is
// forgotten, so the next request starts it again; a value, once loaded, is kept for the loader's life.
//
// The loader is confined to the thread that made it; the load runs as a task of its own on that thread, with the
// task-local values of the request that started it, and cancelling one caller neither cancels the load nor
// disturbs the others. The work's progress callback may be called from any thread: each report hops to the
// loader's thread, and watchers see a fraction only when it is larger than every one before it in this load.

#include "Support/Async/Spawn.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kvt {

template <class T>
class LazyLoader
{
public:
    using Progress = std::function<void(double)>;
    using Work = std::function<zindle::Task<T>(Progress)>;

    explicit LazyLoader(Work work) : state_(std::make_shared<State>(std::move(work))) {}

    // The loaded value; starts the load when none is running or finished.
    zindle::Task<T> value() const { return valueOf(state_); }

    // Loads the value while reporting progress to `progress`: the current fraction first, 1 at the end.
    zindle::Task<void> run(Progress progress) const { return runWith(state_, std::move(progress)); }

private:
    struct State
    {
        explicit State(Work work) : work(std::move(work)) {}

        Work work;
        zindle::Spawned<T> task;
        std::uint64_t generation = 0; // which load `task` is, so that a late waiter clears only its own
        std::map<std::uint64_t, Progress> observers;
        std::uint64_t nextObserver = 0;
        double fraction = 0;
        std::shared_ptr<zindle::LoopContext> home = zindle::LoopContext::current();

        void report(double value)
        {
            if (!(value > fraction))
                return;
            fraction = value;
            for (const auto& [id, observer] : observers)
                observer(value);
        }
    };

    static Progress reporterFor(const std::shared_ptr<State>& state)
    {
        return [weak = std::weak_ptr<State>(state), home = state->home](double value) {
            home->post([weak, value] {
                if (const auto state = weak.lock())
                    state->report(value);
            });
        };
    }

    static zindle::Task<std::pair<zindle::Spawned<T>, std::uint64_t>> startIfNeeded(std::shared_ptr<State> state)
    {
        if (!state->task) {
            state->fraction = 0;
            zindle::Task<T> load = state->work(reporterFor(state));
            load.presetLocals(co_await zindle::detail::LocalsAwaiter{});
            state->task = zindle::spawn(std::move(load));
            ++state->generation;
        }
        co_return std::pair{state->task, state->generation};
    }

    static zindle::Task<T> valueOf(std::shared_ptr<State> state)
    {
        auto [task, generation] = co_await startIfNeeded(state);
        try {
            co_return co_await task;
        } catch (const zindle::TaskCancelled&) {
            throw;
        } catch (...) {
            // Only the load that failed is forgotten: a newer one that another request started meanwhile stays.
            if (state->generation == generation)
                state->task = {};
            throw;
        }
    }

    static zindle::Task<void> runWith(std::shared_ptr<State> state, Progress progress)
    {
        const std::uint64_t id = ++state->nextObserver;
        state->observers.emplace(id, progress);
        progress(state->fraction);
        try {
            co_await valueOf(state);
        } catch (...) {
            state->observers.erase(id);
            throw;
        }
        progress(1.0);
        state->observers.erase(id);
    }

    std::shared_ptr<State> state_;
};

} // namespace kvt
