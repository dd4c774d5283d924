/*
 * Cuts a recording into chunks and sends them one by one, waiting after each so that the receiver
 * gets them at speaking pace.
 */
#include "Comparison/ReplayPacing.h"

#include "Input/SpeechInputLevel.h"

namespace zindle {

std::vector<std::vector<float>> ReplayPacing::chunks(std::span<const float> samples, bool levelled)
{
    std::vector<std::vector<float>> cut;
    SpeechInputLevel level;
    for (std::size_t offset = 0; offset < samples.size(); offset += chunkSamples) {
        // The last chunk may be shorter: 3000 samples give 1280, 1280 and 440.
        const std::span<const float> chunk = samples.subspan(offset, std::min(chunkSamples, samples.size() - offset));
        cut.push_back(levelled ? level.process(chunk) : std::vector<float>(chunk.begin(), chunk.end()));
    }
    return cut;
}

Task<void> ReplayPacing::replay(std::vector<std::vector<float>> chunks, std::shared_ptr<AudioChunks> input)
{
    ReplayPacing pacing;
    for (std::vector<float>& chunk : chunks) {
        co_await throwIfCancelled();
        // Read before the move, which leaves the chunk's size unreliable for the wait.
        const std::size_t count = chunk.size();
        input->send(std::move(chunk));
        co_await pacing.wait(count);
    }
}

} // namespace zindle
