#pragma once
// blockingValue: lets synchronous code wait for asynchronous work. The work runs as a task on a thread of its own,
// with its own event loop, while the calling thread blocks until the result is there; it therefore never needs the
// loop it blocks, and a blocking call made from inside other blocked work does not deadlock. There is no time
// limit, and the work cannot be cancelled through the bridge. Any thread, but never on the main thread of an
// interactive program: it stops the interface for as long as the work runs.

#include "Support/Async/SerialWorker.h"
#include "Support/Async/Spawn.h"

#include <exception>
#include <optional>
#include <semaphore>
#include <type_traits>

namespace kvt {
namespace detail {

template <class>
struct TaskValue;
template <class T>
struct TaskValue<zindle::Task<T>>
{
    using type = T;
};

template <class T>
struct BlockingBox
{
    std::optional<T> value;
    std::exception_ptr error;
    std::binary_semaphore ready{0};
};

template <class Work, class T>
zindle::Task<void> fillBox(Work work, BlockingBox<T>* box)
{
    try {
        box->value.emplace(co_await work());
    } catch (...) {
        box->error = std::current_exception();
    }
    box->ready.release();
}

} // namespace detail

// `work` is a callable that returns a zindle::Task<T>; its value is returned, its error rethrown.
template <class Work>
auto blockingValue(Work work)
{
    using T = typename detail::TaskValue<std::invoke_result_t<Work&>>::type;
    detail::BlockingBox<T> box;
    {
        zindle::SerialWorker worker(QStringLiteral("kvt-blocking"));
        worker.post([&box, work = std::move(work)]() mutable {
            zindle::spawn(detail::fillBox<Work, T>(std::move(work), &box));
        });
        box.ready.acquire();
    }
    if (box.error)
        std::rethrow_exception(box.error);
    return std::move(*box.value);
}

// The same for work of one input, which is handed over to the work's thread and used only there.
template <class Input, class Work>
auto blockingValue(Input input, Work work)
{
    return blockingValue(
        [input = std::move(input), work = std::move(work)]() mutable { return work(std::move(input)); });
}

} // namespace kvt
