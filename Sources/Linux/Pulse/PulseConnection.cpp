#include "Linux/Pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

namespace zindle {
namespace {

void contextChanged(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

std::shared_ptr<PulseConnection> PulseConnection::open()
{
    std::shared_ptr<PulseConnection> connection(new PulseConnection);
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_)
        return nullptr;
    connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "Zindle");
    if (!connection->context_)
        return nullptr;
    pa_context_set_state_callback(connection->context_, contextChanged, connection->loop_);
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(connection->loop_) < 0)
        return nullptr;
    {
        Lock lock(*connection);
        while (true) {
            const pa_context_state_t state = pa_context_get_state(connection->context_);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return nullptr;
            connection->wait();
        }
        pa_context_set_subscribe_callback(
            connection->context_,
            [](pa_context*, pa_subscription_event_type_t, uint32_t, void* data) {
                auto* target = static_cast<PulseConnection*>(data);
                QMetaObject::invokeMethod(target, &PulseConnection::serverChanged, Qt::QueuedConnection);
            },
            connection.get());
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE);
        if (pa_operation* operation = pa_context_subscribe(connection->context_, mask, nullptr, nullptr))
            pa_operation_unref(operation);
    }
    return connection;
}

PulseConnection::~PulseConnection()
{
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::isConnected() const
{
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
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
