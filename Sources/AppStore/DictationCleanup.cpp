// The cleaning stage of the finishing task: the rules format the words, the session's route picks who cleans
// them (the rules, this computer or the cloud), and every output passes the same checks before it may replace the
// formatted words. A cleanup that fails or is refused never fails the dictation: the formatted words are delivered
// with a notice that says why.

#include "AppStore/DictationFinish.h"

#include "AppStore/HubLink.h"
#include "AppStore/LocalModelsLink.h"
#include "Cleanup/Cloud/CloudCleanupDeadline.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Cleanup/Guards/AnswerGuard.h"
#include "Cleanup/Guards/AutomaticDictationPolicy.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Cleanup/Rules/CursorContinuation.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Core/ZindleError.h"

namespace zindle {

namespace {

// Starts with a space because it is joined straight onto the end of a reason sentence.
const QString keepingFormatted = QStringLiteral(" Keeping the conservatively formatted transcript.");

qint64 millisecondsSince(Clock::TimePoint start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().now() - start).count();
}

} // namespace

// An empty return means only that the session is over. A cleanup that failed or was refused still
// returns the formatted words, through keepFormatted or accept.
Task<std::optional<DictationFinish::Cleaned>> DictationFinish::clean(QString raw, QString sanitised)
{
    // The clock starts before the formatting, so the time that cloudFailed reports covers the
    // rules, the request and any wait.
    Cleaning cleaning{.raw = raw, .sanitised = sanitised, .startedAt = Clock::current().now()};
    cleaning.formatted = SpeechFormatter::prepare(
        sanitised, {.backtrack = snapshot_.preferences.backtrackEnabled, .lists = snapshot_.preferences.listsEnabled});
    store_.phase = SessionPhase::cleaning;
    // Here an empty output means that no cleaner gave a text, which is not the same as the empty
    // result below.
    const std::optional<QString> output =
        store_.sessionAutomaticRouting_ ? co_await automaticCleanup(cleaning) : co_await manualCleanup(cleaning);
    // The await above can outlast the session, and accept and keepFormatted both write notice_, so
    // a session that has ended must leave first.
    if (!current())
        co_return std::nullopt;
    co_return output ? accept(cleaning, *output) : keepFormatted(cleaning);
}

// The route for a mode the user fixed. It goes by the snapshot, so a dictation whose recognition
// already fell back to this computer (mode local, cloud reset) is cleaned locally with the prompt
// that recognise() swapped in.
Task<std::optional<QString>> DictationFinish::manualCleanup(Cleaning cleaning)
{
    const bool cloud = snapshot_.mode == ProcessingMode::api;
    const AutomaticDictationPolicy::Decision decision = AutomaticDictationPolicy::decide(
        {cleaning.sanitised, cleaning.formatted, store_.sessionTone_, cloud, std::nullopt});
    // The rules' own text still goes through accept, where it is compared with itself.
    if (decision.cleanup == AutomaticDictationPolicy::Cleanup::rules)
        co_return cleaning.formatted.text;
    if (!cloud)
        co_return co_await localCleanup(cleaning, prompt_);
    // Words that hold a password, a code or medical details never leave this computer.
    if (AutomaticDictationPolicy::sensitiveContent().isFoundIn(cleaning.sanitised)) {
        // Empty leads to keepFormatted: without a local model, sensitive words get the basic
        // formatting rather than the cloud.
        if (!store_.cleanupInstalled)
            co_return std::nullopt;
        co_return co_await localCleanup(cleaning, store_.sessionLocalPrompt_);
    }
    // The api mode without a client is the case for which keepFormatted asks the user to unlock
    // the key.
    if (!snapshot_.cloud)
        co_return std::nullopt;
    try {
        // The await stays inside the try, or a failure would escape the handler. The handler takes
        // cancellation too, hence the token test that follows, and the fallback runs after it
        // because C++ allows no co_await in a handler.
        co_return co_await cloudCandidate(cleaning, prompt_);
    } catch (...) {}
    if (token_.stop_requested() || !store_.modelsInstalled || !store_.cleanupInstalled)
        co_return std::nullopt;
    co_return co_await cloudFailed(cleaning, false);
}

// The route for automatic sessions. It reads the store's mode and the network as they are now, not
// as they were at the release, and leaves in routeNote_ a reason that the latency record later
// carries.
Task<std::optional<QString>> DictationFinish::automaticCleanup(Cleaning cleaning)
{
    // All four must hold before the policy may pick the cloud: the api mode, the offline fallback,
    // a client in the snapshot and a working network.
    const bool cloudAllowed = store_.mode.get() == ProcessingMode::api && store_.automaticOfflineFallback &&
        snapshot_.cloud && !store_.networkOffline();
    const AutomaticDictationPolicy::Decision decision = AutomaticDictationPolicy::decide(
        {cleaning.sanitised, cleaning.formatted, store_.sessionTone_, cloudAllowed, std::nullopt});
    routeNote_ = decision.reason;
    switch (decision.cleanup) {
    case AutomaticDictationPolicy::Cleanup::rules:
        co_return cleaning.formatted.text;
    case AutomaticDictationPolicy::Cleanup::local:
        co_return co_await localCleanup(cleaning, store_.sessionLocalPrompt_);
    case AutomaticDictationPolicy::Cleanup::cloud:
        break;
    }
    // An onboarding practice may use the cloud whatever the mode; any other session needs the api
    // mode.
    if (!current() || (store_.mode.get() != ProcessingMode::api && !store_.sessionOnboardingPractice_))
        co_return std::nullopt;
    // Set before the request so that the strip shows the route while it runs; cloudFailed turns it
    // back to local.
    routeSession(ProcessingMode::api);
    const QString prompt = CleanupPolicy::cloudPrompt(snapshot_.cleanupOptions);
    // With no network or no client the request is skipped and control goes straight to the local
    // fallback.
    if (!store_.networkOffline() && snapshot_.cloud) {
        try {
            co_return co_await cloudCandidate(cleaning, prompt);
        } catch (...) {}
    }
    co_return co_await cloudFailed(cleaning, true);
}

// Cleans the rules' text, not the raw words. Any ordinary failure becomes an empty result, which
// the caller turns into the formatted words.
Task<std::optional<QString>> DictationFinish::localCleanup(Cleaning cleaning, QString prompt)
{
    try {
        co_return co_await store_.services_.local.clean(cleaning.formatted.text, prompt,
            {.editing = true,
                .backtrack = snapshot_.preferences.backtrackEnabled,
                .lists = snapshot_.preferences.listsEnabled});
    } catch (const TaskCancelled&) {
        // Cancellation must not look like a failed cleanup, or a stopped task would go on as if to
        // deliver.
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// The shared way back from the cloud to this computer. Only the automatic route rewrites the route
// note.
Task<std::optional<QString>> DictationFinish::cloudFailed(Cleaning cleaning, bool changesRouteNote)
{
    // A session that ended says nothing about the cloud, so it is not counted against it.
    if (!current())
        co_return std::nullopt;
    // Slow failures count against the cloud too: the time runs from the start of the cleaning.
    store_.cleanupHealth_.failed(millisecondsSince(cleaning.startedAt), Clock::current().currentDateTime());
    routeSession(ProcessingMode::local);
    if (changesRouteNote)
        routeNote_ = QStringLiteral("Cloud unavailable; local cleanup");
    std::optional<QString> output = co_await localCleanup(cleaning, store_.sessionLocalPrompt_);
    // Said only when the local cleanup gave a text; otherwise keepFormatted writes its own notice.
    if (output)
        notice_ = QStringLiteral("Cloud cleanup was unavailable; formatted locally.");
    co_return output;
}

// Gives the cloud's text or throws. Both callers catch everything, so a throw here means "try the
// local fallback" and does not end the dictation.
Task<QString> DictationFinish::cloudCandidate(Cleaning cleaning, QString prompt)
{
    const bool practice = store_.sessionOnboardingPractice_;
    // Asked twice, before the request and after it, because the user may leave the api mode while
    // it runs.
    const auto cloudServes = [&] { return current() && (store_.mode.get() == ProcessingMode::api || practice); };
    const bool offline = practice ? store_.networkPathOffline.get() : store_.networkOffline();
    if (!cloudServes() || offline || !snapshot_.cloud)
        throw ZindleError(QStringLiteral("Cloud cleanup is unavailable."));
    // A cleanup started at a pause serves only the same words; its failure asks the cloud no second time.
    std::optional<GatedCleanupResult> result = co_await snapshot_.early->result(cleaning.sanitised);
    if (result) {
        earlyResultUsed_ = true;
    } else {
        // The early result was matched on the sanitised words, while a direct request sends the
        // formatted ones.
        CloudCleanupRequest request{
            .text = cleaning.formatted.text, .prompt = prompt, .options = snapshot_.cleanupOptions};
        result = GatedCleanupResult::direct(co_await CloudCleanupDeadline::run(
            CloudCleanupDeadline::interactive, snapshot_.cloud->clean(std::move(request))));
    }
    // A text that arrives after the mode changed or the session ended is dropped before it can
    // touch the health record or the notes.
    if (!cloudServes())
        throw TaskCancelled();
    store_.cleanupHealth_.succeeded(result->decisionRoundTripMilliseconds, Clock::current().currentDateTime());
    routeNote_ = QStringLiteral("Direct cleanup \u00b7 no decision model");
    notice_.reset();
    co_return result->text;
}

// The first check that fails decides the notice and returns the rules' text; later checks are not
// reached. The checks run on the candidate after cleanedOutput, the same text that is delivered if
// it passes.
DictationFinish::Cleaned DictationFinish::accept(const Cleaning& cleaning, const QString& output)
{
    const QString& formatted = cleaning.formatted.text;
    const QString candidate = SpeechSanitizer::cleanedOutput(output, cleaning.raw);
    if (const std::optional<QString> reason = CleanupPolicy::rejection(formatted, candidate)) {
        notice_ = *reason + keepingFormatted;
        return Cleaned{formatted};
    }
    if (const std::optional<AnswerGuard::Reason> reason = AnswerGuard::reason(formatted, candidate)) {
        // Only the reason is logged, not the user's words.
        qCInfo(lifecycleLog, "Cleanup answer guard kept the prepared text: %s", qUtf8Printable(rawValue(*reason)));
        notice_ = QStringLiteral("The cleanup looked like a reply, not your words.") + keepingFormatted;
        return Cleaned{formatted};
    }
    const std::optional<QString>& before = snapshot_.cleanupOptions.before;
    // Without text from before the cursor there is nothing to compare, and the check is skipped.
    if (before && CursorContinuation::repeatsContext(candidate, *before)) {
        qCInfo(lifecycleLog, "Cleanup answer guard kept the prepared text: repeated_context");
        notice_ = QStringLiteral("The cleanup repeated text already in the field.") + keepingFormatted;
        return Cleaned{formatted};
    }
    return Cleaned{.text = candidate, .cleaned = true};
}

DictationFinish::Cleaned DictationFinish::keepFormatted(const Cleaning& cleaning)
{
    // For example, mode api with no client asks for the key, while mode local, or a dictation that
    // fell back to local, gets the general sentence.
    notice_ = snapshot_.mode == ProcessingMode::api && !snapshot_.cloud
        ? QStringLiteral("Speech was captured. Unlock OpenRouter in Processing to restore AI cleanup; basic "
                         "formatting was used.")
        : QStringLiteral("Cleanup wasn't available.") + keepingFormatted;
    return Cleaned{cleaning.formatted.text};
}

void DictationFinish::routeSession(ProcessingMode route)
{
    // Changes the route of this session only; the mode the user chose stays as it is.
    store_.sessionMode_ = route;
    if (store_.hub_)
        store_.hub_->refreshStrip();
}

} // namespace zindle
