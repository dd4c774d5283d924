#pragma once
// Speech and other sounds made on the spot for tests: a text spoken by espeak-ng in a language's voice, or a sound
// that sox synthesises, as 16 kHz mono float samples. Any thread.

#include <QString>

#include <vector>

namespace zindle::testing {

// The raw float samples that a bash pipeline writes to its standard output; the test fails when the pipeline does.
std::vector<float> samplesFrom(const QString& pipeline);
// `text` spoken by espeak-ng in the voice of `voice` ("en", "fr", "es").
std::vector<float> spoken(const QString& text, const QString& voice = QStringLiteral("en"));
// sox's "synth" effect on `sound` ("2 sine 440 vol 0.5").
std::vector<float> synthesized(const QString& sound);

} // namespace zindle::testing
