#pragma once
// The one way a suspended task is woken. Several events may compete to end a wait (the awaited thing, the task's
// cancellation, a deleted sender); the first to claim the wake-up decides the outcome, and the task resumes on a
// later turn of its own thread's loop, never inside the call that woke it. Claim and wake from any thread.

#include "Support/Async/Loop.h"
#include "Support/Async/Task.h"

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zindle::detail {

class Wakeup : public std::enable_shared_from_this<Wakeup>
{
public:
    // Call from await_suspend. `onCancel` runs on the task's thread, before the task resumes, when cancellation
    // claimed the wake-up; it undoes what the wait started (stops a timer, disconnects a signal).
    template <class AwaitingPromise>
    void suspend(std::coroutine_handle<AwaitingPromise> awaiting, std::function<void()> onCancel = {})
    {
        handle_ = awaiting;
        context_ = LoopContext::current();
        onCancel_ = std::move(onCancel);
        const std::stop_token& token = promiseOf(awaiting).stopToken;
        if (token.stop_possible())
            onStop_.emplace(token, StopHandler{this});
    }

    // True for exactly one caller: the event that ends the wait.
    bool claim() noexcept { return !claimed_.exchange(true, std::memory_order_acq_rel); }

    // Resumes the task on its thread, on a later turn. Only the caller whose claim succeeded may call this.
    void wake()
    {
        context_->post([self = shared_from_this()] {
            self->onStop_.reset();
            // Taken out first: the hook often holds this wake-up, which must not keep itself alive.
            if (auto onCancel = std::exchange(self->onCancel_, nullptr); onCancel && self->cancelled_)
                onCancel();
            self->handle_.resume();
        });
    }

    // For a wait that only its event may end, whatever happens to the task meanwhile.
    void suspendUntilWoken(std::coroutine_handle<> awaiting)
    {
        handle_ = awaiting;
        context_ = LoopContext::current();
    }

    bool claimAndWake()
    {
        if (!claim())
            return false;
        wake();
        return true;
    }

    bool cancelled() const noexcept { return cancelled_; }
    void throwIfCancelled() const
    {
        if (cancelled_)
            throw TaskCancelled();
    }

private:
    struct StopHandler
    {
        Wakeup* wakeup;
        void operator()() const noexcept
        {
            if (wakeup->claim()) {
                wakeup->cancelled_ = true;
                wakeup->wake();
            }
        }
    };

    std::coroutine_handle<> handle_;
    std::shared_ptr<LoopContext> context_;
    std::function<void()> onCancel_;
    std::optional<std::stop_callback<StopHandler>> onStop_;
    std::atomic<bool> claimed_ = false;
    bool cancelled_ = false;
};

} // namespace zindle::detail
