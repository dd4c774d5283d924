#include "Support/Async/Loop.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <deque>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zindle {

struct LoopContext::Queue
{
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    bool closed = false;
    int wakeup = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Queue() { close(wakeup); }

    void push(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            work.push_back(std::move(job));
        }
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeup, &one, sizeof one);
    }

    // Runs what was queued before this call; work queued while it runs waits for the next wake-up.
    void drain()
    {
        uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(wakeup, &count, sizeof count);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(work);
        }
        for (auto& job : batch)
            job();
    }

    void waitAndDrain()
    {
        pollfd ready{.fd = wakeup, .events = POLLIN, .revents = 0};
        while (poll(&ready, 1, -1) < 0 && errno == EINTR) {}
        drain();
    }
};

namespace {

// Lives on its thread and drains the queue when the wake-up byte arrives.
class ThreadLoop
{
public:
    ThreadLoop()
        : queue_(std::make_shared<LoopContext::Queue>()),
          notifier_(queue_->wakeup, QSocketNotifier::Read),
          context_(std::make_shared<LoopContext>(queue_))
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [queue = queue_.get()] { queue->drain(); });
    }
    ~ThreadLoop()
    {
        // The dropped work is destroyed outside the lock: what it frees may post more, which the closed queue
        // then refuses.
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
        dropped.swap(queue_->work);
    }

    const std::shared_ptr<LoopContext>& context() const { return context_; }

private:
    std::shared_ptr<LoopContext::Queue> queue_;
    QSocketNotifier notifier_;
    std::shared_ptr<LoopContext> context_;
};

} // namespace

std::shared_ptr<LoopContext> LoopContext::current()
{
    thread_local ThreadLoop loop;
    return loop.context();
}

void LoopContext::post(std::function<void()> work)
{
    queue_->push(std::move(work));
}

void LoopContext::waitAndRunPosted()
{
    queue_->waitAndDrain();
}

} // namespace zindle
