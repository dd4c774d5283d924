/*
 * Checks the pixel glyph from the single cell up to the whole view. The glyph tests ask light()
 * how bright one cell of a grid of 9 columns and 5 rows is for a given frame; the voice tests step
 * the bars by hand. The view tests feed a WaveformSignal and move a TestClock, or a script's own
 * time, and then read the bars or an exported picture.
 */
#include "Kit/PixelGlyph.h"
#include "Kit/VoiceSignatureView.h"

#include "Doubles/RunLoop.h"
#include "Doubles/TestClock.h"
#include "Feedback/MediaClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zindle {
namespace {

using PixelGlyph::Frame;
using PixelGlyph::Mode;

// Builds a frame with a fixed time, so that whatever depends on it repeats from run to run. The
// heights are kept as a pointer, so the vector has to outlive the frame; null will do for modes
// that show no bars.
Frame frameOf(Mode mode, bool lessMotion, double elapsed = 0, const std::vector<double>* heights = nullptr)
{
    Frame frame;
    frame.mode = mode;
    frame.reduceMotion = lessMotion;
    frame.elapsed = elapsed;
    frame.time = 1.234;
    frame.heights = heights;
    return frame;
}

TEST(PixelGlyph, ShowsEachModeStillWithLessMotion)
{
    // Row 2 is the middle one. With less motion each of the 9 columns has the same steady light
    // there, and the neighbouring rows checked stay dark.
    for (int j = 0; j < 9; ++j) {
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::resting, true), j, 2).lit, 0.28);
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::resting, true), j, 0).lit, 0);
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::starting, true), j, 2).lit, 0.7);
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::writing, true), j, 2).lit, 0.4);
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::writing, true), j, 1).lit, 0);
    }
    for (const auto& mark : PixelGlyph::tick)
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::done, true), mark.cell.column, mark.cell.row).lit, 1);
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::done, true), 0, 0).lit, 0); // no comet
}

TEST(PixelGlyph, GrowsTheStartingLineFromTheCentre)
{
    // Column 4 is the centre and reaches its full 0.7 after 0.06 s, so at 0.03 s it has half,
    // 0.35. The outermost column is still dark then, but full by 0.3 s.
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::starting, false, 0.06), 4, 2).lit, 0.7);
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::starting, false, 0.03), 4, 2).lit, 0.35);
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::starting, false, 0.03), 0, 2).lit, 0);
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::starting, false, 0.3), 0, 2).lit, 0.7);
}

TEST(PixelGlyph, ListeningBarsLightTheirColumn)
{
    // A height of 1.1 lights all five rows of a column, while 0 leaves just the middle row at
    // 0.35.
    const std::vector<double> loud(9, 1.1);
    const std::vector<double> silent(9, 0.0);
    for (int r = 0; r < 5; ++r)
        EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::listening, true, 0, &loud), 3, r).lit, 1);
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::listening, true, 0, &silent), 3, 2).lit, 0.35);
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::listening, true, 0, &silent), 3, 1).lit, 0);
    // Column 6 has no entry in a list of two, and is lit as if it were silent.
    const std::vector<double> few{1.1, 1.1};
    EXPECT_DOUBLE_EQ(PixelGlyph::light(frameOf(Mode::listening, true, 0, &few), 6, 2).lit, 0.35);
    // A height that is not a number must not spread into the brightness.
    const std::vector<double> odd(9, std::nan(""));
    EXPECT_TRUE(std::isfinite(PixelGlyph::light(frameOf(Mode::listening, false, 0, &odd), 6, 2).lit));
}

TEST(PixelGlyph, DrawsNothingAtAlmostNoAlpha)
{
    auto render = [](double alpha) {
        QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Frame frame = frameOf(Mode::resting, true);
        frame.center = {30, 15};
        frame.alpha = alpha;
        PixelGlyph::draw(painter, frame);
        // Painting has to end before the image is handed back.
        painter.end();
        return image;
    };
    QImage blank(60, 30, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(render(0.02), blank);
    // An alpha above 1 counts as 1. The next check makes sure that the glyph draws something at
    // all, or the equal pictures would mean little.
    EXPECT_EQ(render(2), render(1));
    EXPECT_NE(render(1), blank);
}

TEST(PixelGlyph, TwinkleHashWrapsIn32Bits)
{
    EXPECT_DOUBLE_EQ(PixelGlyph::hash(0), 0);
    // Close to the top of the 32-bit range, 4294967295, where products wrap round; the result
    // still has to lie within 0 to 1 and be the same each time.
    const double value = PixelGlyph::hash(4122375323u);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 1);
    EXPECT_EQ(value, PixelGlyph::hash(4122375323u));
}

TEST(PixelVoice, FollowsTheLevelWithinItsLimits)
{
    PixelVoice quiet;
    // A level as low as 0.04 leaves the bars flat.
    quiet.advance(0.04, 1, 0.05, true);
    EXPECT_EQ(quiet.heights, std::vector<double>(9, 0.0));

    PixelVoice still;
    still.advance(1, 1, 0.05, true);
    EXPECT_GT(still.heights[4], 0);
    // With the last argument true the bars rise without gaining any velocity, so no swing is left
    // over.
    EXPECT_EQ(still.velocities, std::vector<double>(9, 0.0));

    PixelVoice capped;
    capped.advance(1, 1, 0.05, false);
    PixelVoice longer;
    // Of the 0.4 s the envelope takes 0.1 s, still more than the 0.05 s of the other voice, so its
    // level ends higher.
    longer.advance(1, 1, 0.4, false);
    // The envelope sees elapsed up to 0.1 s, the bars at most 0.05 s.
    EXPECT_GT(longer.envelope.level, capped.envelope.level);
    EXPECT_GT(capped.heights[4], 0);
}

TEST(VoiceSignatureView, LabelsPhasesAndRunsItsClockOnlyWhileASessionShows)
{
    testing::TestClock clock;
    WaveformSignal signal;
    VoiceSignatureView view(signal);
    EXPECT_EQ(VoiceSignatureView::labelOf(SessionPhase::failed), QStringLiteral("Let's try again"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Ready when you are"));

    view.setPhase(SessionPhase::recording); // not in a window: no clock, no advance
    EXPECT_FALSE(view.animating());
    view.show();
    EXPECT_TRUE(view.animating());
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Listening"));

    // Thirty loud samples 16 ms apart, the last stamped 0.464 s ahead of the media time.
    for (int i = 0; i < 30; ++i)
        signal.append(0.9f, mediaTime() + 0.016 * i);
    clock.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(testing::runUntil([&] { return view.voice().heights[4] > 0.05; }));
    // Less motion stops the clock even in the middle of a recording.
    view.setReduceMotion(true);
    EXPECT_FALSE(view.animating());
    view.setReduceMotion(false);
    view.setPhase(SessionPhase::failed);
    EXPECT_FALSE(view.animating());
    view.setPhase(SessionPhase::preparing);
    EXPECT_EQ(view.voice().heights, std::vector<double>(9, 0.0)); // a new session starts flat
}

TEST(VoiceSignatureView, OnScriptTimeMovesOnlyWithTheScriptsFramesHoweverLongTheyTake)
{
    testing::TestClock clock;
    WaveformSignal signal;
    // Samples 0 to 29 are loud, up to 0.464 s; the rest, up to 0.64 s, are silent, so the script
    // covers both rise and fall.
    for (int i = 0; i <= 40; ++i)
        signal.append(i < 30 ? 0.9f : 0.f, 0.016 * i);
    // The process id keeps test runs at the same time from sharing a file.
    const QString path = QDir::temp().filePath(QStringLiteral("script-%1.png").arg(QCoreApplication::applicationPid()));
    struct Outcome
    {
        PixelVoice voice;
        QImage picture;
    };
    const auto run = [&](std::chrono::milliseconds realFrame) {
        VoiceSignatureView view(signal);
        // Set before the view is shown and recording begins, so that its own clock does not start.
        view.runOnScriptTime(0);
        view.show();
        view.setPhase(SessionPhase::recording);
        EXPECT_FALSE(view.animating());
        for (int i = 1; i <= 40; ++i) {
            view.runOnScriptTime(0.016 * i);
            // Over 40 frames the real clock moves 640 ms in one run and 2800 ms in the other,
            // while script time ends at 0.64 s in both. Any use of the real clock would make the
            // outcomes differ.
            clock.advance(realFrame);
        }
        view.exportFrame(path, 112, 56);
        // Loads the picture at once, since the next run writes to the same path.
        return Outcome{view.voice(), QImage(path)};
    };
    const Outcome quick = run(std::chrono::milliseconds(16));
    const Outcome slow = run(std::chrono::milliseconds(70));
    QFile::remove(path);
    // Makes sure that the bars moved, or two flat runs would be equal as well.
    EXPECT_GT(quick.voice.heights[4], 0.05);
    EXPECT_EQ(quick.voice.heights, slow.voice.heights);
    EXPECT_EQ(quick.voice.envelope.level, slow.voice.envelope.level);
    EXPECT_EQ(quick.picture, slow.picture);
}

TEST(VoiceSignatureView, ExportsAFrameOfTheRequestedSize)
{
    WaveformSignal signal;
    VoiceSignatureView view(signal);
    const QString path =
        QDir::temp().filePath(QStringLiteral("signature-%1.png").arg(QCoreApplication::applicationPid()));
    // The view was neither shown nor resized: the picture's size comes from the arguments alone.
    view.exportFrame(path, 448, 224);
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(448, 224));
    QFile::remove(path);
}

} // namespace
} // namespace zindle
