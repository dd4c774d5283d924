#pragma once
// spawn: starts a task that nobody awaits, on a later turn of the calling thread's loop, with a cancellation of its
// own. The returned handle can cancel it and can be awaited by any number of tasks of that thread; dropping the
// handle neither cancels nor destroys the task. A task that several callers share (one token refresh for everyone
// who needs a token) is a spawned one that each of them awaits.

#include "Support/Async/Wakeup.h"

#include <variant>
#include <vector>

namespace zindle {

template <class T = void>
class Spawned
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State
    {
        std::stop_source stop;
        Task<T> task;
        std::optional<Value> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::shared_ptr<detail::Wakeup>> waiters;
    };

public:
    Spawned() = default;

    struct Awaiter
    {
        std::shared_ptr<State> state;
        std::shared_ptr<detail::Wakeup> wakeup = std::make_shared<detail::Wakeup>();

        bool await_ready() const noexcept { return state->done; }
        template <class AwaitingPromise>
        void await_suspend(std::coroutine_handle<AwaitingPromise> awaiting)
        {
            wakeup->suspend(awaiting, [state = state, wakeup = wakeup] { std::erase(state->waiters, wakeup); });
            state->waiters.push_back(wakeup);
        }
        T await_resume() const
        {
            if (!state->done)
                wakeup->throwIfCancelled();
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    // An await that only the task's end may finish: the waiter's own cancellation does not cut it short.
    struct Joiner
    {
        std::shared_ptr<State> state;
        std::shared_ptr<detail::Wakeup> wakeup = std::make_shared<detail::Wakeup>();

        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            wakeup->suspendUntilWoken(awaiting);
            state->waiters.push_back(wakeup);
        }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    void cancel() const
    {
        if (state_)
            state_->stop.request_stop();
    }
    bool isDone() const { return state_ && state_->done; }
    explicit operator bool() const { return bool(state_); }

    // The value, or the error rethrown, of a task that is done.
    T result() const
    {
        if (state_->error)
            std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>)
            return *state_->value;
    }

    // Waits for the task's result, which every waiter receives. A waiter that is cancelled stops waiting; the task
    // itself goes on unless cancel() is called.
    Awaiter operator co_await() const { return Awaiter{state_}; }
    // Waits for the task's result even when the waiter is cancelled meanwhile: for a caller who joined shared work
    // and must see it end, as the one who started it does.
    Joiner untilDone() const { return Joiner{state_}; }

    static Spawned start(Task<T> task)
    {
        Spawned handle;
        handle.state_ = std::make_shared<State>();
        handle.state_->task = std::move(task);
        LoopContext::current()->post([state = handle.state_] {
            state->task.start(state->stop.get_token(), nullptr, [state]() -> std::coroutine_handle<> {
                finish(state);
                return std::noop_coroutine();
            });
        });
        return handle;
    }

private:
    static void finish(const std::shared_ptr<State>& state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                state->task.takeResult();
                state->value.emplace();
            } else {
                state->value.emplace(state->task.takeResult());
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        for (const auto& waiter : std::exchange(state->waiters, {}))
            waiter->claimAndWake();
        // The frame is still suspended at its end here; it is destroyed on the next turn.
        LoopContext::current()->post([finished = std::make_shared<Task<T>>(std::move(state->task))] {});
    }

    std::shared_ptr<State> state_;
};

template <class T>
Spawned<T> spawn(Task<T> task)
{
    return Spawned<T>::start(std::move(task));
}

} // namespace zindle
