#include "Support/Files/FileWriter.h"

#include "Support/Async/Channel.h"
#include "Support/Async/SerialWorker.h"

#include <mutex>
#include <optional>
#include <set>

namespace zindle {

struct FileWriter::Queue
{
    using Outcome = Channel<std::exception_ptr>;

    struct Waiting
    {
        std::function<QByteArray()> contents;
        FileMode mode = FileMode::ownerOnly;
        // Where its end is told; the writes that it stands for wait there.
        std::shared_ptr<Outcome> told;
    };

    Queue(const QString& threadName, WriteFile writeFile) : writeFile(std::move(writeFile)), worker(threadName) {}

    const WriteFile writeFile;

    // Held while a write runs, so that one of the asking thread comes after the one under way.
    std::mutex writing;
    std::mutex mutex; // guards what follows
    std::map<QString, Waiting> waiting;
    std::set<QString> failed; // the files whose last write failed
    SerialWorker worker; // last, so that it ends first, once the jobs given have run

    std::optional<Waiting> take(const QString& path)
    {
        const std::lock_guard lock(mutex);
        const auto found = waiting.find(path);
        if (found == waiting.end())
            return std::nullopt;
        Waiting taken = std::move(found->second);
        waiting.erase(found);
        return taken;
    }

    std::optional<std::pair<QString, Waiting>> takeAny()
    {
        const std::lock_guard lock(mutex);
        if (waiting.empty())
            return std::nullopt;
        auto taken = std::make_pair(waiting.begin()->first, std::move(waiting.begin()->second));
        waiting.erase(waiting.begin());
        return taken;
    }

    // With `writing` held.
    std::exception_ptr perform(const QString& path, const std::function<QByteArray()>& contents, FileMode mode)
    {
        std::exception_ptr failure;
        try {
            writeFile(path, contents(), mode);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        if (failure)
            failed.insert(path);
        else
            failed.erase(path);
        return failure;
    }

    void performWaiting(const QString& path, const Waiting& taken)
    {
        taken.told->send(perform(path, taken.contents, taken.mode));
    }

    // On the writer's thread.
    void writeWaiting(const QString& path)
    {
        const std::lock_guard lock(writing);
        if (const std::optional<Waiting> taken = take(path))
            performWaiting(path, *taken);
    }

    // Hands the write to the writer's thread on a later turn of the asking thread, so that the writes asked in this
    // turn are written once; then waits there for its end.
    static Task<void> handOver(std::weak_ptr<Queue> queue, QString path, std::shared_ptr<Outcome> told)
    {
        // A writer that has gone wrote everything as it went. The job does not own the queue: were it the last
        // owner, the worker would end inside its own job and its thread be deleted later through Qt's events,
        // which the thread sanitizer cannot follow. The worker goes first with the queue and runs the jobs given.
        if (const std::shared_ptr<Queue> writer = queue.lock())
            writer->worker.post([writer = writer.get(), path] { writer->writeWaiting(path); });
        const std::optional<std::exception_ptr> failure = co_await told->receive();
        if (failure && *failure)
            std::rethrow_exception(*failure);
    }
};

FileWriter::FileWriter(const QString& threadName, WriteFile writeFile)
    : queue_(std::make_shared<Queue>(threadName, std::move(writeFile)))
{}

FileWriter::~FileWriter()
{
    finish();
}

Spawned<void> FileWriter::write(const QString& path, std::function<QByteArray()> contents, FileMode mode)
{
    auto told = std::make_shared<Queue::Outcome>();
    {
        const std::lock_guard lock(queue_->mutex);
        const auto [slot, fresh] = queue_->waiting.try_emplace(path);
        slot->second.contents = std::move(contents);
        slot->second.mode = mode;
        // The write that waits takes these contents, and its end is this one's.
        if (!fresh)
            return waiting_.at(path);
        slot->second.told = told;
    }
    Spawned<void> written = spawn(Queue::handOver(queue_, path, std::move(told)));
    waiting_[path] = written;
    return written;
}

void FileWriter::writeNow(const QString& path, std::function<QByteArray()> contents, FileMode mode)
{
    const std::lock_guard lock(queue_->writing);
    const std::optional<Queue::Waiting> replaced = queue_->take(path);
    waiting_.erase(path);
    const std::exception_ptr failure = queue_->perform(path, contents, mode);
    if (replaced)
        replaced->told->send(failure);
    if (failure)
        std::rethrow_exception(failure);
}

bool FileWriter::finish()
{
    const std::lock_guard lock(queue_->writing);
    while (const auto taken = queue_->takeAny())
        queue_->performWaiting(taken->first, taken->second);
    waiting_.clear();
    const std::lock_guard failures(queue_->mutex);
    return queue_->failed.empty();
}

} // namespace zindle
