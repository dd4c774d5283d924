#pragma once
// A recording file (WAV, AIFF, CAF, AAC and whatever else the decoder reads) as 16 kHz mono float samples, for the
// lab's imported recordings and the self-tests' fixed ones. Blocking; any thread, so callers on the main thread hand
// it to a worker.

#include <QString>

#include <vector>

namespace zindle {

// The channels are averaged. Throws ZindleError with the decoder's own description when the file cannot be read.
std::vector<float> decodeTo16kMono(const QString& path);

} // namespace zindle
