#pragma once
// SIGTERM and SIGINT as a Qt signal on the main thread: the handler only writes a byte to a socket pair, and a
// socket notifier reads it on the loop, where the app can end the session and save what it must. Main thread,
// one instance per process.

#include <QObject>

class QSocketNotifier;

namespace zindle {

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int number);

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zindle
