/*
 * Reads the buffered input at steps of two thirds of a sample, which gives three outputs for every
 * two inputs, and keeps the unread rest with its position for the next call.
 */
#include "Speech/Streaming/OpenAIAudioResampler.h"

#include <algorithm>

namespace zindle {

std::vector<float> OpenAIAudioResampler::append(std::span<const float> samples, bool final)
{
    buffer.insert(buffer.end(), samples.begin(), samples.end());
    const auto count = long(buffer.size());
    std::vector<float> output;
    output.reserve(size_t(count * 3 / 2 + 2));
    for (long base = position / 3; base < count; base = position / 3) {
        if (!final && base + 1 >= count)
            break;
        const float a = buffer[size_t(base)];
        const float b = buffer[size_t(std::min(base + 1, count - 1))];
        output.push_back(a + ((b - a) * float(position % 3)) / 3.0f);
        position += 2;
    }
    // Four samples without `final` give outputs at thirds 0, 2, 4, 6 and 8; position 10 needs a
    // fifth sample. Three are dropped, one stays, and position becomes 1.
    const long consumed = std::min(count, position / 3);
    buffer.erase(buffer.begin(), buffer.begin() + consumed);
    position -= 3 * consumed;
    return output;
}

} // namespace zindle
