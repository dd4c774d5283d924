/*
 * Turns a mode, a clock and nine bar heights into the light of 45 cells and paints them.
 * PixelVoice::advance() carries the only state, the envelope and the bars' heights and velocities,
 * from one frame to the next; its heights reach the drawing through Frame. light() derives one
 * cell from the frame alone, so equal frames look equal, and draw() visits the grid and hands each
 * result to paintCell().
 */
#include "Kit/PixelGlyph.h"

#include "Kit/Glow.h"
#include "Kit/Shaping.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zindle {
namespace {

using namespace Shaping;

constexpr double pi = std::numbers::pi;

} // namespace

void PixelVoice::advance(double level, double time, double elapsed, bool reduceMotion)
{
    envelope.advance(level, elapsed);
    // Levels up to 0.04 count as silence and the rest is stretched back to 0...1: 0.52 gives 0.5.
    const double energy = positive((envelope.level - 0.04) / 0.96);
    const double dt = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0, 0.05) : 0;
    heights.resize(9, 0);
    velocities.resize(9, 0);
    for (int i = 0; i < 9; ++i) {
        // Runs from -1 to 1 across the bars, so the outermost ones reach 55% of the middle bar's
        // energy.
        const double spread = (i - 4) / 4.0;
        const double wobble =
            0.5 + 0.5 * std::sin(2.3 * i + (4.1 + 0.83 * i) * time) * std::cos((2.7 + 0.51 * i) * time + i);
        const double target = energy * (1 - 0.45 * spread * spread) * (0.55 + 0.6 * wobble);
        double& height = heights[size_t(i)];
        double& velocity = velocities[size_t(i)];
        if (reduceMotion) {
            height = target;
            velocity = 0;
            continue;
        }
        const double h = dt / 3;
        for (int step = 0; step < 3; ++step) {
            // The velocity is updated before the height and used at once, which keeps the spring
            // stable at these step sizes. The damping ratio is about 0.59, so a bar overshoots a
            // little and can dip below zero; light() clamps that.
            velocity += h * (260 * (target - height) - 19 * velocity);
            height += h * velocity;
        }
    }
}

namespace PixelGlyph {

const std::array<Cell, 24> border{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {8, 1},
    {8, 2}, {8, 3}, {8, 4}, {7, 4}, {6, 4}, {5, 4}, {4, 4}, {3, 4}, {2, 4}, {1, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}};

const std::array<TickCell, 6> tick{
    {{{2, 3}, 0}, {{3, 4}, 0.045}, {{4, 3}, 0.09}, {{5, 2}, 0.135}, {{6, 1}, 0.18}, {{7, 0}, 0.225}}};

double hash(std::uint32_t x)
{
    // The product wraps at 32 bits by design of unsigned arithmetic; the division maps the result
    // to 0...1.
    std::uint32_t y = (x ^ (x >> 13)) * 1274126177u;
    return double(y ^ (y >> 16)) / 4294967295.0;
}

namespace {

// Gives each column its own phase and a period between 3.2 and 7.2 s from two hashes. The flash
// fills the first 7% of the period, about 0.22 s of the shortest, and its squared sine rises from
// and returns to zero without a jump.
double twinkle(double peak, double time, int column, std::uint32_t a, std::uint32_t b)
{
    const double r1 = hash(668265263u * std::uint32_t(column) + a);
    const double r2 = hash(374761393u * std::uint32_t(column) + b);
    const double phase = std::fmod(r1 + time / (3.2 + 4 * r2), 1.0);
    if (phase >= 0.07)
        return 0;
    const double s = std::sin(pi * phase / 0.07);
    return peak * s * s;
}

double sweep(int column, int row, double s)
{
    // The band's centre moves from -2 to 14 as s goes from 0 to 1, while the cells' diagonal
    // positions span 0 to 11.2, so it starts before the first cell and ends past the last.
    const double d = 0.8 * row + column - (16 * s - 2);
    return std::exp(-d * d / 2.88);
}

int borderIndex(int column, int row)
{
    for (size_t i = 0; i < border.size(); ++i) {
        if (border[i].column == column && border[i].row == row)
            return int(i);
    }
    return -1;
}

// The comet of the writing mode, without less motion.
double comet(double time, int column, int row)
{
    const int index = borderIndex(column, row);
    if (index >= 0) {
        // Distance behind the head, which runs 15 cells a second and laps in 1.6 s. Adding 24
        // keeps it from going negative, as fmod keeps the sign: head 2 and index 22 give 4, a tail
        // brightness of about 0.26.
        const double d = std::fmod(std::fmod(15 * time, 24.0) - index + 24, 24.0);
        return std::pow(positive(1 - d / 7), 1.6);
    }
    if (row == 2)
        return clamp01(0.14 + 0.08 * std::sin(5 * time - 0.7 * column));
    return 0;
}

} // namespace

CellLight light(const Frame& frame, int j, int r)
{
    const double motion = frame.reduceMotion ? 0 : 1;
    const double time = frame.time;
    const std::uint32_t seed = frame.seed;
    const std::uint32_t row = std::uint32_t(r);
    const int distance = std::abs(r - 2);
    CellLight cell{0, 0.1, 0};
    switch (frame.mode) {
    case Mode::resting: {
        const double line = r == 2 ? 0.28 + motion * 0.1 * std::sin(2.2 * time - 0.6 * j) : 0;
        const double flash = motion *
            twinkle(0.55, time, j, 374761393u * seed + 4122375323u + 2246822519u * row,
                2246822519u * seed + 1788099678u + 668265263u * row);
        cell.lit = clamp01(std::max(line, flash));
        break;
    }
    case Mode::starting:
        if (r == 2) {
            if (frame.reduceMotion) {
                cell.lit = 0.7;
            } else {
                // The line grows a column to each side every 0.06 s; the outermost columns reach
                // full level at 0.3 s.
                const double g = 5 * frame.elapsed / 0.3 - std::abs(j - 4);
                cell.lit = g >= 1 ? 0.7 : g >= 0 ? 0.7 * g : 0;
            }
        }
        break;
    case Mode::listening: {
        const auto* heights = frame.heights;
        const double raw = heights && size_t(j) < heights->size() ? (*heights)[size_t(j)] : 0;
        const double h = std::isfinite(raw) ? std::clamp(raw, 0.0, 1.1) : 0;
        // The height spreads from the middle row outwards: 0.5 gives 1.65, so the middle row is
        // full, its neighbours are at 0.65 and the outer rows are dark.
        const double v = heights && size_t(j) < heights->size() ? 0.35 + 2.6 * h : 0.35;
        double lit = clamp01(v - distance);
        if (r == 2)
            lit = std::max(lit, 0.3 + motion * 0.08 * std::sin(2.4 * time - 0.55 * j));
        cell.lit = lit;
        cell.base = 0.1 +
            motion *
                twinkle(0.4, time, j, 374761393u * seed + 2246822519u * row,
                    2246822519u * seed + 2842855745u + 668265263u * row);
        // The highlight first crosses at 0.4 s, then every 2.4 s, taking 0.8 s each time.
        if (motion > 0 && time >= 0.4) {
            const double s = std::fmod(time - 0.4, 2.4) / 0.8;
            if (s <= 1)
                cell.highlight = sweep(j, r, s);
        }
        break;
    }
    case Mode::writing:
        if (frame.reduceMotion)
            cell.lit = r == 2 ? 0.4 : 0;
        else
            cell.lit = comet(time, j, r);
        break;
    case Mode::done: {
        // The comet keeps running on the same clock while it fades over 0.2 s, so writing passes
        // into done without a break.
        double m = frame.reduceMotion ? 0 : clamp01(1 - frame.elapsed / 0.2) * comet(time, j, r);
        const auto mark = std::find_if(
            tick.begin(), tick.end(), [&](const TickCell& t) { return t.cell.column == j && t.cell.row == r; });
        if (mark != tick.end()) {
            if (frame.reduceMotion) {
                cell.lit = 1;
            } else {
                // The last cell, delayed by 0.225, is complete at 0.565 s, just before the
                // highlight starts at 0.6 s.
                const double progress = clamp01((frame.elapsed - 0.22 - mark->delay) / 0.12);
                m = std::max(m, 1 - std::pow(1 - progress, 3));
                cell.lit = clamp01(m);
                const double s = (frame.elapsed - 0.6) / 0.6;
                if (s >= 0 && s <= 1)
                    cell.highlight = sweep(j, r, s);
            }
        } else {
            cell.lit = clamp01(m);
        }
        break;
    }
    }
    return cell;
}

namespace {

QColor green(double alpha, double offset = 0)
{
    // An offset of 0 gives the base green (108, 167, 80); 1 gives the pale green (182, 228, 152)
    // of the highlight's halo.
    return QColor::fromRgbF(float((108 + offset * 74) / 255), float((167 + offset * 61) / 255),
        float((80 + offset * 72) / 255), float(clamp01(alpha)));
}

// Paints from the back forwards: the unlit square, a faint rim, the halo, the lit square, then the
// highlight. An unlit cell stops after the first, which also spares the blur.
void paintCell(QPainter& painter, const QRectF& square, const CellLight& cell, double glow)
{
    painter.setBrush(green(cell.base));
    painter.drawRoundedRect(square, 0.55, 0.55);
    const double b = clamp01(cell.lit + (cell.lit > 0.1 ? 0.45 : 0.25) * cell.highlight);
    if (b < 0.03)
        return;
    const double o = clamp01(0.6 * cell.highlight + 0.75 * std::pow(b, 1.4));
    painter.setBrush(green(0.14 * b, o));
    painter.drawRoundedRect(square.adjusted(-0.9, -0.9, 0.9, 0.9), 1.3, 1.3);
    Glow::softRect(painter, square, glow * 2.2 * b, green(0.9 * 0.5 * b));
    painter.setBrush(green(b, o));
    painter.drawRoundedRect(square, 0.55, 0.55);
    if (cell.highlight > 0.05) {
        Glow::softRect(painter, square, glow * 3 * cell.highlight,
            QColor::fromRgbF(182 / 255.f, 228 / 255.f, 152 / 255.f, float(0.8 * 0.5 * cell.highlight)));
        painter.setBrush(
            QColor::fromRgbF(240 / 255.f, 253 / 255.f, 232 / 255.f, float(clamp01(0.75 * cell.highlight))));
        painter.drawRoundedRect(square, 0.55, 0.55);
    }
}

} // namespace

void draw(QPainter& painter, const Frame& frame)
{
    if (!(frame.alpha > 0.02))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Multiplied in, so an opacity the caller has set still applies.
    painter.setOpacity(painter.opacity() * std::min(frame.alpha, 1.0));
    for (int r = 0; r < 5; ++r) {
        for (int j = 0; j < 9; ++j) {
            // Squares of 2.2 at a pitch of 3 make a grid 26.2 by 14.2, so half of each, 13.1 and
            // 7.1, centres it. Row 0 is at the top when the y axis points down.
            const double y = frame.center.y() - 7.1 + 3 * (frame.flipped ? r : 4 - r);
            const QRectF square(frame.center.x() - 13.1 + 3 * j, y, 2.2, 2.2);
            paintCell(painter, square, light(frame, j, r), frame.glow);
        }
    }
    painter.restore();
}

} // namespace PixelGlyph

} // namespace zindle
