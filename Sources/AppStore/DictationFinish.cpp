/*
 * Takes one released recording from samples to delivered text, working on a snapshot made at the
 * release. run() recognises and sanitises the words, hands a command to its own path, and sends
 * the rest through one editing or cleaning stage to deliver() and then tellOutcome(). The
 * insertion target is resolved in a task beside recognition and is awaited only at delivery.
 * Stages share the snapshot, prompt_ and notice_, and recognise() rewrites the first two when the
 * cloud fails, so later stages must read them afterwards. As a wait can outlast the session,
 * current() is asked again before shared state is touched.
 */
#include "AppStore/DictationFinish.h"

#include "AppStore/AccountLink.h"
#include "AppStore/CommandRouting.h"
#include "AppStore/LifecycleLog.h"
#include "AppStore/LocalModelsState.h"
#include "AppStore/Onboarding.h"
#include "Cleanup/Cloud/CloudCleanupDeadline.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Rules/CursorContinuation.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Commands/Device/CommandModelUsage.h"
#include "Core/WaveEncoder.h"
#include "Core/ZindleError.h"
#include "Feedback/CueTone.h"
#include "Feedback/SoundCues.h"
#include "Input/AudioCapture.h"
#include "Insertion/TextInserter.h"
#include "Speech/Cloud/CloudTranscription.h"
#include "Speech/Local/LocalModelsAccess.h"
#include "Speech/Streaming/StreamingSpeech.h"
#include "Storage/HistoryStore.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Failure.h"
#include "Support/Async/Group.h"

namespace zindle {

namespace {

// Scripts that an English dictation never yields: a recogniser that answers in one of them misheard.
bool holdsForeignScript(const QString& text)
{
    // Goes by whole code points, so a character stored as a surrogate pair is judged by its real
    // script.
    for (const char32_t point : text.toUcs4()) {
        switch (QChar::script(point)) {
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
        case QChar::Script_Cyrillic:
        case QChar::Script_Arabic:
        case QChar::Script_Hebrew:
        case QChar::Script_Devanagari:
        case QChar::Script_Thai:
            // One such character is enough: a long English sentence with a single Han character in
            // it is refused.
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

DictationFinish::DictationFinish(SessionFinishing& session, SessionSnapshot snapshot)
    : session_(session),
      state_(session.state()),
      settings_(session.settings()),
      peers_(session.peers()),
      snapshot_(std::move(snapshot)),
      usage_(std::make_shared<CommandModelUsage>())
{
    recorder_.source = CommandLatencySource::voice;
    // Latency counts from the release of the shortcut. It is read from snapshot_ because the
    // parameter has been moved from.
    recorder_.startedAt = snapshot_.releasedAt;
}

DictationFinish::~DictationFinish() = default;

// True while this session is still the one being finished. It depends on token_, which run() sets
// first.
bool DictationFinish::current() const
{
    return session_.valid(snapshot_.id, token_);
}

Task<void> DictationFinish::run()
{
    // Must come before anything that calls current(), which would otherwise ask with an empty
    // token that can never be stopped.
    token_ = co_await currentStopToken();
    // A command acts on the app in front, not on a field, and a practice ends in onboarding.
    if (!snapshot_.command && !session_.fields().onboardingPractice)
        target_ = spawn(resolveTarget());
    if (!current())
        co_return;
    // The prompt and options may still be under construction at the release. The snapshot then
    // holds the older options, so they are read again once the build ends.
    if (const Spawned<void> build = session_.cleanupBuild()) {
        co_await build;
        if (!current())
            co_return;
        snapshot_.cleanupOptions = session_.fields().cleanupOptions;
    }
    // Read only after the build, for the same reason; recognise() may still replace it with the
    // local prompt.
    prompt_ = session_.fields().prompt;
    // Released while a password field has the keyboard: the words go nowhere, not even to the recogniser.
    if (target_ && (co_await session_.refusesPasswordField(snapshot_.id) || !current()))
        co_return;
    // Empty means that recognise() has already reported the failure, so there is nothing more to
    // say here.
    const std::optional<QString> recognised = co_await recognise();
    if (!recognised || !current())
        co_return;
    // For a dictation this is also the processing time given to the words held against a quit,
    // before any cleaning has run.
    transcribedAt_ = Clock::current().now();
    if (snapshot_.command)
        recorder_.speechFinishedAt = transcribedAt_;
    const QString raw = *recognised;
    const QString sanitised = SpeechSanitizer::clean(raw);
    // Tested after sanitising, so a transcript that held nothing but what the sanitizer removes
    // also counts as silence. It ends as complete, not as a failure.
    if (sanitised.trimmed().isEmpty()) {
        state_.overlayNotice = QStringLiteral("No speech");
        state_.message = QStringLiteral("No spoken words detected. Nothing was copied or saved.");
        state_.phase = SessionPhase::complete;
        session_.endOverlay(1.5, snapshot_.id);
        co_return;
    }
    if (!checkScript(sanitised,
            QStringLiteral("Recognition returned a different script while English is selected. Nothing was pasted. "
                           "Please try that dictation again.")))
        co_return;
    // Commands leave before the words are held or cleaned, so none of the text stages below sees
    // them.
    if (snapshot_.command) {
        co_await runCommand(sanitised);
        co_return;
    }
    // Should the app quit before the text is delivered, these words are what it keeps.
    if (snapshot_.history && settings_.historyEnabled && !session_.fields().onboardingPractice)
        session_.holdUnsavedWords(transcriptOf(raw, sanitised, false, snapshot_.storedTarget, transcribedAt_));
    // Exactly one stage fills this. A selection wins over a practice, and with cleanup off the
    // sanitised words go on without the formatter. If it stays empty, the session has ended or the
    // stage has already reported why.
    std::optional<Cleaned> cleaned;
    if (snapshot_.selectedText)
        cleaned = co_await editSelection(sanitised);
    else if (session_.fields().onboardingPractice && snapshot_.lesson == OnboardingLesson::email)
        cleaned = co_await formatPracticeEmail(raw, sanitised);
    else if (snapshot_.cleanup)
        cleaned = co_await clean(raw, sanitised);
    else
        cleaned = Cleaned{sanitised};
    if (!cleaned || !current())
        co_return;
    co_await deliver(raw, std::move(*cleaned));
}

// Runs while the words are being recognised, and deliver() awaits its result.
Task<std::optional<InsertionTarget>> DictationFinish::resolveTarget()
{
    // Words spoken over a selection replace it where it was made.
    if (snapshot_.selectedText)
        co_return snapshot_.storedTarget;
    TextInserter& inserter = session_.services().inserter;
    std::optional<InsertionTarget> found = co_await inserter.capture(false);
    // Nothing in focus may only mean that focus is still moving, so a second capture waits for it
    // to settle.
    if (!found)
        found = co_await inserter.captureAfterFocusSettles(co_await inserter.focusContext());
    // The words go where the user dictated them: a field found at the release only reads the one of the press
    // afresh, or stands in where the press found none. Another field (the editor behind one that was closed, a
    // terminal clicked while speaking) never receives them; the press's field, no longer in front, then refuses
    // them and they are copied.
    if (found && (!snapshot_.storedTarget || sameField(*found, *snapshot_.storedTarget)))
        co_return found;
    // For example, press in A and release in B, or in no field, gives A as stored at the press.
    // With no field at either moment this is empty.
    co_return snapshot_.storedTarget;
}

Task<void> DictationFinish::stopResolvingTarget()
{
    if (!target_)
        co_return;
    // Cancelling only asks the task to stop. The wait below holds until it has ended, as it uses
    // this object.
    target_.cancel();
    try {
        co_await target_.untilDone();
    } catch (...) {
        // The target is no longer wanted, nor what stopped its resolution.
    }
}

// Gives the words, or empty once the failure has been told to the session. Cancellation alone
// leaves as an exception.
Task<std::optional<QString>> DictationFinish::recognise()
{
    try {
        // The hosted preview answers with the words and their cleaned form together; the second is
        // kept for formatPracticeEmail(), which then sends no request of its own.
        if (snapshot_.hostedPreview) {
            const OnboardingCloudResult preview =
                co_await session_.services().account.onboardingPreview(snapshot_.samples, snapshot_.lesson);
            previewCleaned_ = preview.cleaned;
            co_return preview.raw;
        }
        if (snapshot_.mode == ProcessingMode::api) {
            const bool fallback = session_.fields().autoFallback;
            // Carries the early end out of the handler, so that it is dealt with after the try.
            std::optional<StreamEndedEarly> early;
            try {
                co_return co_await cloudTranscript();
            } catch (const TaskCancelled&) {
                // Passed on so that a cancelled dictation does not start again on the local model.
                throw;
            } catch (const StreamEndedEarly& ended) {
                // A command or an edit is not carried out on part of what was said.
                if (snapshot_.command || snapshot_.selectedText)
                    throw;
                // Kept whether or not the fallback is on: the words that did arrive are used, and
                // the local model is not asked.
                early = ended;
            } catch (const std::exception&) {
                // Without the fallback, the error goes to the outer handler, which shows it and
                // ends the session.
                if (!fallback)
                    throw;
                if (!current())
                    throw TaskCancelled();
            }
            if (early)
                co_return keepWords(*early);
            // The cloud went away: this dictation finishes on this computer, and is cleaned here too.
            session_.recoverLocally(snapshot_.id);
            // Later stages read these fields: with mode local, manualCleanup() stays on this
            // computer and the history records the dictation as local.
            snapshot_.cloud.reset();
            snapshot_.mode = ProcessingMode::local;
            snapshot_.speechLabel = QStringLiteral("Local (cloud unavailable)");
            prompt_ = session_.fields().localPrompt;
        }
        co_return co_await session_.services().local.transcribe(snapshot_.samples, snapshot_.heard);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        // The outcome is noted before the session fails, and current_exception() has a value only
        // inside the handler.
        if (snapshot_.command)
            commandOutcome_ = CommandRouting::failureOutcome(std::current_exception());
        session_.fail(sentenceOf(std::current_exception()), snapshot_.id);
        co_return std::nullopt;
    }
}

QString DictationFinish::keepWords(const StreamEndedEarly& early)
{
    qCInfo(lifecycleLog) << "The speech stream ended early:" << early.sentence();
    notice_ = QStringLiteral("The speech service's stream ended early; the words it recognised before then were kept.");
    return early.words();
}

// Prefers the stream that ran while the user spoke and sends the whole recording only when there
// was none. With neither it throws, which leads to the local model if the fallback is on.
Task<QString> DictationFinish::cloudTranscript()
{
    if (snapshot_.live) {
        // Two seconds is the limit only when the local model can take over. Without a fallback no
        // limit is passed, since giving up would lose the dictation.
        const std::optional<Clock::Duration> limit =
            session_.fields().autoFallback ? std::optional<Clock::Duration>(std::chrono::seconds(2)) : std::nullopt;
        co_return co_await snapshot_.live->finalResult(limit);
    }
    if (snapshot_.cloud)
        co_return co_await CloudTranscription::transcribe(*snapshot_.cloud, snapshot_.samples);
    throw ZindleError(QStringLiteral("The API key is unavailable."));
}

// True lets the text go on. On false the session has already been failed with the refusal, so
// callers simply return.
bool DictationFinish::checkScript(const QString& text, const QString& refusal)
{
    if (!holdsForeignScript(text))
        return true;
    session_.fail(refusal, snapshot_.id);
    return false;
}

// Unlike clean(), a failed request here fails the practice instead of passing off basic formatting
// as the lesson's result.
Task<std::optional<DictationFinish::Cleaned>> DictationFinish::formatPracticeEmail(QString raw, QString sanitised)
{
    state_.phase = SessionPhase::cleaning;
    try {
        QString output;
        // The hosted preview's text comes first; a request is made only when there is none, and
        // that needs a client.
        if (previewCleaned_) {
            output = *previewCleaned_;
        } else if (!snapshot_.cloud) {
            throw ZindleError(QStringLiteral("Cloud email formatting is unavailable. Please try again."));
        } else {
            CloudCleanupRequest request{.text = sanitised, .prompt = prompt_, .options = snapshot_.cleanupOptions};
            output = co_await CloudCleanupDeadline::run(
                CloudCleanupDeadline::interactive, snapshot_.cloud->clean(std::move(request)));
        }
        const QString candidate = SpeechSanitizer::cleanedOutput(output, raw);
        // The lesson always resolves corrections and lists, whatever the user's own switches say.
        const PreparedDictation formatted = SpeechFormatter::prepare(sanitised, {.backtrack = true, .lists = true});
        // A rejected text does not fail the lesson: the rules' version is shown with the reason.
        if (const std::optional<QString> reason = CleanupPolicy::rejection(formatted.text, candidate)) {
            notice_ = *reason + QStringLiteral(" The original wording was kept.");
            co_return Cleaned{formatted.text};
        }
        co_return Cleaned{.text = candidate, .cleaned = true};
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        session_.fail(sentenceOf(std::current_exception()), snapshot_.id);
    }
    // Reached only after the failure was reported; run() sees the empty result and stops.
    co_return std::nullopt;
}

// Ends a practice by filling the onboarding page. It touches neither the target nor the history.
void DictationFinish::showPractice(const QString& raw, const QString& text, const Cleaned& cleaned)
{
    peers_.onboarding.practiceOperation = cleaned.operation;
    // One decimal place: 1.24 seconds after the release reads "1.2 s".
    peers_.onboarding.practiceLatency =
        QString::number(secondsBetween(snapshot_.releasedAt, Clock::current().now()), 'f', 1) + QStringLiteral(" s");
    // In an editing lesson the "before" text is the selection, not the spoken instruction.
    peers_.onboarding.practiceRawText = snapshot_.selectedText.value_or(raw);
    peers_.onboarding.practiceText = text;
    peers_.onboarding.practiceSucceeded = true;
    state_.message = notice_.value_or(QStringLiteral("Practice complete. Nothing was pasted or saved."));
    state_.phase = SessionPhase::complete;
    state_.overlayNotice = QStringLiteral("Done");
    session_.endOverlay(1.2, snapshot_.id);
}

// Finishes the text, files it, then inserts it. The order matters: the text must be final before
// it is recorded, and it is recorded before insertion so that a failed paste still leaves it in
// the recent dictations.
Task<void> DictationFinish::deliver(QString raw, Cleaned cleaned)
{
    const bool practice = session_.fields().onboardingPractice;
    // An edit's result is left as it is; the dictionary applies to other texts only.
    QString text = cleaned.operation == u"edit" ? cleaned.text : snapshot_.preferences.replaceDictionary(cleaned.text);
    if (snapshot_.cleanup && !snapshot_.selectedText && !practice)
        text = applyWritingStyle(snapshot_.preferences.style(snapshot_.bundleID), text);
    // Checked a second time because the cleanup, the dictionary or the style may have changed the
    // words since run() checked them.
    if (!checkScript(
            text, QStringLiteral("The result did not match the English language setting. Nothing was pasted.")))
        co_return;
    if (practice) {
        showPractice(raw, text, cleaned);
        co_return;
    }
    // Taken before the waits for the target and the insertion, so the recorded processing time
    // leaves them out.
    const Clock::TimePoint cleanedAt = Clock::current().now();
    const std::optional<InsertionTarget> target = co_await target_.untilDone();
    if (!current())
        co_return;

    bool leadingSpace = false;
    // A scratchpad entry has no cursor to continue from, and an edit replaces its selection.
    if (!snapshot_.scratchpad && !snapshot_.selectedText && target) {
        const std::optional<QString> before = co_await session_.services().inserter.textBeforeCursor(*target);
        if (!current())
            co_return;
        if (before) {
            // With cleanup off the words are not adjusted to what stands before them, but they may
            // still get a separating space.
            if (snapshot_.cleanup)
                text = CursorContinuation::adjust(text, before, snapshot_.cleanupOptions.vocabulary.split(u'\n')).text;
            // Decided on the adjusted text and kept apart from it, so the space goes only into the
            // field and not into the history or a clipboard copy.
            leadingSpace = CursorContinuation::needsSpace(*before, text);
        }
    }

    const Transcript note = transcriptOf(raw, text, cleaned.cleaned, target, cleanedAt);
    state_.lastTranscript = note;
    state_.recentDictations.update([&](std::vector<Transcript>& recent) {
        // An entry with the same id is replaced, not doubled. With c, b, a in the list, adding d
        // leaves d, c, b.
        std::erase_if(recent, [&](const Transcript& entry) { return entry.id == note.id; });
        recent.insert(recent.begin(), note);
        if (recent.size() > 3)
            recent.resize(3);
    });
    // Needs both the setting at the snapshot and the setting now, so history switched off in
    // between keeps the note out.
    const bool keep = snapshot_.history && settings_.historyEnabled;
    // The library changes now and is written in the background, once for the history and the note together: the
    // text goes in without waiting for the disk.
    peers_.notes.rememberClipboard({snapshot_.id, note.date, text, QStringLiteral("Dictation"), keep});
    std::optional<Task<std::optional<QString>>> saving;
    // Done even when the note is not kept, or words held earlier would outlive a history that has
    // since been switched off.
    session_.releaseUnsavedWords(snapshot_.id);
    if (keep)
        saving.emplace(peers_.notes.keepNote(note));

    InsertionResult result;
    std::optional<Task<std::optional<QString>>> scratchpadSaving;
    if (snapshot_.scratchpad) {
        scratchpadSaving.emplace(peers_.notes.addToScratchpad(text));
        // The scratchpad counts as delivered at once; a failed write is told later as a warning.
        result = InsertionResult{.delivered = true, .message = QStringLiteral("Added to your scratchpad.")};
    } else {
        result = co_await session_.services().inserter.insert(leadingSpace ? u' ' + text : text, target);
    }
    if (!current())
        co_return;

    // Recorded before the writes are awaited, so the disk does not count as latency.
    recordLatency({result, cleanedAt, routeNote_});
    co_await tellOutcome(result, text, std::move(scratchpadSaving), std::move(saving));
}

// Shows the outcome at once, then waits for the writes and shows it again with whatever they
// reported.
Task<void> DictationFinish::tellOutcome(InsertionResult result, QString text,
    std::optional<Task<std::optional<QString>>> scratchpadSaving, std::optional<Task<std::optional<QString>>> saving)
{
    QString message = result.message;
    // An unconfirmed paste is not treated as a failure: nothing is copied here and the phase below
    // is complete.
    if (!result.delivered && !result.pasteUnconfirmed) {
        if (session_.services().inserter.copy(text)) {
            state_.overlayNotice = QStringLiteral("Copied");
            message = QStringLiteral("Copied to clipboard and kept in recent dictations. ") + result.message;
            // The cue plays at three quarters of the set volume: 0.8 gives 0.6.
            if (settings_.soundEnabled)
                session_.services().cues.play(CueTone::delivered, float(settings_.soundVolume.get()) * 0.75f);
        } else {
            // The copy failed too, but deliver() has already put the words in the recent
            // dictations.
            state_.overlayNotice = QStringLiteral("In recents");
        }
    }
    const QString notice = notice_ ? u' ' + *notice_ : QString();
    state_.message = message + notice;
    state_.phase = result.delivered || result.pasteUnconfirmed ? SessionPhase::complete : SessionPhase::recovery;

    // A write that failed or had to wait says so once it has ended: the scratchpad's after its own sentence, the
    // note's last.
    if (scratchpadSaving) {
        if (const std::optional<QString> warning = co_await std::move(*scratchpadSaving))
            message += u' ' + *warning;
    }
    std::optional<QString> saveError;
    if (saving)
        saveError = co_await std::move(*saving);
    // The writes may end after another dictation has begun, whose message and overlay must not be
    // overwritten.
    if (!current())
        co_return;
    // Built again from its parts to keep the order: outcome, scratchpad warning, notice, then the
    // save error.
    state_.message = message + notice + (saveError ? u' ' + *saveError : QString());
    session_.endOverlay(3, snapshot_.id);
}

// Also used by run() for the words held before cleaning, with the stored target and the time
// recognition ended.
Transcript DictationFinish::transcriptOf(const QString& raw, const QString& text, bool cleaned,
    const std::optional<InsertionTarget>& target, Clock::TimePoint cleanedAt) const
{
    Transcript note;
    note.id = snapshot_.id;
    note.date = Clock::current().currentDateTime();
    note.raw = raw;
    note.text = text;
    note.duration = snapshot_.duration;
    note.mode = snapshot_.mode;
    note.appName = target ? target->appName : QStringLiteral("Quick note");
    // True for any change to the recognised words, even with no cleanup: raw "hello" delivered as
    // "Hello" counts.
    note.cleaned = cleaned || text != raw;
    note.projectID = snapshot_.projectID;
    // From the release to the given moment: released at 10.0 s and cleaned at 11.5 s gives 1.5.
    note.processingSeconds = secondsBetween(snapshot_.releasedAt, cleanedAt);
    note.cleanupRequested = snapshot_.cleanup;
    return note;
}

} // namespace zindle
