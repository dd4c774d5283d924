// The streaming pipeline comparison as the lab runs it: the length gate, the kept capture, and the trial of the two
// arms of OpenAIComparison, filed in their own order with the models shown.

#include "Comparison/ModelComparison.h"
#include "Comparison/OpenAIComparison.h"

namespace zindle {
namespace {

constexpr std::size_t shortestSamples = 1600; // 0.1 s
constexpr std::size_t longestSamples = 960000; // 60 s

} // namespace

void ModelComparison::compareDirect(std::vector<float> samples)
{
    if (!directSettings_)
        return;
    if (samples.size() < shortestSamples || samples.size() > longestSamples) {
        status = QStringLiteral("Use a recording between 0.1 and 60 seconds.");
        directSettings_.reset();
        return;
    }
    keepCapture(samples);
    captureSummary = QStringLiteral("Same %1-second recording replayed to both models at real time.")
                         .arg(ComparisonExport::decimals(double(samples.size()) / 16000, 1));
    processing = true;
    status =
        QStringLiteral("Replaying the same audio to both streaming models, then formatting each complete transcript…");
    operation_ = spawn(directRun(std::move(samples), *directSettings_, openAIChallenger));
}

Task<void> ModelComparison::directRun(std::vector<float> samples, StreamingComparisonSetup setup, QString challenger)
{
    const std::stop_token stop = co_await currentStopToken();
    const std::size_t sampleCount = samples.size();
    std::optional<std::vector<ComparisonOutput>> outputs;
    try {
        outputs = co_await OpenAIComparison::run(std::move(samples), std::move(setup), std::move(challenger));
    } catch (const TaskCancelled&) {}
    directSettings_.reset();
    if (stop.stop_requested() || !outputs) {
        endRun(QStringLiteral("Comparison cancelled."));
        co_return;
    }
    file(std::move(*outputs), sampleCount, TrialKind::streaming);
    endRun(QStringLiteral("Compare wording and time after simulated release. No text was pasted; normal dictation "
                          "still uses your selected model."));
}

} // namespace zindle
