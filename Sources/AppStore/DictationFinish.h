#pragma once
// The finishing task of one dictation, from the released key to the delivered, saved and measured text. Its stages
// run in this order: recognise, check, clean, deliver. Each stage first asks whether the session is still current,
// so a cancelled or replaced session changes nothing more. Main thread only.

#include "AppStore/SessionFinishing.h"
#include "AppStore/SessionState.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Commands/Device/CommandLatency.h"
#include "Commands/Device/CommandTask.h"
#include "Insertion/InsertionTarget.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Support/Async/Clock.h"

#include <memory>
#include <optional>
#include <vector>

namespace zindle {

class CommandModelUsage;
class EarlyCloudCleanup;
class EarlyTranscription;

// What the finishing task takes from the controller at release.
struct SessionSnapshot
{
    QUuid id;
    Clock::TimePoint releasedAt;
    // The field captured when the session began.
    std::optional<InsertionTarget> storedTarget;
    std::optional<QString> selectedText;
    ProcessingMode mode = ProcessingMode::local;
    std::optional<CloudProvider> cloud;
    CleanupOptions cleanupOptions;
    bool cleanup = true;
    Personalization preferences;
    QString bundleID;
    bool scratchpad = false;
    bool history = true;
    std::optional<QUuid> projectID;
    std::vector<float> samples;
    double duration = 0;
    // The recogniser named in the latency entry: the streaming model, the cloud speech model or "Local".
    QString speechLabel;
    // A command session hands its words to the command router instead of delivering them.
    bool command = false;
    // An onboarding practice on the product-backend road: the backend's practice preview recognises it.
    bool hostedPreview = false;
    OnboardingLesson lesson = OnboardingLesson::email;
    bool qarvEnabled = false;
    DeviceCommandContext commandContext;
    // The live recogniser of a streaming session, and the cleanup started at its pauses.
    std::shared_ptr<StreamingSpeech> live;
    std::shared_ptr<EarlyCloudCleanup> early;
    // The recognition that followed a local session's recording while the key was held.
    std::shared_ptr<EarlyTranscription> heard;
};

class DictationFinish
{
public:
    // Reports to the session it finishes, whose state it writes and through which it asks the app.
    DictationFinish(SessionFinishing& session, SessionSnapshot snapshot);
    ~DictationFinish();

    Task<void> run();
    // Ends the resolution of the target, however the task ended; the exit actions come after it.
    Task<void> stopResolvingTarget();
    // What every end of the task leaves behind, however it ended: the latency sample of a command session, the
    // live recogniser and early cleanup closed, and its words no longer held for a quit.
    void exitActions(bool cancelled);

private:
    struct Cleaned
    {
        QString text;
        // "dictation"; for words spoken over a selection, "edit" (the selection changed, and the dictionary stays
        // out of it) or "replace".
        QString operation = QStringLiteral("dictation");
        // A model's cleanup or a spoken edit was accepted, rather than the words kept as recognised or formatted.
        bool cleaned = false;
    };
    // The timings of a delivered dictation, with what the latency line and entry tell besides.
    struct Delivery
    {
        InsertionResult result;
        Clock::TimePoint cleanedAt;
        QString routeNote;
    };

    // Where the text goes, resolved while the words are recognised and cleaned: the field captured at the start, as
    // the release (or the focus that settles after it) reads it afresh; the release's field only where the start
    // found none.
    Task<std::optional<InsertionTarget>> resolveTarget();
    Task<std::optional<QString>> recognise();
    Task<QString> cloudTranscript();
    // The words of a stream that ended early, with the notice that says so.
    QString keepWords(const StreamEndedEarly& early);
    // False, with the session failed with `refusal`, for a text in a script that English dictation never yields.
    bool checkScript(const QString& text, const QString& refusal);
    // The cleaning stage: the text to deliver, or nothing when the session ended meanwhile.
    Task<std::optional<Cleaned>> clean(QString raw, QString sanitised);
    // The e-mail lesson of the onboarding practice: laid out as an e-mail in the cloud, or by the preview.
    Task<std::optional<Cleaned>> formatPracticeEmail(QString raw, QString sanitised);
    // The selection's new text, or nothing when the session failed.
    Task<std::optional<Cleaned>> editSelection(QString spoken);
    static const QString& selectionPrompt();
    Task<void> deliver(QString raw, Cleaned cleaned);
    // After the insertion: the message, the clipboard when nothing took the text, and the phase; then the sentences
    // of the writes that failed or had to wait, once they have ended.
    Task<void> tellOutcome(InsertionResult result, QString text,
        std::optional<Task<std::optional<QString>>> scratchpadSaving,
        std::optional<Task<std::optional<QString>>> saving);
    Transcript transcriptOf(const QString& raw, const QString& text, bool cleaned,
        const std::optional<InsertionTarget>& target, Clock::TimePoint cleanedAt) const;
    // A practice shows its result in onboarding; nothing is pasted, saved or added to any history.
    void showPractice(const QString& raw, const QString& text, const Cleaned& cleaned);
    // The completion event, the latency line and the recent latency entry of a delivered dictation.
    void recordLatency(const Delivery& delivery);
    // Routes the words of a command session and carries the command out.
    Task<void> runCommand(QString words);
    void commandFailed(std::exception_ptr error);
    bool current() const;

    SessionFinishing& session_;
    SessionState& state_;
    const SessionSettings& settings_;
    const SessionPeers& peers_;
    SessionSnapshot snapshot_;
    std::stop_token token_;
    Spawned<std::optional<InsertionTarget>> target_;
    Clock::TimePoint transcribedAt_;
    // The cleanup prompt: the session's, or its local one once recognition fell back to this computer.
    QString prompt_;
    // A sentence for the user, appended to the result's message, and how the words were cleaned.
    std::optional<QString> notice_;
    QString routeNote_;
    // The practice preview's own cleanup, which only the e-mail lesson uses.
    std::optional<QString> previewCleaned_;
    bool earlyResultUsed_ = false;
    // The command session's stopwatch, how it ended, where it was understood, and what its cloud model used.
    CommandLatencyRecorder recorder_;
    CommandLatencyOutcome commandOutcome_ = CommandLatencyOutcome::error;
    std::shared_ptr<CommandLatencyRoute> commandRoute_ = std::make_shared<CommandLatencyRoute>();
    std::shared_ptr<CommandModelUsage> usage_;
};

} // namespace zindle
