#pragma once
// The hub's phase as a glyph of 9 × 5 glowing green pixels: a breathing line with twinkles at rest, a line growing
// from the centre as a session starts, nine voice bars while listening, a comet around the border while writing and
// a check mark drawn stroke by stroke when done. PixelGlyph draws one frame from its arguments and keeps no state;
// PixelVoice turns the microphone level into the nine bar heights. Main thread (drawing), values otherwise.

#include "Feedback/WaveformSignal.h"

#include <QPointF>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace zindle {

struct PixelVoice
{
    std::vector<double> heights = std::vector<double>(9, 0.0);
    std::vector<double> velocities = std::vector<double>(9, 0.0);
    VoiceEnvelope envelope;

    // One frame: the envelope follows `level`; each bar springs (three sub-steps) towards its wobbling target, or
    // jumps there with less motion. `elapsed` counts at most 0.05 s.
    void advance(double level, double time, double elapsed, bool reduceMotion);
};

namespace PixelGlyph {

enum class Mode { resting, starting, listening, writing, done };

struct Cell
{
    int column;
    int row;
};

// The 24 perimeter cells in the comet's order, and the six check-mark cells with their start delays.
extern const std::array<Cell, 24> border;
struct TickCell
{
    Cell cell;
    double delay;
};
extern const std::array<TickCell, 6> tick;

struct Frame
{
    QPointF center;
    Mode mode = Mode::resting;
    double elapsed = 0; // since the mode began
    double time = 0; // a running clock
    const std::vector<double>* heights = nullptr;
    double alpha = 1;
    double glow = 1; // blur scale
    bool flipped = true; // the painter's y axis points down
    bool reduceMotion = false;
    std::uint32_t seed = 1;
};

// The lit level, the unlit pixel's alpha and the highlight of one cell; exposed for tests.
struct CellLight
{
    double lit;
    double base;
    double highlight;
};
CellLight light(const Frame& frame, int column, int row);

// The twinkle hash of the glyph and the hub's resting dots: 32-bit, wrapping.
double hash(std::uint32_t x);

void draw(QPainter& painter, const Frame& frame);

} // namespace PixelGlyph

} // namespace zindle
