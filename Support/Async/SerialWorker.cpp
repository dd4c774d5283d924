#include "Support/Async/SerialWorker.h"

namespace zindle {

SerialWorker::SerialWorker(const QString& name) : thread_(new QThread), context_(new QObject)
{
    thread_->setObjectName(name);
    context_->moveToThread(thread_);
    thread_->start();
}

SerialWorker::~SerialWorker()
{
    // Jobs run in the order posted, so this runs after every job already given.
    post([] { QThread::currentThread()->quit(); });
    thread_->wait();
    delete context_;
    delete thread_;
}

void SerialWorker::post(std::function<void()> job)
{
    LoopContext::post(context_, std::move(job));
}

} // namespace zindle
