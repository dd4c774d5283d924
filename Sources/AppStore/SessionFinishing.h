#pragma once
// SessionFinishing: what the finishing task (DictationFinish) reads of the session it finishes and reports back
// through: the session's parts and state, whether it is still current, its end (failed, or closing the hub after a
// delay), the words held for a quit, the route it switches to, and the password-field check at the release.
// DictationSession implements it. Main thread only.

#include "AppStore/SessionParts.h"
#include "Core/ProcessingMode.h"
#include "Core/Transcript.h"
#include "Support/Async/Spawn.h"

#include <QString>
#include <QUuid>

#include <stop_token>

namespace zindle {

struct CloudCleanupHealth;
struct SessionState;

class SessionFinishing
{
public:
    virtual const SessionServices& services() const = 0;
    virtual const SessionSettings& settings() const = 0;
    virtual const SessionPeers& peers() const = 0;
    virtual const SessionFields& fields() const = 0;
    virtual SessionState& state() = 0;
    // The build of the session's options and prompts, once its destination is known; empty before it starts.
    virtual Spawned<void> cleanupBuild() const = 0;
    // How the cloud's cleanups fared of late, which decides when the app counts as offline.
    virtual CloudCleanupHealth& cleanupHealth() = 0;

    // The id is the current session's and the calling task, whose token this is, was not cancelled.
    virtual bool valid(const QUuid& id, const std::stop_token& token) const = 0;
    virtual void fail(const QString& sentence, const QUuid& id) = 0;
    virtual void endOverlay(double seconds, QUuid id) = 0;
    // The finishing task's words, kept for a quit until the task saves them itself or ends; `note` is the session's
    // own, by its id.
    virtual void holdUnsavedWords(Transcript note) = 0;
    virtual void releaseUnsavedWords(const QUuid& id) = 0;
    // Switches a cloud session that may fall back to local processing, in place; false when it may not.
    virtual bool recoverLocally(QUuid id) = 0;
    // The session's route switched between the cloud and this computer; the hub shows it.
    virtual void routeTo(ProcessingMode route) = 0;
    // Ends the session, saying why, when a password field has the keyboard: its words must not be heard, typed,
    // copied or kept.
    virtual Task<bool> refusesPasswordField(QUuid id) = 0;

protected:
    SessionFinishing() = default;
    ~SessionFinishing() = default;
};

} // namespace zindle
