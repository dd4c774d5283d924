#include "Support/Async/SerialWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <future>

namespace zindle {

class SerialWorker::Thread : public QThread
{
public:
    std::promise<std::shared_ptr<LoopContext>> context;

    // Runs on the thread itself, as its last job.
    void stop()
    {
        stopped_ = true;
        quit();
    }

protected:
    void run() override
    {
        const auto loop = LoopContext::current();
        context.set_value(loop);
        // Qt delivers no events, our queue's wake-up included, to a thread of a program without an application
        // object (a benchmark, a tool): there the thread serves its queue itself, and its jobs have no Qt timers
        // or sockets.
        if (QCoreApplication::instance())
            exec();
        else
            while (!stopped_)
                loop->waitAndRunPosted();
    }

private:
    bool stopped_ = false; // the thread's own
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
    post([thread = thread_.get()] { thread->stop(); });
    // A thread that began its event loop while the application lived takes no more jobs once it has gone: Qt then
    // hands no event to its objects. The process is ending, and the jobs still queued go with it.
    if (!QCoreApplication::instance())
        thread_->quit();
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
