#include "Support/Async/SerialWorker.h"

#include <QThread>

#include <future>

namespace zindle {

class SerialWorker::Thread : public QThread
{
public:
    std::promise<std::shared_ptr<LoopContext>> context;

protected:
    void run() override
    {
        context.set_value(LoopContext::current());
        exec();
    }
};

SerialWorker::SerialWorker(const QString& name) : thread_(std::make_unique<Thread>())
{
    thread_->setObjectName(name);
    auto context = thread_->context.get_future();
    thread_->start();
    context_ = context.get();
}

SerialWorker::~SerialWorker()
{
    // Jobs run in the order posted, so this runs after every job already given.
    post([] { QThread::currentThread()->quit(); });
    if (QThread::currentThread() == thread_.get()) {
        // The last owner let go inside one of our own jobs: a thread cannot wait for itself, so it is freed once
        // it has finished.
        Thread* thread = thread_.release();
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return;
    }
    thread_->wait();
}

void SerialWorker::post(std::function<void()> job)
{
    context_->post(std::move(job));
}

} // namespace zindle
