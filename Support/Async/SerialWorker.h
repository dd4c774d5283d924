#pragma once
// SerialWorker: a thread of its own, with a Qt event loop, that runs one job at a time in the order given. An actor
// on the main thread hands it slow or blocking work with `co_await worker.run(job)` and resumes on its own thread
// with the job's value or error. A job may take a std::stop_token, which reports the awaiting task's cancellation;
// the await always waits for the job to end, so a job may use what the awaiting task owns. In a program without an
// application object, where Qt delivers no events, the jobs still run and the worker still ends.

#include "Support/Async/Wakeup.h"

#include <QString>

#include <type_traits>

namespace zindle {

class SerialWorker
{
public:
    explicit SerialWorker(const QString& name);
    // Finishes the jobs already given, then stops the thread; if the application ended while the thread ran its
    // event loop, only stops it.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Runs `job` on the worker thread. The task throws TaskCancelled after the job if it was cancelled meanwhile.
    template <class Job>
    auto run(Job job)
    {
        using Result = decltype(invoke(job, std::stop_token{}));
        return Awaiter<Job, Result>{this, std::move(job)};
    }

    // Runs `job` on the worker thread without waiting for it.
    void post(std::function<void()> job);

private:
    class Thread;

    template <class Job>
    static decltype(auto) invoke(Job& job, std::stop_token token)
    {
        if constexpr (std::is_invocable_v<Job&, std::stop_token>)
            return job(std::move(token));
        else
            return job();
    }

    template <class Job, class Result>
    struct Awaiter
    {
        SerialWorker* worker;
        Job job;
        std::shared_ptr<detail::Wakeup> wakeup = std::make_shared<detail::Wakeup>();
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
        std::exception_ptr error;
        std::stop_token token;

        bool await_ready() const noexcept { return false; }
        template <class AwaitingPromise>
        void await_suspend(std::coroutine_handle<AwaitingPromise> awaiting)
        {
            token = detail::promiseOf(awaiting).stopToken;
            // No cancellation hook: the wait ends only when the job does.
            wakeup->suspendUntilWoken(awaiting);
            worker->post([this] {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        invoke(job, token);
                        value.emplace(true);
                    } else {
                        value.emplace(invoke(job, token));
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                wakeup->claimAndWake();
            });
        }
        Result await_resume()
        {
            if (error)
                std::rethrow_exception(error);
            if (token.stop_requested())
                throw TaskCancelled();
            if constexpr (!std::is_void_v<Result>)
                return std::move(*value);
        }
    };

    std::unique_ptr<Thread> thread_;
    std::shared_ptr<LoopContext> context_;
};

} // namespace zindle
