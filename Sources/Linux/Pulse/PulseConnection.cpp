/*
 * Runs a libpulse context on the loop's own thread and reports its changes on the thread of the
 * QObject. Callbacks arrive on the loop's thread with the lock held, so they only wake waiters or
 * queue a call to the other side, where the retry timer and `wasConnected_` live. After open(),
 * the timer replaces a context that has ended, and stateChanged() decides whether there is news.
 */
#include "Linux/Pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

#include <utility>

using namespace std::chrono_literals;

namespace zindle {
namespace {

constexpr auto retryInterval = 1s;

// While a context is still connecting, both this and isReady() are false.
bool hasEnded(pa_context* context)
{
    return !context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

bool isReady(pa_context* context)
{
    return context && pa_context_get_state(context) == PA_CONTEXT_READY;
}

} // namespace

PulseConnection::PulseConnection()
{
    retry_.setInterval(retryInterval);
    connect(&retry_, &QTimer::timeout, this, [this] {
        const Lock lock(*this);
        // An attempt still under way is left to end by itself.
        if (hasEnded(context_))
            connectContext();
    });
}

std::shared_ptr<PulseConnection> PulseConnection::open()
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_ || pa_threaded_mainloop_start(connection->loop_) < 0)
        return nullptr;
    const Lock lock(*connection);
    // The first answer is awaited, so that a server that runs is in use from the first call.
    if (connection->connectContext()) {
        // wait() gives up the lock while it sleeps, which lets the loop's thread run the callback.
        // It can wake for an intermediate state, so the state is tested again each time.
        while (!isReady(connection->context_) && !hasEnded(connection->context_))
            connection->wait();
    }
    // Set before the queued stateChanged() can run, so that the first connection isn't announced
    // as a change.
    connection->wasConnected_ = isReady(connection->context_);
    if (!connection->wasConnected_)
        connection->retry_.start();
    return connection;
}

PulseConnection::~PulseConnection()
{
    // Stopping the loop first ends its thread, so no callback can run during the rest and no lock
    // is needed. The loop is freed last because the context uses it.
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::connectContext()
{
    // Callbacks are removed before disconnecting; otherwise the old context would report its own
    // end as a loss of the server.
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zindle");
    if (!context_)
        return false;
    pa_context_set_state_callback(context_, contextStateChanged, this);
    // True means that the attempt has begun; its outcome arrives through contextStateChanged().
    // The flag keeps libpulse from starting a server itself.
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

// On the loop's thread, which holds the lock.
void PulseConnection::contextStateChanged(pa_context* context, void* data)
{
    auto* self = static_cast<PulseConnection*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY)
        self->subscribe();
    // Intermediate states are not passed on. The call is queued because a QTimer may be started
    // and stopped only on its own thread.
    if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
        QMetaObject::invokeMethod(self, &PulseConnection::stateChanged, Qt::QueuedConnection);
    self->signal();
}

void PulseConnection::subscribe()
{
    // A subscription belongs to its context, so each new context that becomes ready needs its own.
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
            QMetaObject::invokeMethod(
                static_cast<PulseConnection*>(data), &PulseConnection::serverChanged, Qt::QueuedConnection);
        },
        this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
    // Dropping the reference does not cancel the request; its result is not awaited.
    if (pa_operation* operation = pa_context_subscribe(context_, mask, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseConnection::stateChanged()
{
    // The state is read now rather than carried with the queued call, so several calls waiting in
    // the queue all act on the latest state.
    const bool connected = isConnected();
    if (connected)
        retry_.stop();
    else if (!retry_.isActive())
        retry_.start();
    // Each failed try while the server is away changes nothing.
    if (connected != std::exchange(wasConnected_, connected))
        Q_EMIT serverChanged();
}

bool PulseConnection::isConnected() const
{
    const Lock lock(*this);
    return isReady(context_);
}

PulseConnection::Lock::Lock(const PulseConnection& connection) : loop_(connection.loop_)
{
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::wait() const
{
    pa_threaded_mainloop_wait(loop_);
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(loop_, 0);
}

} // namespace zindle
