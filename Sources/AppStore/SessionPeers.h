#pragma once
// What the dictation session asks of the capabilities beside it, each through an interface of its own that a test
// can stand in for: the provider keys, the notes library, the comparison lab's entry, voice commands, and the app
// around it (where the next dictation runs, the network, the window and the work that holds the app). Main thread
// only.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/CommandTask.h"
#include "Core/ProcessingMode.h"
#include "Core/Transcript.h"
#include "Support/Async/Spawn.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace zindle {

class ModelComparison;
struct ClipboardEntry;

class SessionKeys
{
public:
    virtual ~SessionKeys() = default;
    // A keyring request runs, which a dictation waits for.
    virtual bool keyringBusy() const = 0;
    // The user's own cleanup key is saved, which puts cloud dictation on the own-key road.
    virtual bool ownKeySaved() const = 0;
    virtual bool ownKeyLocked() const = 0;
    virtual bool ownKeyUnlocked() const = 0;
    // The chosen streaming provider's key, while it is unlocked.
    virtual std::optional<QString> streamingKey() const = 0;
    // The sentence that asks for the chosen streaming provider's key.
    virtual QString streamingKeyMissing() const = 0;
    // No keyring answered when the keys were read.
    virtual bool keyringAway() const = 0;

protected:
    SessionKeys() = default;
};

class SessionNotes
{
public:
    virtual ~SessionNotes() = default;
    // Saves a delivered dictation at once, and writes it in the background; the task waits for the write and gives
    // the sentence of a failed or postponed one, if any. So does the text added to the scratchpad.
    virtual Task<std::optional<QString>> keepNote(const Transcript& note) = 0;
    virtual Task<std::optional<QString>> addToScratchpad(const QString& text) = 0;
    virtual void rememberClipboard(const ClipboardEntry& entry) = 0;
    // The project that a dictation's note joins.
    virtual std::optional<QUuid> activeProject() const = 0;
    // The notes stay locked until the keyring returns.
    virtual bool waitsForKeyring() const = 0;

protected:
    SessionNotes() = default;
};

class SessionLab
{
public:
    virtual ~SessionLab() = default;
    // The lab, made on first use; absent when the program gives none.
    virtual ModelComparison* comparison() = 0;
    // The lab if it was made; this never makes it.
    virtual ModelComparison* made() const = 0;
    // A comparison the page started is waiting for its focus check.
    virtual bool starting() const = 0;
    // Records one for the lab from the microphone.
    virtual void startRecording() = 0;
    // The shortcut that started a lab recording was let go: the lab finishes it, or never begins it.
    virtual void shortcutReleased() = 0;

protected:
    SessionLab() = default;
};

class SessionCommands
{
public:
    virtual ~SessionCommands() = default;
    using RouteReport = std::function<void(CommandLatencyRoute)>;
    // The words of a command session become one task, which is then carried out; both throw the sentence to show.
    virtual Task<CommandTask> resolve(QString transcript, bool qarvEnabled, RouteReport onRoute) = 0;
    virtual Task<QString> execute(
        CommandTask task, DeviceCommandContext context, bool qarvEnabled, bool typed, RouteReport onRoute) = 0;
    virtual void answerConfirmation(bool approved) = 0;
    virtual void recordLatency(CommandLatencySample sample) = 0;
    // The words a command session heard, and the sentence it ended with.
    virtual void heardCommand(const QString& words) = 0;
    virtual void commandEnded(const QString& sentence) = 0;

protected:
    SessionCommands() = default;
};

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
