/*
 * Drives the X11 screen and PulseAudio code against a live desktop and sound server, with real
 * input from xdotool and real output captured by parec. The helper that starts xdotool blocks
 * until it exits, while effects that arrive as Qt events are awaited with runUntil, which is given
 * a condition to wait for. Points go through mouseMoveTo, so expectations stay in Qt's coordinates
 * at any scale. Within a test the steps build on each other: the pointer position, click counts
 * and recorded bytes carry over from one step to the next.
 */
#include "Feedback/SoundCues.h"
#include "Linux/Pulse/PulseConnection.h"
#include "Linux/Pulse/PulseSoundOutput.h"
#include "Linux/X11/X11Screens.h"

#include "DevicePixels.h"
#include "Doubles/RunLoop.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace zindle {
namespace {

using testing::mouseMoveTo;
using testing::runUntil;

// The first argument is the program. ASSERT_TRUE needs a function returning void, and its failure
// leaves only this helper, so the calling test goes on.
void run(const QStringList& arguments)
{
    QProcess process;
    process.start(arguments.first(), arguments.mid(1));
    ASSERT_TRUE(process.waitForFinished(10000)) << arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(X11Screens, ListsThePrimaryScreenFirstAndReadsThePointerFromTheServer)
{
    X11Screens screens;
    const auto list = screens.screens();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list.front().primary);
    EXPECT_EQ(list.front().id, Screens::idOfName(list.front().name));
    EXPECT_FALSE(list.front().notch);
    EXPECT_FALSE(list.front().geometry.isEmpty());

    // At a scale of 2 xdotool is sent 642 468, and the pointer must still read back as 321, 234.
    run(QStringList{QStringLiteral("xdotool")} + mouseMoveTo(QPoint(321, 234)));
    EXPECT_EQ(screens.pointer(), QPoint(321, 234));
    EXPECT_FALSE(screens.primaryButtonDown());
    // What a device does is told, so that the pointer need not be polled (xdotool's moves warp it, moving no device).
    ASSERT_TRUE(screens.reportsPointerMotion());
    int reports = 0;
    QObject::connect(&screens, &Screens::pointerMoved, [&] { ++reports; });
    run({QStringLiteral("xdotool"), QStringLiteral("mousedown"), QStringLiteral("1")});
    EXPECT_TRUE(screens.primaryButtonDown());
    EXPECT_TRUE(runUntil([&] { return reports > 0; }));
    // The button state belongs to the server, so a press left unreleased would outlast this test.
    run({QStringLiteral("xdotool"), QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_FALSE(screens.primaryButtonDown());

    // Unset counts as 1; only the exact value 0 makes the test expect no compositing.
    const bool compositor = qEnvironmentVariable("DESKTOP_COMPOSITOR", QStringLiteral("1")) != QLatin1String("0");
    EXPECT_EQ(screens.compositing(), compositor);
}

class ClickTarget : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(X11Screens, AnEmptyInputRegionPassesClicksToTheWindowBelow)
{
    X11Screens screens;
    ClickTarget below;
    below.setGeometry(100, 100, 300, 200);
    below.show();
    ClickTarget overlay;
    overlay.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
        Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    overlay.setAttribute(Qt::WA_ShowWithoutActivating);
    overlay.setGeometry(100, 100, 300, 200);
    overlay.show();
    // A click sent before both windows are on screen could land on whatever else is there.
    ASSERT_TRUE(runUntil([&] { return below.windowHandle()->isExposed() && overlay.windowHandle()->isExposed(); }));
    overlay.raise();

    // The point lies inside both windows, so this first click proves that the overlay is on top
    // and takes input by default.
    run(QStringList{QStringLiteral("xdotool")} + mouseMoveTo(QPoint(250, 200)) +
        QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return overlay.presses + below.presses > 0; }));
    EXPECT_EQ(overlay.presses, 1);
    EXPECT_EQ(below.presses, 0);

    // The pointer has not moved since the last click, so only the changed region can send this one
    // to the window below.
    screens.setInputRegion(overlay.windowHandle(), QRegion());
    run({QStringLiteral("xdotool"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return below.presses > 0; }));
    EXPECT_EQ(overlay.presses, 1);

    // Only the given strip takes clicks again.
    screens.setInputRegion(overlay.windowHandle(), QRegion(0, 0, 300, 40));
    // The region is in window coordinates: the strip covers global y 100 to 139, so 250, 110 falls
    // inside it at local 150, 10.
    run(QStringList{QStringLiteral("xdotool")} + mouseMoveTo(QPoint(250, 110)) +
        QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return overlay.presses > 1; }));
    EXPECT_EQ(below.presses, 1);
}

TEST(SoundCues, PlayThroughTheSoundServerWithoutHoldingUpTheLoop)
{
    auto connection = PulseConnection::open();
    ASSERT_TRUE(connection && connection->isConnected()) << "no sound server";
    PulseSoundOutput output(connection);
    SoundCues cues(output);

    QProcess recorder;
    QByteArray recorded;
    QObject::connect(
        &recorder, &QProcess::readyReadStandardOutput, [&] { recorded += recorder.readAllStandardOutput(); });
    recorder.start(QStringLiteral("parec"),
        {QStringLiteral("-d"), QStringLiteral("speakers.monitor"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1")});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // At 16000 two-byte samples a second, 3200 bytes are a tenth of a second. Without this wait
    // the silence check could pass on an empty recording, whose peak is 0.
    ASSERT_TRUE(runUntil([&] { return recorded.size() > 3200; })); // the monitor delivers

    // Takes a byte offset and halves it to a sample index. The data pointer is fetched on each
    // call because appending can move the buffer, and widening to int first lets -32768 become
    // 32768.
    auto peakSince = [&](qsizetype from) {
        int peak = 0;
        const auto* samples = reinterpret_cast<const qint16*>(recorded.constData());
        for (qsizetype i = from / 2; i < recorded.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        return peak;
    };
    const qsizetype before = recorded.size();
    EXPECT_LT(peakSince(0), 200); // silence first

    for (CueTone tone : {CueTone::start, CueTone::finish, CueTone::delivered}) {
        // Marked before playing, so that the search covers whatever the cue adds to the recording.
        const qsizetype from = recorded.size();
        QElapsedTimer timer;
        timer.start();
        cues.play(tone, 1);
        // Playing has to return at once; the sound itself is awaited below while the loop runs.
        EXPECT_LT(timer.elapsed(), 50);
        // The synthesised peaks are about 0.08 and 0.14 of full scale.
        const bool heard = runUntil([&] { return peakSince(from) > 1500; }, std::chrono::seconds(5));
        ASSERT_TRUE(heard) << "peak " << peakSince(from) << " of " << (recorded.size() - from) / 2 << " samples";
    }

    // At a quarter of the volume the cue is quieter.
    ASSERT_TRUE(runUntil([&] { return recorded.size() > before + 32000; }));
    const qsizetype quietFrom = recorded.size();
    cues.play(CueTone::delivered, 0.25f);
    ASSERT_TRUE(runUntil([&] { return recorded.size() > quietFrom + 16000; }));
    EXPECT_GT(peakSince(quietFrom), 150);
    // Full-volume peaks of 0.08 and 0.14 are about 2621 and 4588 in 16-bit samples, so 2400 lies
    // below both.
    EXPECT_LT(peakSince(quietFrom), 2400);
    recorder.kill();
    recorder.waitForFinished();
}

} // namespace
} // namespace zindle
