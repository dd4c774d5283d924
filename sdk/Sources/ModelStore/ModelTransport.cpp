/*
 * Supplies default coroutines: one fails, the other completes at once.
 */
#include "ModelStore/ModelTransport.h"

#include "ModelStore/ModelStoreError.h"

namespace kvt {

zindle::Task<QStringList> ModelTransport::tags(QString url)
{
    throw ModelStoreError::io(QStringLiteral("tag listing not supported by this transport"));
    // Unreachable, but makes the body a coroutine.
    co_return QStringList();
}

zindle::Task<void> ModelTransport::finishDownloads()
{
    co_return;
}

} // namespace kvt
