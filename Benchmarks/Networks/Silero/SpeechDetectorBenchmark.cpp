// The detector runs before every local transcription; a second of audio should cost it at most 3 ms.

#include "Networks/Silero/SpeechDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

void detectorOverOneSecond(benchmark::State& state)
{
    zindle::SpeechDetector detector(QStringLiteral(ZINDLE_SILERO_DIR "/silero_vad_op18_ifless.onnx"));
    // Every piece costs the same whatever it holds, so a tone with noise stands in for speech.
    std::vector<float> second(zindle::SpeechDetector::sampleRate);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.05f);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = 0.3f * std::sin(float(i) * 0.07f) + noise(random);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.probabilities(second));
    state.SetLabel("one second of 16 kHz audio");
}
BENCHMARK(detectorOverOneSecond)->Unit(benchmark::kMillisecond);

} // namespace
