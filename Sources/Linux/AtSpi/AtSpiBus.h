#pragma once
// The worker thread that owns the connection to the accessibility bus, and what it remembers between calls: the
// element that last took the focus, and each app's process id and toolkit. Its state is touched only on the worker;
// main-thread tasks reach it through call(), which never ends early on cancellation, because every call ends
// within the bus's time-out anyway.

#include "Platform/Accessibility.h"
#include "Support/Async/SerialWorker.h"

#include <atspi/atspi.h>

#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace zindle {

struct AtSpiBus
{
    struct State
    {
        bool connected = false;
        AtspiAccessible* lastFocus = nullptr;
        AtspiEventListener* focusListener = nullptr;
        QHash<QString, qint64> pids; // by bus name
        QHash<QString, QString> toolkits; // by bus name
    };

    State state; // worker thread only
    std::atomic<bool> connected = false;
    // Last, so that it is destroyed first: it finishes the jobs already given, which use the state, before the
    // state goes.
    SerialWorker worker{QStringLiteral("Accessibility")};

    template <class Result>
    struct Call
    {
        AtSpiBus* bus;
        std::function<Result(State&)> job;
        std::shared_ptr<detail::Wakeup> wakeup = std::make_shared<detail::Wakeup>();
        std::optional<Result> value;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            wakeup->suspendUntilWoken(awaiting);
            bus->worker.post([this] {
                value.emplace(job(bus->state));
                wakeup->claimAndWake();
            });
        }
        Result await_resume() { return std::move(*value); }
    };

    template <class Job>
    auto call(Job job)
    {
        using Result = decltype(job(state));
        return Call<Result>{this, std::move(job)};
    }
};

// The bus name and object path that name an element, read without a call.
QString busNameOf(AtspiAccessible* accessible);
QString pathOf(AtspiAccessible* accessible);

// The process of the element's app, asked once per app.
std::optional<qint64> processOf(AtSpiBus::State& state, AtspiAccessible* accessible);
QString toolkitOf(AtSpiBus::State& state, AtspiAccessible* accessible);

ElementRef wrapElement(std::shared_ptr<AtSpiBus> bus, AtspiAccessible* owned);

} // namespace zindle
