#pragma once
// DictationSession: the one dictation that runs, from the held shortcut to the finishing task. It owns the
// session's fields, fixed when it begins, and its machinery: the recording task, the live recogniser of a cloud
// session that streams, the recognition that follows a local one while the key is held, the early cloud cleanup,
// the recording clock and the destination captured at the start. At release it hands a snapshot to the finishing
// task (DictationFinish), which reports back through SessionFinishing. It owns what the views see of a
// session (SessionState: its phase, message, notice and results), reads the settings through a view that cannot
// change them, and asks the capabilities beside it directly, through small interfaces of their own (SessionApp,
// SessionKeys, SessionNotes, SessionLab, SessionCommands). Main thread only.

#include "AppStore/SessionFinishing.h"
#include "AppStore/SessionParts.h"
#include "AppStore/SessionState.h"
#include "Cleanup/Cloud/CloudCleanupHealth.h"
#include "Cleanup/Cloud/CloudProvider.h"
#include "Cleanup/Prompts/CleanupOptions.h"
#include "Commands/Device/CommandTask.h"
#include "Core/OnboardingLesson.h"
#include "Core/Personalization.h"
#include "Core/ProcessingMode.h"
#include "Core/Published.h"
#include "Core/Transcript.h"
#include "Insertion/InsertionTarget.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zindle {

class AccountLink;
class AudioCapture;
class EarlyCloudCleanup;
class EarlyTranscription;
class HubLink;
class LocalModelsAccess;
class LocalModelsState;
class ModelComparison;
class Onboarding;
class SettingsFile;
class SoundCues;
class SpeechSocket;
class StreamingSpeech;
class TextInserter;
class WaveformSignal;
struct Desktop;
struct ServiceEndpoints;
struct SessionSnapshot;

class DictationSession final : public SessionFinishing
{
public:
    using Services = SessionServices;
    using Settings = SessionSettings;
    using Peers = SessionPeers;
    using Fields = SessionFields;
    struct BeginOptions
    {
        bool scratchpadOnly = false;
        bool handsFree = false;
        bool deviceAction = false;
    };

    DictationSession(Services services, Settings settings);
    ~DictationSession();
    DictationSession(const DictationSession&) = delete;
    DictationSession& operator=(const DictationSession&) = delete;

    // Meets the capabilities beside it, which may be made after the session since some write its status line; once,
    // before the session begins.
    void join(Peers peers) { peers_.emplace(peers); }

    // The dictation shortcut held, or the command shortcut with `deviceAction`.
    void beginFromHotkey(bool deviceAction);
    void begin(BeginOptions options);
    void finish();
    // The shortcut let go: it finishes, on the next turn, the session it started, or the lab recording it began.
    void hotkeyReleased();
    // Escape ends the session that is current when it was pressed, whatever its phase, unless a newer one began.
    void escapePressed();
    void cancel();
    // The app quits: the words that the finishing task recognised and has not saved yet go into the notes as they
    // were recognised, without waiting for their cleanup, and the session ends.
    void endForQuit();
    // The finishing task's words, kept by endForQuit until the task saves them itself or ends; `note` is the
    // session's own, by its id.
    void holdUnsavedWords(Transcript note) override { unsavedWords_ = std::move(note); }
    void releaseUnsavedWords(const QUuid& id) override;
    void fail(const QString& sentence, const QUuid& id) override;
    // The id is the current session's and the calling task, whose token this is, was not cancelled.
    bool valid(const QUuid& id, const std::stop_token& token = {}) const override;
    void endOverlay(double seconds, QUuid id) override;
    void cycleDictationTone();
    // Switches a cloud session that may fall back to local processing, in place; false when it may not.
    bool recoverLocally(QUuid id) override;
    // The session's route switched between the cloud and this computer; the hub shows it.
    void routeTo(ProcessingMode route) override;
    // Ends the session, saying why, when a password field has the keyboard: its words must not be heard, typed,
    // copied or kept. Asked before the microphone opens and again at the release.
    Task<bool> refusesPasswordField(QUuid id) override;

    std::optional<QUuid> currentID() const { return id_; }
    const Fields& fields() const override { return fields_; }
    // The build of the session's options and prompts, once its destination is known; empty before it starts.
    Spawned<void> cleanupBuild() const override { return cleanupBuild_; }
    // How the cloud's cleanups fared of late, which decides when the app counts as offline.
    CloudCleanupHealth& cleanupHealth() override { return cleanupHealth_; }
    const CloudCleanupHealth& cleanupHealth() const { return cleanupHealth_; }
    const Services& services() const override { return services_; }
    const Settings& settings() const override { return settings_; }
    const Peers& peers() const override { return *peers_; }
    SessionState& state() override { return state_; }
    const SessionState& state() const { return state_; }
    void setHub(HubLink* hub) { hub_ = hub; }

    // A speed check runs as the session's operation, so that cancelling the session also stops it, and its live
    // recogniser is closed with the session's; the check takes it back when it ends.
    void holdCheck(Spawned<void> check) { operation_ = std::move(check); }
    void holdCheckSpeech(std::shared_ptr<StreamingSpeech> live);
    void releaseCheckSpeech(const std::shared_ptr<StreamingSpeech>& live);

    // The socket of a streaming provider reached with the user's own key.
    static std::shared_ptr<SpeechSocket> ownKeySocket(
        const ServiceEndpoints& endpoints, const QString& provider, const QString& openAIModel, const QString& key);

private:
    bool applicationActive() const;
    bool refusesToBegin();
    // The onboarding practice's own refusals: it needs the network and, for the selection lesson, a selection.
    bool refusesPractice();
    bool refusesRoute(ProcessingMode sessionMode, bool practice);
    // The session's id and fields, from the store's settings as they are now.
    void startFields(QUuid id, ProcessingMode sessionMode, bool practice, BeginOptions options);
    // The options that come from the settings, read when a session begins.
    CleanupOptions sessionSettings() const;
    Task<std::optional<CleanupAppContext>> writingContext(std::optional<InsertionTarget> target);
    // The session's options and prompts, once its destination is known.
    Task<void> buildSessionCleanup(QUuid id, std::optional<InsertionTarget> target);
    Task<void> record(QUuid id);
    Task<void> captureTarget(QUuid id);
    void enterRecording(QUuid id);
    void tickRecordingClock(QUuid id);
    // Hands a local dictation's recording, as it grows, to the recognition that transcribes it at its pauses.
    Task<void> listenLocally(QUuid id);
    bool streams() const;
    void openLiveSpeech(QUuid id);
    // Fails or recovers a session whose stream breaks while it records.
    static Task<void> watchLiveSpeech(
        QPointer<QObject> alive, DictationSession* session, std::shared_ptr<StreamingSpeech> live, QUuid id);
    // Stops feeding the live recogniser and closes it.
    void endLiveSpeech();
    void pausedSpeaking(QUuid id, const QString& transcript);
    Task<void> cleanEarly(QUuid id, QString transcript);
    void stopRecordingMachinery();
    // The recogniser the latency entry names, read at release.
    QString speechLabel() const;
    SessionSnapshot snapshot(QUuid id, Clock::TimePoint releasedAt, std::vector<float> samples);
    Task<void> finishing(SessionSnapshot snapshot);
    Task<void> playStopCue(std::optional<QUuid> id, Clock::TimePoint releasedAt);
    Spawned<void> spawn(Task<void> task) { return peers_->app.spawnOwn(std::move(task)); }
    // No keyring answered: the saved keys and the notes wait for it.
    bool keyringAway() const { return peers_->keys.keyringAway() || peers_->notes.waitsForKeyring(); }

    // Gone with the session: what runs on a later turn asks it whether the session still exists.
    QObject alive_;
    Services services_;
    Settings settings_;
    std::optional<Peers> peers_;
    SessionState state_;
    HubLink* hub_ = nullptr;
    Fields fields_;
    std::optional<QUuid> id_;
    // The session the held shortcut started, which its release finishes.
    std::optional<QUuid> hotkeyID_;
    bool hotkeyOwnsComparison_ = false;
    Spawned<void> operation_;
    Spawned<void> cleanupBuild_;
    std::optional<QDateTime> startedAt_;
    std::optional<InsertionTarget> target_;
    DeviceCommandContext commandContext_;
    std::shared_ptr<EarlyCloudCleanup> earlyCleanup_;
    std::shared_ptr<StreamingSpeech> liveSpeech_;
    // The recognition that follows a local dictation while the key is held.
    std::shared_ptr<EarlyTranscription> earlyTranscription_;
    Clock::TimerId recordingClock_ = 0;
    CloudCleanupHealth cleanupHealth_;
    std::optional<Transcript> unsavedWords_;
};

} // namespace zindle
