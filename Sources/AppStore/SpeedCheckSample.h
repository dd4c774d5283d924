#pragma once
// The speed checks' recording: read from its file as it stands, and cut and scaled as the streaming check sends it.
// Reading blocks, but the built-in sentence is a few hundred kilobytes. Any thread.

#include <QString>

#include <vector>

namespace zindle::SpeedCheckSample {

struct Audio
{
    double sampleRate = 0;
    std::vector<std::vector<float>> channels; // none for a file without audio channels
};

// Throws the audio reader's error when the file cannot be opened or read, and std::bad_alloc when it does not fit.
Audio read(const QString& path);

// The samples up to 80 ms after the last one louder than the quiet threshold (all of them when none is), scaled to
// 2 % when `quiet`, so that the check also shows how the service copes with a soft voice.
std::vector<float> replayed(std::vector<float> samples, bool quiet);

} // namespace zindle::SpeedCheckSample
