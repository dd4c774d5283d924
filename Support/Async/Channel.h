#pragma once
// Channel<T>: a queue between threads. Any thread may send and close; one task at a time receives, on its own
// thread. Values sent before anyone receives are kept. receive() gives std::nullopt once the channel is closed and
// empty.

#include "Support/Async/Wakeup.h"

#include <QMutex>

#include <deque>

namespace zindle {

template <class T>
class Channel
{
public:
    void send(T value)
    {
        std::shared_ptr<detail::Wakeup> receiver;
        {
            QMutexLocker lock(&mutex_);
            if (closed_)
                return;
            queue_.push_back(std::move(value));
            receiver = std::exchange(receiver_, nullptr);
        }
        if (receiver)
            receiver->claimAndWake();
    }

    void close()
    {
        std::shared_ptr<detail::Wakeup> receiver;
        {
            QMutexLocker lock(&mutex_);
            closed_ = true;
            receiver = std::exchange(receiver_, nullptr);
        }
        if (receiver)
            receiver->claimAndWake();
    }

    bool isClosed() const
    {
        QMutexLocker lock(&mutex_);
        return closed_;
    }

    struct ReceiveAwaiter
    {
        Channel* channel;
        std::shared_ptr<detail::Wakeup> wakeup = std::make_shared<detail::Wakeup>();

        bool await_ready() const
        {
            QMutexLocker lock(&channel->mutex_);
            return !channel->queue_.empty() || channel->closed_;
        }
        template <class AwaitingPromise>
        void await_suspend(std::coroutine_handle<AwaitingPromise> awaiting)
        {
            wakeup->suspend(awaiting, [this] {
                QMutexLocker lock(&channel->mutex_);
                if (channel->receiver_ == wakeup)
                    channel->receiver_ = nullptr;
            });
            bool ready;
            {
                QMutexLocker lock(&channel->mutex_);
                ready = !channel->queue_.empty() || channel->closed_;
                if (!ready)
                    channel->receiver_ = wakeup;
            }
            if (ready)
                wakeup->claimAndWake();
        }
        std::optional<T> await_resume()
        {
            wakeup->throwIfCancelled();
            QMutexLocker lock(&channel->mutex_);
            if (channel->queue_.empty())
                return std::nullopt;
            T value = std::move(channel->queue_.front());
            channel->queue_.pop_front();
            return value;
        }
    };

    // The next value, waiting for one if none is queued; std::nullopt when closed and drained.
    ReceiveAwaiter receive() { return ReceiveAwaiter{this}; }

private:
    mutable QMutex mutex_;
    std::deque<T> queue_;
    std::shared_ptr<detail::Wakeup> receiver_;
    bool closed_ = false;
};

} // namespace zindle
