#include "Support/Async/Loop.h"

#include <QCoreApplication>
#include <QThread>

namespace zindle {

QObject* LoopContext::current()
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() == QThread::currentThread())
        return app;
    // One object per other thread, deleted with the thread's storage.
    thread_local QObject context;
    return &context;
}

void LoopContext::post(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace zindle
