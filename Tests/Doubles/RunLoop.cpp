#include "RunLoop.h"

#include <QAbstractEventDispatcher>

namespace zindle::testing {

void runPending()
{
    // Each turn delivers only what was posted before it began, so a task that hops through a few spawned ones needs
    // several. The bound stops work that posts itself again on every turn from holding the test forever.
    constexpr int turns = 64;
    QCoreApplication::sendPostedEvents();
    for (int turn = 0; turn < turns && QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        ++turn) {}
}

void settle()
{
    runPending();
}

} // namespace zindle::testing
