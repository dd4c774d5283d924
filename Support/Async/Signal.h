#pragma once
// nextSignal: waits for the next emission of a Qt signal and returns its arguments (nothing, the one argument, or a
// tuple). The connection is dropped after the first emission, so a burst wakes the task once. If the sender is
// destroyed first, the wait fails with SenderDestroyed. The signal may be emitted on any thread; the task resumes
// on its own.

#include "Support/Async/Wakeup.h"

#include <QMetaObject>
#include <QMutex>

#include <tuple>

namespace zindle {

class SenderDestroyed : public Failure
{
public:
    SenderDestroyed() : Failure(QStringLiteral("The operation stopped before it finished.")) {}
};

namespace detail {

template <class... Args>
struct SignalWait
{
    std::shared_ptr<Wakeup> wakeup = std::make_shared<Wakeup>();
    std::optional<std::tuple<std::decay_t<Args>...>> arguments;
    bool senderDestroyed = false;
    QMutex mutex;
    QMetaObject::Connection emitted;
    QMetaObject::Connection destroyed;

    void disconnect()
    {
        QMutexLocker lock(&mutex);
        QObject::disconnect(emitted);
        QObject::disconnect(destroyed);
    }
};

template <class Sender, class... Args>
struct SignalAwaiter
{
    Sender* sender;
    void (Sender::*signal)(Args...);
    std::shared_ptr<SignalWait<Args...>> wait = std::make_shared<SignalWait<Args...>>();

    bool await_ready() const noexcept { return false; }
    template <class AwaitingPromise>
    void await_suspend(std::coroutine_handle<AwaitingPromise> awaiting)
    {
        auto state = wait;
        state->wakeup->suspend(awaiting, [state] { state->disconnect(); });
        QMutexLocker lock(&state->mutex);
        state->emitted = QObject::connect(
            sender, signal, sender,
            [weak = std::weak_ptr(state)](const Args&... values) {
                auto state = weak.lock();
                if (!state || !state->wakeup->claim())
                    return;
                state->arguments.emplace(values...);
                state->disconnect();
                state->wakeup->wake();
            },
            Qt::DirectConnection);
        state->destroyed = QObject::connect(
            sender, &QObject::destroyed, sender,
            [weak = std::weak_ptr(state)] {
                auto state = weak.lock();
                if (!state || !state->wakeup->claim())
                    return;
                state->senderDestroyed = true;
                state->wakeup->wake();
            },
            Qt::DirectConnection);
    }

    auto await_resume() const
    {
        wait->wakeup->throwIfCancelled();
        if (wait->senderDestroyed)
            throw SenderDestroyed();
        if constexpr (sizeof...(Args) == 0)
            return;
        else if constexpr (sizeof...(Args) == 1)
            return std::get<0>(std::move(*wait->arguments));
        else
            return std::move(*wait->arguments);
    }
};

} // namespace detail

template <class Sender, class... Args>
auto nextSignal(Sender* sender, void (Sender::*signal)(Args...))
{
    return detail::SignalAwaiter<Sender, Args...>{sender, signal};
}

} // namespace zindle
