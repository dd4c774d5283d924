#pragma once
// Replays a recording at the pace a microphone delivers it: after each chunk the replay waits until the audio sent
// so far has had its duration, counted from the first chunk, so that rounding never adds up. Main thread.

#include "Speech/Streaming/StreamingSpeech.h"
#include "Support/Async/Clock.h"

#include <cstddef>
#include <span>
#include <vector>

namespace zindle {

class ReplayPacing
{
public:
    static constexpr std::size_t chunkSamples = 1280; // 80 ms at 16 kHz

    // The recording in the chunks a microphone delivers, levelled in order as live input is when `levelled`.
    static std::vector<std::vector<float>> chunks(std::span<const float> samples, bool levelled);
    // Sends each chunk into `input` at the pace it was spoken; throws TaskCancelled when cancelled first.
    static Task<void> replay(std::vector<std::vector<float>> chunks, std::shared_ptr<AudioChunks> input);

    // Waits until the chunk of `samples` just sent has played; throws TaskCancelled when cancelled first.
    Task<void> wait(std::size_t samples)
    {
        sent_ += samples;
        const Clock::TimePoint due =
            start_ + std::chrono::round<Clock::TimePoint::duration>(std::chrono::duration<double>(sent_ / 16000.0));
        const Clock::Duration left = std::chrono::ceil<Clock::Duration>(due - Clock::current().now());
        co_await sleepFor(std::max(left, Clock::Duration(0)));
    }

private:
    Clock::TimePoint start_ = Clock::current().now();
    std::size_t sent_ = 0;
};

} // namespace zindle
