#pragma once
// Task<T>: the one coroutine type of both programs. A task is lazy: it starts when it is awaited, and then runs on the
// awaiting thread, which must have a Qt event loop (in practice the main thread, or a SerialWorker's). Awaiting a task
// hands it the awaiter's cancellation token and task-local values. Errors travel as exceptions; a cancelled task
// throws TaskCancelled from the await at which it noticed. Coroutines take their arguments by value: a reference
// parameter would outlive its argument as soon as the caller's full expression ends.
//
//     Task<QString> cleanWithinDeadline(CloudProvider provider, CleanupRequest request)
//     {
//         co_return co_await withTimeout(cloudCleanupLimit, provider.clean(std::move(request)),
//                                        ZindleError("Cloud cleanup exceeded the interactive deadline."));
//     }

#include "Support/Async/Failure.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace zindle {

template <class T = void>
class Task;

// Values that a task and everything it awaits can read, bound by TaskLocal::bind.
using TaskLocalValues = std::map<const void*, std::shared_ptr<const void>>;

namespace detail {

struct PromiseBase
{
    std::coroutine_handle<> continuation;
    // Called at the end when nobody awaits the task (groups and spawned tasks); returns what to resume next.
    std::function<std::coroutine_handle<>()> onFinished;
    std::stop_token stopToken;
    std::shared_ptr<const TaskLocalValues> locals;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            PromiseBase& promise = self.promise();
            if (promise.continuation)
                return promise.continuation;
            if (promise.onFinished)
                return promise.onFinished();
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    void inheritFrom(const PromiseBase& parent)
    {
        stopToken = parent.stopToken;
        if (!locals)
            locals = parent.locals;
    }
};

template <class T>
struct Promise : PromiseBase
{
    std::optional<T> value;

    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& result)
    {
        value.emplace(std::forward<U>(result));
    }
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase
{
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take()
    {
        if (error)
            std::rethrow_exception(error);
    }
};

// What an awaiter needs of the task that awaits it.
template <class AwaitingPromise>
PromiseBase& promiseOf(std::coroutine_handle<AwaitingPromise> awaiting)
{
    static_assert(std::is_base_of_v<PromiseBase, AwaitingPromise>, "only a Task may await this");
    return awaiting.promise();
}

} // namespace detail

template <class T>
class [[nodiscard]] Task
{
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { destroy(); }

    bool valid() const { return bool(handle_); }

    struct Awaiter
    {
        Handle child;
        bool await_ready() const noexcept { return false; }
        template <class AwaitingPromise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<AwaitingPromise> awaiting) noexcept
        {
            child.promise().inheritFrom(detail::promiseOf(awaiting));
            child.promise().continuation = awaiting;
            return child;
        }
        T await_resume() { return child.promise().take(); }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    // For groups and spawn: runs the task until its first suspension, with the given token and values, and calls
    // `onFinished` (on the thread that resumed it last) when it ends. The result is then read with takeResult.
    void start(std::stop_token token, std::shared_ptr<const TaskLocalValues> locals,
        std::function<std::coroutine_handle<>()> onFinished)
    {
        promise_type& promise = handle_.promise();
        promise.stopToken = std::move(token);
        if (!promise.locals)
            promise.locals = std::move(locals);
        promise.onFinished = std::move(onFinished);
        handle_.resume();
    }
    T takeResult() { return handle_.promise().take(); }

    // Values that this task keeps instead of inheriting its awaiter's; see TaskLocal::bind.
    void presetLocals(std::shared_ptr<const TaskLocalValues> locals) { handle_.promise().locals = std::move(locals); }

private:
    void destroy()
    {
        if (handle_)
            handle_.destroy();
    }

    Handle handle_;
};

template <class T>
Task<T> detail::Promise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> detail::Promise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

namespace detail {

struct StopTokenAwaiter
{
    std::stop_token token;
    bool await_ready() const noexcept { return false; }
    template <class AwaitingPromise>
    bool await_suspend(std::coroutine_handle<AwaitingPromise> awaiting) noexcept
    {
        token = promiseOf(awaiting).stopToken;
        return false;
    }
    std::stop_token await_resume() noexcept { return std::move(token); }
};

struct CancellationCheck
{
    bool stopped = false;
    bool await_ready() const noexcept { return false; }
    template <class AwaitingPromise>
    bool await_suspend(std::coroutine_handle<AwaitingPromise> awaiting) noexcept
    {
        stopped = promiseOf(awaiting).stopToken.stop_requested();
        return false;
    }
    void await_resume() const
    {
        if (stopped)
            throw TaskCancelled();
    }
};

// `co_await LocalsAwaiter{}`: the awaiting task's task-local values, possibly null. Does not suspend.
struct LocalsAwaiter
{
    std::shared_ptr<const TaskLocalValues> locals;
    bool await_ready() const noexcept { return false; }
    template <class AwaitingPromise>
    bool await_suspend(std::coroutine_handle<AwaitingPromise> awaiting) noexcept
    {
        locals = promiseOf(awaiting).locals;
        return false;
    }
    std::shared_ptr<const TaskLocalValues> await_resume() noexcept { return std::move(locals); }
};

} // namespace detail

// `co_await currentStopToken()`: the awaiting task's cancellation token. Does not suspend.
inline detail::StopTokenAwaiter currentStopToken() noexcept
{
    return {};
}

// `co_await throwIfCancelled()`: throws TaskCancelled when the awaiting task has been asked to stop.
inline detail::CancellationCheck throwIfCancelled() noexcept
{
    return {};
}

// A value that a task binds for itself and everything it awaits, like a thread-local for tasks.
//
//     const TaskLocal<QString> requestName;
//     co_await requestName.bind("cleanup", work());     // inside work(): co_await requestName.get() == "cleanup"
template <class T>
class TaskLocal
{
public:
    explicit TaskLocal(T fallback = T{}) : fallback_(std::move(fallback)) {}

    // The value bound by the nearest enclosing bind, or the fallback.
    Task<T> get() const
    {
        const auto locals = co_await detail::LocalsAwaiter{};
        if (locals) {
            if (auto found = locals->find(this); found != locals->end())
                co_return *static_cast<const T*>(found->second.get());
        }
        co_return fallback_;
    }

    template <class R>
    Task<R> bind(T value, Task<R> task) const
    {
        const auto outer = co_await detail::LocalsAwaiter{};
        auto values = outer ? std::make_shared<TaskLocalValues>(*outer) : std::make_shared<TaskLocalValues>();
        (*values)[this] = std::make_shared<const T>(std::move(value));
        task.presetLocals(std::move(values));
        co_return co_await std::move(task);
    }

private:
    T fallback_;
};

} // namespace zindle
