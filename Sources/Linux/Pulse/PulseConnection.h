#pragma once
// One connection to the sound server, with its own thread (PulseAudio's threaded main loop). Callers lock it for
// each call into libpulse, and wait() inside the lock for an answer that a callback signals. A server that is not
// running, or goes away, is tried again every second until it answers: a restarted server, PipeWire's included,
// is used again without a restart of the app. Server and source events, and the loss and return of the server,
// become serverChanged(), emitted on the thread that made the connection, which must run a Qt event loop.

#include <QObject>
#include <QTimer>

#include <memory>

struct pa_threaded_mainloop;
struct pa_context;

namespace zindle {

class PulseConnection : public QObject
{
    Q_OBJECT
public:
    // Connects to the default server, waiting for its answer; nullptr only when libpulse cannot run at all. Without
    // a server the connection is not connected, and keeps trying.
    static std::shared_ptr<PulseConnection> open();
    ~PulseConnection() override;

    pa_threaded_mainloop* loop() const { return loop_; }
    // Inside a Lock: the context of the current attempt, which a reconnection replaces.
    pa_context* context() const { return context_; }
    bool isConnected() const;

    // Holds the loop's lock for a scope.
    class Lock
    {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Inside a Lock: waits for signal() from a callback.
    void wait() const;
    void signal() const;

Q_SIGNALS:
    // The default source or sink changed, an input came or went, or the server went away or came back.
    void serverChanged();

private:
    PulseConnection();
    // Inside a Lock: a new context for the current attempt, connecting.
    bool connectContext();
    static void contextStateChanged(pa_context* context, void* data);
    void subscribe();
    // On the connection's thread: emits the change, and tries again while the server is away.
    void stateChanged();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    QTimer retry_;
    bool wasConnected_ = false; // as last told, on the connection's thread
};

} // namespace zindle
