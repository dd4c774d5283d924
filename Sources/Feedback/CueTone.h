#pragma once
// The three cues of a dictation, synthesised afresh on every read as mono float samples at 16 kHz: a soft rising
// tap when the microphone is ready, a lower falling one when capture has ended, and two quick taps when the text
// went in. No sound file is shipped. Pure; any thread.

#include <vector>

namespace zindle {

enum class CueTone { start, finish, delivered };

constexpr int cueSampleRate = 16000;

std::vector<float> cueSamples(CueTone tone);

} // namespace zindle
