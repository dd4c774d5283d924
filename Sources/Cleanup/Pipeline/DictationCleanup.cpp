#include "Cleanup/Pipeline/DictationCleanup.h"

#include "Cleanup/Cloud/CloudCleanupDeadline.h"
#include "Cleanup/Cloud/EarlyCloudCleanup.h"
#include "Cleanup/Guards/AnswerGuard.h"
#include "Cleanup/Guards/AutomaticDictationPolicy.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Cleanup/Rules/CursorContinuation.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"
#include "Core/ZindleError.h"
#include "Support/Async/Clock.h"

#include <QLoggingCategory>

namespace zindle {

namespace {

// The controller's lifecycle log, where the guards' refusals are told.
Q_LOGGING_CATEGORY(cleanupLog, "Lifecycle")

const QString keepingFormatted = QStringLiteral(" Keeping the conservatively formatted transcript.");

qint64 millisecondsSince(Clock::TimePoint start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().now() - start).count();
}

// One dictation's cleaning. Each road gives the output to check, or nothing when its cleanup failed.
class Cleaning
{
public:
    Cleaning(DictationCleanupContext context, DictationCleanupHost& host)
        : context_(std::move(context)),
          host_(host),
          formatted_(
              SpeechFormatter::prepare(context_.sanitised, {.backtrack = context_.backtrack, .lists = context_.lists})),
          startedAt_(Clock::current().now())
    {
        outcome_.notice = context_.notice;
    }

    Task<std::optional<DictationCleanupOutcome>> run();

private:
    Task<std::optional<QString>> manualCleanup();
    Task<std::optional<QString>> automaticCleanup();
    Task<std::optional<QString>> localCleanup(QString prompt);
    // After a cloud cleanup failed, unless the session ended: the failure is recorded and the words are cleaned
    // on this computer.
    Task<std::optional<QString>> cloudFailed(bool changesRouteNote);
    // The cloud's cleanup of the formatted words: the early cleanup's when it was made for the same words, else a
    // request under the interactive deadline. Throws when the cloud cannot or did not serve this dictation.
    Task<QString> cloudCandidate(QString prompt);
    // The acceptance checks every output passes: it changes no meaning, reads as the user's words rather than a
    // reply, and does not repeat what the field already holds. A refused output leaves the formatted words.
    void accept(const QString& output);
    // A cleanup that failed leaves the formatted words, with the notice that says so.
    void keepFormatted();
    void keep(const QString& notice);

    DictationCleanupContext context_;
    DictationCleanupHost& host_;
    PreparedDictation formatted_;
    Clock::TimePoint startedAt_;
    DictationCleanupOutcome outcome_;
};

Task<std::optional<DictationCleanupOutcome>> Cleaning::run()
{
    const std::optional<QString> output =
        context_.automaticRouting ? co_await automaticCleanup() : co_await manualCleanup();
    if (!host_.current())
        co_return std::nullopt;
    if (output)
        accept(*output);
    else
        keepFormatted();
    co_return outcome_;
}

Task<std::optional<QString>> Cleaning::manualCleanup()
{
    const bool cloud = context_.mode == ProcessingMode::api;
    const AutomaticDictationPolicy::Decision decision =
        AutomaticDictationPolicy::decide({context_.sanitised, formatted_, context_.tone, cloud, std::nullopt});
    if (decision.cleanup == AutomaticDictationPolicy::Cleanup::rules)
        co_return formatted_.text;
    if (!cloud)
        co_return co_await localCleanup(context_.prompt);
    // Words that hold a password, a code or medical details never leave this computer.
    if (AutomaticDictationPolicy::sensitiveContent().isFoundIn(context_.sanitised)) {
        if (!host_.cleanupModelInstalled())
            co_return std::nullopt;
        co_return co_await localCleanup(context_.localPrompt);
    }
    if (!context_.cloud)
        co_return std::nullopt;
    try {
        co_return co_await cloudCandidate(context_.prompt);
    } catch (...) {}
    if ((co_await currentStopToken()).stop_requested() || !host_.speechModelInstalled() ||
        !host_.cleanupModelInstalled())
        co_return std::nullopt;
    co_return co_await cloudFailed(false);
}

Task<std::optional<QString>> Cleaning::automaticCleanup()
{
    const bool cloudAllowed =
        host_.cloudMode() && context_.automaticOfflineFallback && context_.cloud && !host_.offline();
    const AutomaticDictationPolicy::Decision decision =
        AutomaticDictationPolicy::decide({context_.sanitised, formatted_, context_.tone, cloudAllowed, std::nullopt});
    outcome_.routeNote = decision.reason;
    switch (decision.cleanup) {
    case AutomaticDictationPolicy::Cleanup::rules:
        co_return formatted_.text;
    case AutomaticDictationPolicy::Cleanup::local:
        co_return co_await localCleanup(context_.localPrompt);
    case AutomaticDictationPolicy::Cleanup::cloud:
        break;
    }
    if (!host_.current() || (!host_.cloudMode() && !context_.practice))
        co_return std::nullopt;
    host_.route(ProcessingMode::api);
    const QString prompt = CleanupPolicy::cloudPrompt(context_.options);
    if (!host_.offline() && context_.cloud) {
        try {
            co_return co_await cloudCandidate(prompt);
        } catch (...) {}
    }
    co_return co_await cloudFailed(true);
}

Task<std::optional<QString>> Cleaning::localCleanup(QString prompt)
{
    try {
        co_return co_await host_.cleanLocally(
            formatted_.text, prompt, {.editing = true, .backtrack = context_.backtrack, .lists = context_.lists});
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

Task<std::optional<QString>> Cleaning::cloudFailed(bool changesRouteNote)
{
    if (!host_.current())
        co_return std::nullopt;
    // Slow failures count against the cloud too: the time runs from the start of the cleaning.
    host_.cloudHealth().failed(millisecondsSince(startedAt_), Clock::current().currentDateTime());
    host_.route(ProcessingMode::local);
    if (changesRouteNote)
        outcome_.routeNote = QStringLiteral("Cloud unavailable; local cleanup");
    std::optional<QString> output = co_await localCleanup(context_.localPrompt);
    if (output)
        outcome_.notice = QStringLiteral("Cloud cleanup was unavailable; formatted locally.");
    co_return output;
}

Task<QString> Cleaning::cloudCandidate(QString prompt)
{
    const auto cloudServes = [&] { return host_.current() && (host_.cloudMode() || context_.practice); };
    const bool offline = context_.practice ? host_.pathOffline() : host_.offline();
    if (!cloudServes() || offline || !context_.cloud)
        throw ZindleError(QStringLiteral("Cloud cleanup is unavailable."));
    // A cleanup started at a pause serves only the same words; its failure asks the cloud no second time.
    std::optional<GatedCleanupResult> result = co_await context_.early->result(context_.sanitised);
    if (result) {
        outcome_.earlyResultUsed = true;
    } else {
        CloudCleanupRequest request{.text = formatted_.text, .prompt = prompt, .options = context_.options};
        result = GatedCleanupResult::direct(co_await CloudCleanupDeadline::run(
            CloudCleanupDeadline::interactive, context_.cloud->clean(std::move(request))));
    }
    if (!cloudServes())
        throw TaskCancelled();
    host_.cloudHealth().succeeded(result->decisionRoundTripMilliseconds, Clock::current().currentDateTime());
    outcome_.routeNote = QStringLiteral("Direct cleanup \u00b7 no decision model");
    outcome_.notice.reset();
    co_return result->text;
}

void Cleaning::accept(const QString& output)
{
    const QString candidate = SpeechSanitizer::cleanedOutput(output, context_.raw);
    if (const std::optional<QString> reason = CleanupPolicy::rejection(formatted_.text, candidate))
        return keep(*reason + keepingFormatted);
    if (const std::optional<AnswerGuard::Reason> reason = AnswerGuard::reason(formatted_.text, candidate)) {
        qCInfo(cleanupLog, "Cleanup answer guard kept the prepared text: %s", qUtf8Printable(rawValue(*reason)));
        return keep(QStringLiteral("The cleanup looked like a reply, not your words.") + keepingFormatted);
    }
    const std::optional<QString>& before = context_.options.before;
    if (before && CursorContinuation::repeatsContext(candidate, *before)) {
        qCInfo(cleanupLog, "Cleanup answer guard kept the prepared text: repeated_context");
        return keep(QStringLiteral("The cleanup repeated text already in the field.") + keepingFormatted);
    }
    outcome_.text = candidate;
    outcome_.cleaned = true;
}

void Cleaning::keepFormatted()
{
    keep(context_.mode == ProcessingMode::api && !context_.cloud
            ? QStringLiteral("Speech was captured. Unlock OpenRouter in Processing to restore AI cleanup; basic "
                             "formatting was used.")
            : QStringLiteral("Cleanup wasn't available.") + keepingFormatted);
}

void Cleaning::keep(const QString& notice)
{
    outcome_.notice = notice;
    outcome_.text = formatted_.text;
    outcome_.cleaned = false;
}

} // namespace

Task<std::optional<DictationCleanupOutcome>> cleanDictation(DictationCleanupContext context, DictationCleanupHost& host)
{
    Cleaning cleaning(std::move(context), host);
    co_return co_await cleaning.run();
}

} // namespace zindle
