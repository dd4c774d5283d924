// The cloud recognition comparison: one recording through Deepgram streamed with and without the live input
// levelling, and through one batch model on OpenRouter, raw words side by side with no cleanup.

#include "Cleanup/Cloud/CloudProvider.h"
#include "Comparison/ComparisonShuffle.h"
#include "Comparison/ModelComparison.h"
#include "Comparison/ReplayPacing.h"
#include "Speech/Cloud/CloudTranscription.h"
#include "Speech/Streaming/DeepgramSocket.h"
#include "Speech/Streaming/StreamingSpeech.h"

#include <cmath>

using namespace std::chrono_literals;

namespace zindle {
namespace {

constexpr std::size_t longestSamples = 960000; // 60 s

QString captureSummary(const std::vector<float>& samples)
{
    float peak = 0;
    std::size_t clipped = 0;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
        if (std::abs(sample) >= 0.999f)
            ++clipped;
    }
    // The floor keeps log10 away from zero: a silent recording reads as -120.0 dBFS instead of
    // minus infinity.
    const float peakLevel = 20.0f * std::log10(std::max(peak, 0.000001f));
    const double clippedPercent = samples.empty() ? 0.0 : double(clipped) / double(samples.size()) * 100;
    return QStringLiteral("Captured %1 s · peak %2 dBFS · %3% clipped samples. Playback uses the original capture.")
        .arg(ComparisonExport::decimals(double(samples.size()) / 16000, 1), ComparisonExport::decimals(peakLevel, 1),
            ComparisonExport::decimals(clippedPercent, 2));
}

// Makes a failed arm an ordinary output with a reason, so the remaining arms still run and the
// trial is still filed. Its text stays empty and its times stay zero.
ComparisonOutput recognitionFailure(QString label, const QString& description)
{
    ComparisonOutput output;
    output.model = std::move(label);
    output.fallback = QStringLiteral("Recognition failed: ") + description;
    return output;
}

} // namespace

void ModelComparison::compareRecognition(std::vector<float> samples, CloudKeys keys)
{
    if (samples.size() > longestSamples) {
        status = QStringLiteral("Please use a recording under 60 seconds for this comparison.");
        return;
    }
    // Read once, so the label and the model sent always belong together even if the setting
    // changes during the run. Every id but the first gets the Whisper label, so a further
    // challenger needs its own case here.
    const QString model = challenger;
    const QString batchLabel = model == QLatin1StringView("openai/gpt-4o-transcribe")
        ? QStringLiteral("GPT-4o Transcribe")
        : QStringLiteral("Whisper large v3 turbo");
    keepCapture(samples);
    // The namespace is spelled out because the member `captureSummary` hides the function of the
    // same name.
    captureSummary = zindle::captureSummary(samples);
    processing = true;
    status = QStringLiteral("Comparing the same recording across three recognition paths…");
    operation_ = spawn(recognitionRun(std::move(samples), std::move(keys), batchLabel, model));
}

// Runs the arms one after another on the same samples. Each arm catches whatever it throws, a
// cancellation included, so a stop never unwinds this coroutine; the token has to be asked before
// each arm and once more before filing.
Task<void> ModelComparison::recognitionRun(
    std::vector<float> samples, CloudKeys keys, QString batchLabel, QString model)
{
    const std::stop_token stop = co_await currentStopToken();
    std::vector<ComparisonOutput> outputs;
    for (const bool levelled : {true, false}) {
        if (stop.stop_requested())
            break;
        const QString label = levelled ? QStringLiteral("Deepgram Nova-3 · current levelling")
                                       : QStringLiteral("Deepgram Nova-3 · original audio");
        status = QStringLiteral("Testing ") + label + QStringLiteral("…");
        outputs.push_back(co_await deepgramArm(samples, keys.deepgram, label, levelled));
    }
    if (!stop.stop_requested()) {
        const QString label = batchLabel + QStringLiteral(" · original audio");
        status = QStringLiteral("Testing ") + label + QStringLiteral("…");
        outputs.push_back(co_await batchArm(samples, keys.router, label, model));
    }
    // The keys are let go as soon as the last arm is done, whether the run was cancelled or not;
    // the next cloud start stores a new pair.
    cloudKeys_.reset();
    if (stop.stop_requested()) {
        endRun(QStringLiteral("Comparison cancelled."));
        co_return;
    }
    // Shuffled before filing because the labels come from the final positions. Failed arms are
    // mixed in with the rest.
    ComparisonShuffle::shuffle(outputs);
    file(std::move(outputs), samples.size(), TrialKind::recognition);
    endRun(
        QStringLiteral("Compare the raw words with what you said, then reveal the recognizers. No cleanup was used."));
}

// Replays the recording into a live stream and waits for the final words. `levelled` changes only
// how the chunks are prepared, so the two Deepgram arms differ in nothing else but their label.
Task<ComparisonOutput> ModelComparison::deepgramArm(
    std::vector<float> samples, QString key, QString label, bool levelled)
{
    try {
        // The model is not Deepgram's: the generic run ignores it.
        StreamingSpeech speech(std::make_shared<DeepgramSocket>(services_.endpoints.deepgram, key),
            QStringLiteral("deepgram"), QStringLiteral("gpt-4o-transcribe"), 10s);
        co_await ReplayPacing::replay(ReplayPacing::chunks(samples, levelled), speech.input);
        // The clock starts when the last chunk has been replayed and before the input is closed,
        // so the time is the wait after release and leaves out the replay itself.
        const Clock::TimePoint released = Clock::current().now();
        speech.input->close();
        ComparisonOutput output;
        output.model = label;
        output.raw = co_await speech.finalResult(std::nullopt);
        output.text = output.raw;
        output.speechSeconds = secondsBetween(released, Clock::current().now());
        co_return output;
    } catch (...) {
        co_return recognitionFailure(label, sentenceOf(std::current_exception()));
    }
}

// Sends the whole recording in one call with no replay. Its time therefore covers the complete
// request, whereas a Deepgram arm counts only the wait after the audio has ended.
Task<ComparisonOutput> ModelComparison::batchArm(std::vector<float> samples, QString key, QString label, QString model)
{
    try {
        const CloudProvider provider =
            CloudProvider::ownKey(std::move(key), std::move(model), QString(), services_.endpoints.openRouter);
        const Clock::TimePoint start = Clock::current().now();
        ComparisonOutput output;
        output.model = label;
        output.raw = co_await CloudTranscription::transcribe(provider, samples);
        output.text = output.raw;
        output.speechSeconds = secondsBetween(start, Clock::current().now());
        co_return output;
    } catch (...) {
        co_return recognitionFailure(label, sentenceOf(std::current_exception()));
    }
}

} // namespace zindle
