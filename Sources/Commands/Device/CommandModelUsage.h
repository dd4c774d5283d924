#pragma once
// What the cloud command assistant's model used for one command: the model's name and the summed token counts of
// every response the command service returned. The controller binds one record as the task-local `current` around
// a command's resolution and execution, so the network client adds to it without being handed it, and a response
// outside a command adds nothing. Shared between tasks of any thread; every field is behind the lock.

#include "Support/Async/Task.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace zindle {

class CommandModelUsage
{
public:
    struct Totals
    {
        std::optional<QString> model;
        std::optional<qint64> inputTokens; // absent when no report was taken
        std::optional<qint64> outputTokens;
    };

    static const TaskLocal<std::shared_ptr<CommandModelUsage>> current;

    // Adds the "model" and "usage" of a response body to the record bound to the awaiting task, if any. A body that
    // is no such report, counts outside 0...1000000 or a model name over 64 characters add nothing.
    static Task<void> capture(QByteArray body);
    // The same for a record already at hand.
    void add(const QByteArray& body);

    Totals totals() const;

private:
    mutable std::mutex lock_;
    std::optional<QString> modelName_;
    qint64 input_ = 0;
    qint64 output_ = 0;
    qint64 requests_ = 0;
};

} // namespace zindle
