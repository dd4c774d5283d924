/*
 * Two coroutine checks that gather their findings in a JSON report, write it to a path and turn it
 * into an exit code. In run() the decoded recording becomes a transcript and the transcript
 * becomes the input of the first cleanup, while two fixed texts go through the same cleanup model.
 * memory() instead switches model retention off and on and counts what stays resident in between.
 * Both judge the run by reading fields back from the report, after the try block, so the verdict
 * rests on the values that were written. An exception caught on the way becomes a printed line and
 * exit code 1.
 */
#include "Verification/LocalVerification.h"

#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Comparison/AudioFileSamples.h"
#include "Core/ZindleError.h"
#include "Speech/Local/LocalModels.h"
#include "Storage/AppPaths.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Failure.h"
#include "Support/Async/SerialWorker.h"
#include "Verification/VerificationSupport.h"

#include <QJsonObject>

#include <cmath>

namespace zindle {

namespace {

// Holds a filler word, a doubled "the" and a day that the speaker takes back. run() passes only if
// the cleaned text names Wednesday and no longer Tuesday.
const QString correctionInput = QStringLiteral(
    "Um can you send the the revised file on Tuesday sorry Wednesday. I think the budget is about forty pounds.");
const QString notesInput = QStringLiteral(
    "Note 1: We are building a Mac dictation app. Note 2: The first release supports English. Note 3: We need to "
    "test insertion in Mail and Chrome before launch.");
const QString summaryPrompt = QStringLiteral(
    "Summarise these project notes in three brief bullets. Preserve the facts. Only include tasks explicitly "
    "mentioned. Return only the summary.");
// Shared by the cleanups of both checks, so that their results differ by text and prompt and not
// by options.
const LocalCleanupOptions plainCleanup{.editing = false, .backtrack = true, .lists = true};

QString progressLine(const QString& label, double fraction)
{
    // The percentage is cut, not rounded: 0.999 shows as 99%, and 100% appears only once the
    // fraction reaches 1. A fraction that is not finite shows as "?%", because converting such a
    // value to an integer is undefined.
    const double percent = fraction * 100;
    return label + QStringLiteral(": ") +
        (std::isfinite(percent) ? QString::number(qint64(std::trunc(percent))) : QStringLiteral("?")) + u'%';
}

Task<std::vector<float>> decode(QString path)
{
    // The worker lives in the coroutine's frame, so it stays alive until the awaited job has
    // delivered its samples. The path is taken by value for the same reason: a reference could
    // dangle across the suspension.
    SerialWorker worker(QStringLiteral("Test audio"));
    co_return co_await worker.run([path] { return decodeTo16kMono(path); });
}

double since(std::int64_t start)
{
    return Verification::secondsSince(start);
}

} // namespace

Task<int> LocalVerification::run(QString audioPath, QString outputPath, QUrl modelHub)
{
    LocalModels models(LocalModelsSetup{.modelsRoot = AppPaths::modelsFolder(), .hub = std::move(modelHub)});
    // Declared outside the try block because the checks after it read the texts back from here.
    QJsonObject report;
    try {
        // One missing model is enough to start the installation; with both present the hub is not
        // asked for anything here.
        if (!models.isInstalled() || !models.hasCleanupModel()) {
            co_await models.install(
                [](QString label, double fraction) { Verification::printLine(progressLine(label, fraction)); });
        }
        // Warming up comes before the first time stamp, so that loading the models is not counted
        // as transcription time. A Failure during it does not end the run, as awaitWarmUp swallows
        // it.
        co_await Verification::awaitWarmUp(models);
        const std::vector<float> samples = co_await decode(audioPath);

        std::int64_t start = Verification::wallMilliseconds();
        const QString transcript = co_await models.transcribe(samples);
        const double transcriptionSeconds = since(start);
        // Stamped anew, so that the cleanup figure leaves out the transcription before it. The two
        // fixed texts below are not timed.
        start = Verification::wallMilliseconds();
        const CleanupSwitches switches{.british = true, .backtrack = true, .lists = true};
        const QString cleaned =
            co_await models.clean(transcript, CleanupPolicy::prompt(u"Zindle", switches), plainCleanup);
        const double cleanupSeconds = since(start);
        const QString correction =
            co_await models.clean(correctionInput, CleanupPolicy::prompt(u"", switches), plainCleanup);
        const QString summary = co_await models.clean(notesInput, summaryPrompt, plainCleanup);

        // The cleanup warning is only recorded: a rejected cleanup does not fail the run by
        // itself. The audio length follows from the 16 kHz sample rate, so 48000 samples give 3.0
        // seconds.
        report = QJsonObject{
            {QStringLiteral("raw"), transcript},
            {QStringLiteral("cleaned"), cleaned},
            {QStringLiteral("cleanupWarning"),
                CleanupPolicy::rejection(transcript, cleaned).value_or(QStringLiteral("none"))},
            {QStringLiteral("correctionExample"), correction},
            {QStringLiteral("projectSummary"), summary},
            {QStringLiteral("transcriptionSeconds"), transcriptionSeconds},
            {QStringLiteral("cleanupSeconds"), cleanupSeconds},
            {QStringLiteral("audioSeconds"), double(samples.size()) / 16000.0},
            {QStringLiteral("speechModel"), models.speechName()},
            {QStringLiteral("cleanupModel"), QStringLiteral("mlx-community/Qwen2.5-1.5B-Instruct-4bit")},
            {QStringLiteral("microphoneUsed"), false},
            {QStringLiteral("cloudInferenceUsed"), false},
        };
        // Written before the texts are judged, so that a run that misses the expectations still
        // leaves its report behind. An exception from the write ends in the handler below.
        Verification::writeReportAtomically(outputPath, report);
    } catch (const std::exception&) {
        // The exception is caught without a name, so its text is fetched through
        // std::current_exception, which refers to it only while this handler runs.
        Verification::printLine(QStringLiteral("Local verification failed: ") + sentenceOf(std::current_exception()));
        co_return 1;
    }
    // The indented JSON ends in a line break and printLine adds its own; trimming avoids an empty
    // line.
    Verification::printLine(QString::fromUtf8(Verification::reportText(report)).trimmed());

    // Lower-cased so that the day names match however the model capitalises them.
    const QString correction = report.value(QStringLiteral("correctionExample")).toString().toLower();
    // "Can you send the revised file on Wednesday?" meets the correction check, while "on Tuesday,
    // sorry, Wednesday" fails it for still naming the day taken back. The other texts need only be
    // non-empty, since a model's exact wording cannot be predicted.
    const bool met = !report.value(QStringLiteral("raw")).toString().isEmpty() &&
        !report.value(QStringLiteral("cleaned")).toString().isEmpty() && correction.contains(u"wednesday") &&
        !correction.contains(u"tuesday") && !report.value(QStringLiteral("projectSummary")).toString().isEmpty();
    if (!met) {
        Verification::printLine(QStringLiteral("Local verification did not meet the expected output checks."));
        co_return 1;
    }
    co_return 0;
}

Task<int> LocalVerification::memory(QString outputPath)
{
    LocalModels models(LocalModelsSetup{.modelsRoot = AppPaths::modelsFolder()});
    QJsonObject report;
    try {
        // This check does not install anything: missing models end it with a message and exit code
        // 1.
        if (!models.isInstalled() || !models.hasCleanupModel())
            throw ZindleError(QStringLiteral("Install local models before running the memory check."));
        // Preparing and then cleaning one short text puts the cleanup model to work before the
        // "before" figures are taken, so they describe models in use.
        co_await models.prepare();
        co_await models.clean(
            QStringLiteral("Hello."), QStringLiteral("Return only the supplied text, unchanged."), plainCleanup);
        const int residentBefore = models.residentModelCount();
        const LocalModels::MemoryFigures before = models.memoryFigures();

        models.setRetainingModels(false);
        // Gives the release 100 ms to happen before the models are counted again.
        co_await sleepFor(Clock::Duration(100));
        const int residentAfter = models.residentModelCount();
        const LocalModels::MemoryFigures after = models.memoryFigures();

        // Silence reaches no recogniser: the detector turns it away first.
        const std::vector<float> silence(3200, 0.0f);
        co_await models.transcribe(silence);
        // With retention off, even a call that goes through the manager must leave no model
        // behind, so 0 is expected here.
        const int residentAfterNonRetainedLoad = models.residentModelCount();
        models.setRetainingModels(true);
        co_await models.transcribe(silence);
        co_await models.prepare();
        const int residentAfterReturningLocal = models.residentModelCount();
        // Retention ends once more before the report is built, so downloadsPreserved is asked
        // after the models have been let go of a second time.
        models.setRetainingModels(false);

        report = QJsonObject{
            {QStringLiteral("residentBefore"), residentBefore},
            {QStringLiteral("residentAfter"), residentAfter},
            {QStringLiteral("residentAfterNonRetainedLoad"), residentAfterNonRetainedLoad},
            {QStringLiteral("residentAfterReturningLocal"), residentAfterReturningLocal},
            {QStringLiteral("mlxActiveBytesBefore"), qint64(before.cleanupModelBytes)},
            {QStringLiteral("mlxActiveBytesAfter"), qint64(after.cleanupModelBytes)},
            {QStringLiteral("footprintBytesBefore"), qint64(before.residentBytes)},
            {QStringLiteral("footprintBytesAfter"), qint64(after.residentBytes)},
            {QStringLiteral("downloadsPreserved"), models.isInstalled()},
            {QStringLiteral("cloudUsed"), false},
        };
        // writeReport answers with a bool; throwing here sends a failed write through the same
        // handler as the other failures.
        if (!Verification::writeReport(outputPath, report))
            throw ZindleError(QStringLiteral("The report could not be written to ") + outputPath + u'.');
    } catch (const std::exception&) {
        Verification::printLine(QStringLiteral("Memory verification failed: ") + sentenceOf(std::current_exception()));
        co_return 1;
    }
    // A missing key reads as 0, so a misspelt "before" key would fail the check.
    const auto integer = [&](const char* key) { return report.value(QLatin1String(key)).toInteger(); };
    // The cleanup model's bytes must fall below a tenth: from 900000000 to under 90000000. If they
    // were 0 to begin with, the comparison is 0 < 0 and the check fails. The footprint figures and
    // downloadsPreserved are reported but do not decide.
    const bool held = integer("residentBefore") == 2 && integer("residentAfter") == 0 &&
        integer("residentAfterNonRetainedLoad") == 0 && integer("residentAfterReturningLocal") == 2 &&
        integer("mlxActiveBytesAfter") < integer("mlxActiveBytesBefore") / 10;
    co_return held ? 0 : 1;
}

} // namespace zindle
