// What it costs to frame five minutes of microphone audio for each streaming service, in the 80 ms chunks the
// microphone delivers: Deepgram's binary PCM, ElevenLabs' JSON batches of 0.2 s, and OpenAI's 24 kHz appends.

#include "Speech/Streaming/ElevenLabsTranscription.h"
#include "Speech/Streaming/OpenAIAudioResampler.h"
#include "Speech/Streaming/OpenAITranscription.h"
#include "Speech/Streaming/StreamingSpeech.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr size_t chunkSamples = 1280; // 80 ms at 16 kHz
// 4,800,000 samples, exactly 3,750 chunks, so the loops below end on a whole chunk.
constexpr size_t fiveMinutes = 16000 * 300;

std::vector<float> spokenChunk()
{
    std::vector<float> chunk(chunkSamples);
    // A sine of about 178 Hz (0.07 × 16,000 / 2π) that stays within ±0.3, so the converters get
    // changing values rather than silence.
    for (size_t index = 0; index < chunk.size(); ++index)
        chunk[index] = 0.3f * std::sin(float(index) * 0.07f);
    return chunk;
}

void deepgramFraming(benchmark::State& state)
{
    // Built before the timed loop, so the sine is not part of the figure.
    const std::vector<float> chunk = spokenChunk();
    for (auto _ : state) {
        for (size_t sent = 0; sent < fiveMinutes; sent += chunkSamples)
            benchmark::DoNotOptimize(zindle::pcm16(chunk));
    }
}

void elevenLabsFraming(benchmark::State& state)
{
    const std::vector<float> chunk = spokenChunk();
    for (auto _ : state) {
        std::vector<float> pending;
        for (size_t sent = 0; sent < fiveMinutes; sent += chunkSamples) {
            pending.insert(pending.end(), chunk.begin(), chunk.end());
            // Batches hold whole chunks: two make 2,560 samples, below the 3,200 of 0.2 s, so each
            // message leaves at the third with 3,840. The exchange empties `pending` for the next
            // batch, and 3,750 chunks give 1,250 messages with none left over.
            if (pending.size() >= 3200)
                benchmark::DoNotOptimize(
                    zindle::ElevenLabsTranscription::chunkMessage(std::exchange(pending, {}), false));
        }
    }
}

void openAIFraming(benchmark::State& state)
{
    const std::vector<float> chunk = spokenChunk();
    for (auto _ : state) {
        // One resampler takes all the chunks of an iteration, as one continuous stream; the next
        // iteration starts with a new one.
        zindle::OpenAIAudioResampler resampler;
        for (size_t sent = 0; sent < fiveMinutes; sent += chunkSamples)
            benchmark::DoNotOptimize(zindle::OpenAITranscription::appendMessage(resampler.append(chunk, false)));
    }
}

} // namespace

// An iteration is five minutes of audio: 7.5 ms here would be 2 µs a chunk.
BENCHMARK(deepgramFraming)->Unit(benchmark::kMillisecond);
BENCHMARK(elevenLabsFraming)->Unit(benchmark::kMillisecond);
BENCHMARK(openAIFraming)->Unit(benchmark::kMillisecond);
