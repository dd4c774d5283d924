#include "RunLoop.h"

#include <QAbstractEventDispatcher>

namespace zindle::testing {

void runPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void settle()
{
    // Enough for a cancellation to travel down a few nested waits and for their frames to be freed.
    constexpr int turns = 32;
    for (int turn = 0; turn < turns && QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        ++turn) {}
}

} // namespace zindle::testing
