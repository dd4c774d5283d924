// The dispatcher of every recording outside the streaming mode, and the local speech comparison: the speech engine
// in its own program against the previous local recogniser, both cleaned by the same local cleanup.

#include "Comparison/CleanupChain.h"
#include "Comparison/ComparisonShuffle.h"
#include "Comparison/ModelComparison.h"
#include "Comparison/QuomiRunner.h"
#include "Core/WaveEncoder.h"
#include "Support/Files/Files.h"

#include <QFile>

namespace zindle {
namespace {

constexpr std::size_t shortestSamples = 1601; // more than 0.1 s
constexpr std::size_t silenceBeforeEngine = 8000; // 0.5 s, which the engine needs before the first word

// Throws FileFailure when the file can't be opened, is written short or can't be flushed. The
// explicit flush brings out a late write error, such as a full disk, here, where it can still be
// reported.
void writeWav(const QString& path, const std::vector<float>& samples)
{
    QFile file(path);
    const QByteArray wav = WaveEncoder::encode(samples, 16000);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size() || !file.flush())
        throw FileFailure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace

QString ModelComparison::closingSentence(std::exception_ptr error, const std::stop_token& stop)
{
    // A cancelled run says so, whatever the error that unwound it.
    if (stop.stop_requested())
        return QStringLiteral("Comparison cancelled.");
    // sentenceOf() may itself throw; the caller is already handling an error and still needs a
    // sentence to close with.
    try {
        return QStringLiteral("Comparison failed: ") + sentenceOf(error);
    } catch (...) {
        return QStringLiteral("Comparison failed: the operation stopped unexpectedly.");
    }
}

// Does nothing until a start() has stored settings. The Smart mode is tested before the keys, so
// it wins over cloud recognition, and local speech is what remains. A recording of 1600 samples is
// refused, one of 1601 goes on.
void ModelComparison::compare(std::vector<float> samples)
{
    if (!settings_)
        return;
    if (samples.size() < shortestSamples) {
        status = QStringLiteral("That recording was too short. Please try again.");
        return;
    }
    if (localSmartComparison) {
        compareSmart(std::move(samples), *settings_);
        return;
    }
    if (cloudKeys_) {
        compareRecognition(std::move(samples), *cloudKeys_);
        return;
    }
    processing = true;
    status = QStringLiteral("Preparing the comparison…");
    operation_ = spawn(localRun(std::move(samples), *settings_));
}

// Both arms pass through here with the same settings, so their texts differ by recognition and not
// by the cleanup rules. The cleanup time covers the whole chain, not just the model call, and a
// refused cleanup leaves its reason in `fallback`.
Task<ComparisonOutput> ModelComparison::localOutput(
    QString model, QString raw, double speechSeconds, double loadSeconds, Settings settings)
{
    const Clock::TimePoint start = Clock::current().now();
    const CleanedTranscript cleaned =
        co_await CleanupChain::clean(raw, {settings.backtrack, settings.lists}, [this, settings](QString formatted) {
            return local_.clean(std::move(formatted), settings.prompt, {true, settings.backtrack, settings.lists});
        });
    ComparisonOutput output;
    output.model = std::move(model);
    output.raw = std::move(raw);
    output.text = cleaned.text;
    output.speechSeconds = speechSeconds;
    output.cleanupSeconds = secondsBetween(start, Clock::current().now());
    output.loadSeconds = loadSeconds;
    output.fallback = cleaned.rejection;
    co_return output;
}

Task<void> ModelComparison::localRun(std::vector<float> samples, Settings settings)
{
    // Fetched up front because the handler below needs it and C++ does not allow co_await inside a
    // catch block.
    const std::stop_token stop = co_await currentStopToken();
    QString closing;
    std::optional<ComparisonFolder> folder;
    try {
        // This exit comes before the retaining switch and the folder, so it has nothing to restore
        // or remove.
        if (!co_await local_.comparisonContainsSpeech(samples)) {
            endRun(QStringLiteral("No speech detected. Please try again."));
            co_return;
        }
        // One model at a time: the runner loads its own engine while the app's models are out of memory.
        local_.setRetainingModels(false);
        co_await throwIfCancelled();

        folder.emplace();
        // The path is also kept in the member so that abandonRun() can remove the folder when the
        // program quits before this coroutine gets to its end.
        workingFolder_ = folder->path();
        // Only the engine hears the added silence: 32000 samples become 40000 in its file, while
        // the baseline and the trial's length use the untouched recording.
        std::vector<float> padded(silenceBeforeEngine, 0.0f);
        padded.insert(padded.end(), samples.begin(), samples.end());
        const QString wav = folder->filePath(QStringLiteral("recording.wav"));
        writeWav(wav, padded);
        status = QStringLiteral("Comparing your recording…");
        const QuomiResult engine = co_await runner_->run(engineModelFolder(), wav, folder->path());
        co_await throwIfCancelled();

        // Retaining is switched back on only after the engine's run has ended. prepare() then
        // loads the models under its own timer, which keeps loading out of the baseline's speech
        // time.
        local_.setRetainingModels(true);
        Clock::TimePoint mark = Clock::current().now();
        co_await local_.prepare();
        const double loadSeconds = secondsBetween(mark, Clock::current().now());
        mark = Clock::current().now();
        QString baseline = co_await local_.transcribeBaseline(samples);
        const double speechSeconds = secondsBetween(mark, Clock::current().now());

        std::vector<ComparisonOutput> outputs;
        outputs.push_back(co_await localOutput(
            QStringLiteral("Parakeet 110M · previous"), std::move(baseline), speechSeconds, loadSeconds, settings));
        outputs.push_back(co_await localOutput(
            QStringLiteral("Quomi · selected"), engine.raw, engine.speechSeconds, engine.loadSeconds, settings));
        co_await throwIfCancelled();
        // Labels follow position, so without the coin the previous model would always be "A" and
        // the trial would not be blind.
        if (!ComparisonShuffle::coin())
            std::swap(outputs[0], outputs[1]);
        file(std::move(outputs), samples.size(), TrialKind::blind);
        closing = QStringLiteral("Choose the better wording before revealing the models.");
    } catch (...) {
        closing = closingSentence(std::current_exception(), stop);
    }
    // Success, failure and cancellation all meet here: the folder goes, the member is emptied so
    // that abandonRun() has nothing left to remove, and the user's own retaining choice replaces
    // the run's. endRun() comes last because it frees the lab for another start.
    folder.reset();
    workingFolder_.clear();
    local_.setRetainingModels(settings.retain);
    endRun(closing);
}

} // namespace zindle
