#pragma once
// SessionApp: what the dictation session asks of the app around it: where the next dictation runs, the network,
// the vocabulary, the work that holds the app, the window, the local models' residency and the app's own tasks. Main
// thread only.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Core/ProcessingMode.h"
#include "Support/Async/Spawn.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zindle {

class SessionApp
{
public:
    virtual ~SessionApp() = default;
    // Where the next dictation runs, and what the cloud offers now.
    virtual ProcessingMode nextDictationMode() const = 0;
    virtual bool networkOffline() const = 0;
    // The network path's last news, which a cloud session's fallback weighs.
    virtual bool pathOffline() const = 0;
    virtual bool cloudAvailable() const = 0;
    virtual std::optional<CloudProvider> customerCloudProvider() const = 0;
    // The path monitor's news may still be on its way: the path is read afresh.
    virtual void readNetworkPath() = 0;
    // The cloud failed a session, which then finished on this computer: the next ones stay local until then.
    virtual void retryCloudAfter(const QDateTime& when) = 0;
    // The dictionary's words, then the lines of the free vocabulary.
    virtual QString effectiveVocabulary() const = 0;
    // Work that holds the app (a summary, a transform, an insertion, a speed check), during which no session begins.
    virtual bool busy() const = 0;
    // The sound system has a microphone, or not.
    virtual void microphoneFound(bool found) = 0;
    // Brings the main window forward on that page.
    virtual void showSection(const QString& section) = 0;
    // The comparison lab's page is the one shown, where the shortcut records for the lab.
    virtual bool comparisonShown() const = 0;
    // Whether the local models must stay loaded may have changed.
    virtual void residencyChanged() = 0;
    // Spawns one of the app's own tasks, which it cancels and joins before the session goes.
    virtual Spawned<void> spawnOwn(Task<void> task) = 0;

protected:
    SessionApp() = default;
};

} // namespace zindle
