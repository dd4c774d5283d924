#include "RunLoop.h"

namespace zindle::testing {

void runPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace zindle::testing
