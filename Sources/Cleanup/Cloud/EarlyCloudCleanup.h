#pragma once
// At most one cloud cleanup started while the user is still speaking, keyed by the exact text it cleans: it waits
// half a second so that quick pauses start one request, starts at most one request a dictation, gives up on a text
// that has been overtaken, and hands its result only to a caller asking for the same text. Main thread only.

#include "Cleanup/Cloud/CloudDictationDecision.h"
#include "Support/Async/Spawn.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class EarlyCloudCleanup
{
public:
    using Operation = std::function<Task<GatedCleanupResult>()>;

    EarlyCloudCleanup();
    ~EarlyCloudCleanup();
    EarlyCloudCleanup(const EarlyCloudCleanup&) = delete;
    EarlyCloudCleanup& operator=(const EarlyCloudCleanup&) = delete;

    void prepare(const QString& source, Operation operation);
    // The result prepared for exactly `source`, starting it at once if it is still waiting; nothing for another
    // text. Its work's error is thrown. Cancelling the caller stops the wait, not the request.
    Task<std::optional<GatedCleanupResult>> result(QString source);
    void cancel();

    // Whether a request began during this dictation; cancel() leaves it set.
    bool started() const { return state_->started; }

private:
    struct State
    {
        QString source;
        Spawned<GatedCleanupResult> task;
        Operation pending;
        bool started = false;
    };

    static Task<GatedCleanupResult> waitThenRun(std::shared_ptr<State> state, Operation operation);
    static Task<GatedCleanupResult> runNow(Operation operation);

    std::shared_ptr<State> state_;
};

} // namespace zindle
