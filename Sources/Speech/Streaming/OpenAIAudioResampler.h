#pragma once
// 16 kHz microphone samples to the 24 kHz that OpenAI's realtime session takes, by linear interpolation between
// neighbours and nothing else: no filter. Between calls it holds back at most one sample, so the output does not
// depend on how the input is cut into chunks; the final call uses the last sample as its own neighbour. One task.

#include <span>
#include <vector>

namespace zindle {

struct OpenAIAudioResampler
{
    std::vector<float> buffer; // 16 kHz samples not yet consumed
    long position = 0; // the read position in thirds of an input sample, from the start of `buffer`

    std::vector<float> append(std::span<const float> samples, bool final);
};

} // namespace zindle
