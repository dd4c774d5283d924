#pragma once
// The cleanup of the transcript so far, started at a pause in speech, so that it is ready, or on its way, when the
// final transcript turns out to be the same text. A text must stay unchanged for 0.35 s before its cleanup starts,
// so quick pauses start one request; at most `attemptLimit` cleanups start over the object's life, and cancel()
// gives none back. A cleanup that failed stays in place for its text. Used by the streaming speed check and the
// comparison lab. Main thread only; the operation may run anywhere.

#include "Support/Async/Spawn.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class EarlyCleanup
{
public:
    using Operation = std::function<Task<QString>()>;

    EarlyCleanup();
    ~EarlyCleanup();
    EarlyCleanup(const EarlyCleanup&) = delete;
    EarlyCleanup& operator=(const EarlyCleanup&) = delete;

    // Starts cleaning `source` after the settling wait, in place of any other text.
    void prepare(const QString& source, Operation operation);
    // The cleaned text of exactly `text`, starting its cleanup at once when it is still waiting; nothing for any
    // other text, which also drops what was prepared. The cleanup's error is thrown.
    Task<std::optional<QString>> result(QString text);
    void cancel();

    const QString& source() const { return state_->source; }
    int attempts() const { return state_->attempts; }
    int attemptLimit = 3;

private:
    struct State
    {
        QString source;
        Spawned<QString> task;
        Operation pendingOperation;
        int attempts = 0;
        quint64 generation = 0; // which task `pendingOperation` belongs to
    };

    static Task<QString> settleThenRun(std::shared_ptr<State> state, quint64 generation, Operation operation);
    static Task<QString> runNow(Operation operation);
    static Task<std::optional<QString>> awaitTask(Spawned<QString> task);
    void replaceTask(Spawned<QString> task);

    std::shared_ptr<State> state_;
};

} // namespace zindle
