/*
 * Decodes a recording at 16,000 samples per second, turning the decoder's AudioIOError into a
 * ZindleError that keeps its detail.
 */
#include "Comparison/AudioFileSamples.h"

#include "AudioIO/AudioIO.h"
#include "AudioIO/AudioIOError.h"
#include "Core/ZindleError.h"

namespace zindle {

std::vector<float> decodeTo16kMono(const QString& path)
{
    try {
        return kvt::AudioIO::decode(path, 16000);
    } catch (const kvt::AudioIOError& error) {
        throw ZindleError(error.detail());
    }
}

} // namespace zindle
