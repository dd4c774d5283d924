#pragma once
// One connection to the sound server, with its own thread (PulseAudio's threaded main loop). Callers lock it for
// each call into libpulse, and wait() inside the lock for an answer that a callback signals. Server and source
// events become serverChanged(), emitted on the thread that made the connection.

#include <QObject>

#include <memory>

struct pa_threaded_mainloop;
struct pa_context;

namespace zindle {

class PulseConnection : public QObject
{
    Q_OBJECT
public:
    // Connects to the default server; nullptr when there is none.
    static std::shared_ptr<PulseConnection> open();
    ~PulseConnection() override;

    pa_threaded_mainloop* loop() const { return loop_; }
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
    // The default source or sink changed, or an input came or went.
    void serverChanged();

private:
    PulseConnection() = default;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace zindle
