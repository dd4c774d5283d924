#pragma once
// Tasks that run side by side and are always joined: firstOf (a race), allOf, and withTimeout. When a race is
// decided, or when one task of allOf fails, the others are cancelled and awaited before the group returns, so
// nothing a group started outlives it. Cancelling the awaiting task cancels every member.

#include "Support/Async/Clock.h"

#include <tuple>
#include <variant>
#include <vector>

namespace zindle {
namespace detail {

template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct Outcome
{
    std::optional<ValueOf<T>> value;
    std::exception_ptr error;

    ValueOf<T> take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <class T>
Task<void> recordOutcome(Task<T> task, Outcome<T>* outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
}

enum class GroupRule { stopOnFirstFinish, stopOnFirstFailure };

// Runs members that never throw (they record their outcome), on the awaiting thread, until all have ended.
class GroupAwaiter
{
public:
    GroupAwaiter(std::vector<Task<void>> members, std::vector<const std::exception_ptr*> errors, GroupRule rule)
        : members_(std::move(members)), errors_(std::move(errors)), rule_(rule)
    {}

    bool await_ready() const noexcept { return members_.empty(); }

    template <class AwaitingPromise>
    bool await_suspend(std::coroutine_handle<AwaitingPromise> awaiting)
    {
        PromiseBase& parent = promiseOf(awaiting);
        parent_ = awaiting;
        parentToken_ = parent.stopToken;
        if (parentToken_.stop_possible())
            onParentStop_.emplace(parentToken_, StopMembers{&stop_});
        running_ = members_.size() + 1; // the launch itself holds one count, so that nothing resumes us inside it
        for (size_t index = 0; index < members_.size(); ++index) {
            members_[index].start(stop_.get_token(), parent.locals, [this, index] { return memberEnded(index); });
        }
        return --running_ != 0;
    }

    // Index of the member that ended first.
    size_t await_resume()
    {
        onParentStop_.reset();
        if (parentToken_.stop_requested())
            throw TaskCancelled();
        return first_;
    }

private:
    struct StopMembers
    {
        std::stop_source* stop;
        void operator()() const noexcept { stop->request_stop(); }
    };

    std::coroutine_handle<> memberEnded(size_t index)
    {
        if (!decided_) {
            const bool failed = bool(*errors_[index]);
            if (rule_ == GroupRule::stopOnFirstFinish || failed) {
                decided_ = true;
                first_ = index;
                stop_.request_stop();
            }
        }
        if (--running_ == 0)
            return parent_;
        return std::noop_coroutine();
    }

    std::vector<Task<void>> members_;
    std::vector<const std::exception_ptr*> errors_;
    GroupRule rule_;
    std::stop_source stop_;
    std::stop_token parentToken_;
    std::optional<std::stop_callback<StopMembers>> onParentStop_;
    std::coroutine_handle<> parent_;
    size_t running_ = 0;
    size_t first_ = 0;
    bool decided_ = false;
};

// The group of the tasks, each recording its outcome in its place in `outcomes`.
template <class... T>
GroupAwaiter group(std::tuple<Outcome<T>...>& outcomes, GroupRule rule, Task<T>... tasks)
{
    std::vector<Task<void>> members;
    std::vector<const std::exception_ptr*> errors;
    [&]<size_t... I>(std::index_sequence<I...>) {
        (members.push_back(recordOutcome(std::move(tasks), &std::get<I>(outcomes))), ...);
        (errors.push_back(&std::get<I>(outcomes).error), ...);
    }(std::index_sequence_for<T...>{});
    return GroupAwaiter(std::move(members), std::move(errors), rule);
}

} // namespace detail

// Runs the tasks side by side; the first to end, with a value or an error, decides. The others are cancelled and
// joined. Returns the winner's value as the alternative of its position, or rethrows its error.
template <class... T>
Task<std::variant<detail::ValueOf<T>...>> firstOf(Task<T>... tasks)
{
    std::tuple<detail::Outcome<T>...> outcomes;
    const size_t winner = co_await detail::group(outcomes, detail::GroupRule::stopOnFirstFinish, std::move(tasks)...);
    using Result = std::variant<detail::ValueOf<T>...>;
    std::optional<Result> result;
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((winner == I ? (void)result.emplace(std::in_place_index<I>, std::get<I>(outcomes).take()) : void()), ...);
    }(std::index_sequence_for<T...>{});
    co_return std::move(*result);
}

// Runs the tasks side by side and returns all their values. The first failure cancels the others, which are joined
// before it is rethrown.
template <class... T>
Task<std::tuple<detail::ValueOf<T>...>> allOf(Task<T>... tasks)
{
    std::tuple<detail::Outcome<T>...> outcomes;
    const size_t first = co_await detail::group(outcomes, detail::GroupRule::stopOnFirstFailure, std::move(tasks)...);
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((I == first && std::get<I>(outcomes).error ? std::rethrow_exception(std::get<I>(outcomes).error) : void()),
            ...);
    }(std::index_sequence_for<T...>{});
    co_return std::apply([](auto&... outcome) { return std::tuple{outcome.take()...}; }, outcomes);
}

// The same for any number of tasks of one type, in their order.
template <class T>
Task<std::vector<detail::ValueOf<T>>> allOf(std::vector<Task<T>> tasks)
{
    std::vector<detail::Outcome<T>> outcomes(tasks.size());
    std::vector<Task<void>> members;
    std::vector<const std::exception_ptr*> errors;
    for (size_t index = 0; index < tasks.size(); ++index) {
        members.push_back(detail::recordOutcome(std::move(tasks[index]), &outcomes[index]));
        errors.push_back(&outcomes[index].error);
    }
    const size_t first =
        co_await detail::GroupAwaiter(std::move(members), std::move(errors), detail::GroupRule::stopOnFirstFailure);
    if (!outcomes.empty() && outcomes[first].error)
        std::rethrow_exception(outcomes[first].error);
    std::vector<detail::ValueOf<T>> values;
    for (auto& outcome : outcomes)
        values.push_back(outcome.take());
    co_return values;
}

// The task's value, or `error` thrown when `limit` of the current clock passes first (the task is then cancelled
// and joined).
template <class T, class Error>
Task<T> withTimeout(Clock::Duration limit, Task<T> task, Error error)
{
    auto result = co_await firstOf(std::move(task), sleepFor(limit));
    if (result.index() == 1)
        throw error;
    if constexpr (!std::is_void_v<T>)
        co_return std::move(std::get<0>(result));
}

} // namespace zindle
