// One frame of the liquid hub while a recording is shown on a screen of scale 2: its springs, the voice bars, the
// field and its bitmap, and the view's paint into a backing of the screen's scale. The hub runs off screen.

#include "Doubles/FakeDesktop.h"
#include "Feedback/MediaClock.h"
#include "Feedback/WaveformSignal.h"
#include "Hub/HubGeometry.h"
#include "Hub/HubStyle.h"
#include "Hub/LiquidHub.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

namespace zindle {
namespace {

struct RecordingHub
{
    explicit RecordingHub(HubPlacement::Spot spot, LiquidHubState state) : hub(signal, screens)
    {
        // Set before the geometry is computed and the hub updated, so that both work with the
        // scale that the backing in frame() has.
        screens.list.front().scale = 2;
        const ScreenInfo& screen = screens.list.front();
        const ScreenFlip flip = HubStyle::flipOf(screens.list);
        const HubGeometry geometry = HubGeometry::of(screen, flip, HubPlacement(spot));
        hub.update(geometry.liquidAnchor(), geometry.screenFrame, std::move(state), QStringLiteral("Listening"));
    }

    // A voice that rises and falls, as speech does.
    void speak()
    {
        // The level swings between 0.1 and 0.9, about once every 0.7 s. It follows the media clock
        // and not the frame count, so a slower machine sees larger steps between frames.
        const double now = mediaTime();
        signal.append(float(0.5 + 0.4 * std::sin(now * 9)), now);
    }

    // The hub is constructed from the signal and the screens, so it is declared after them: they
    // exist before it and are destroyed after it.
    testing::FakeScreens screens;
    WaveformSignal signal;
    LiquidHub hub;
};

// Each iteration feeds one level, advances the hub by a tick and paints the view. The order
// matters: the tick can resize the view, and the paint must show the state it left.
void frame(benchmark::State& state, HubPlacement::Spot spot, LiquidHubState shown)
{
    RecordingHub recording(spot, std::move(shown));
    LiquidHubView& view = recording.hub.view();
    // A view of 100 x 50 gets 200 x 100 pixels, and the device pixel ratio lets it still paint in
    // its own units.
    QImage backing(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    backing.setDevicePixelRatio(2);
    for (auto _ : state) {
        recording.speak();
        recording.hub.tick();
        // The image is reused while the size holds. When the tick has resized the view, a new one
        // is allocated, and that frame's time includes the allocation.
        if (backing.size() != view.size() * 2) {
            backing = QImage(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
            backing.setDevicePixelRatio(2);
        }
        // A new QImage has undefined contents and a reused one holds the last frame, which would
        // show through wherever the view paints with transparency.
        backing.fill(Qt::transparent);
        view.render(&backing);
        benchmark::DoNotOptimize(backing.constBits());
    }
    // The size of the last backing, to read the time against. The cast makes the product a double
    // before it is multiplied.
    state.counters["pixels"] = double(backing.width()) * backing.height();
}

void recordingAtTheRightEdge(benchmark::State& state)
{
    LiquidHubState shown{PixelGlyph::Mode::listening, LiquidHubState::stop()};
    frame(state, HubPlacement::Edge{HubEdge::right, 0.5}, shown);
}

void recordingAtTheBottomEdge(benchmark::State& state)
{
    LiquidHubState shown{PixelGlyph::Mode::listening, LiquidHubState::text(QStringLiteral("Release to run"))};
    frame(state, HubPlacement::Edge{HubEdge::bottom, 0.5}, shown);
}

void writingAtAFreeSpot(benchmark::State& state)
{
    frame(state, HubPlacement::Free{0.3, 0.6}, LiquidHubState{PixelGlyph::Mode::writing, {}});
}

BENCHMARK(recordingAtTheRightEdge)->Unit(benchmark::kMillisecond);
BENCHMARK(recordingAtTheBottomEdge)->Unit(benchmark::kMillisecond);
BENCHMARK(writingAtAFreeSpot)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zindle

int main(int argc, char** argv)
{
    // Qt reads the platform when the application is constructed, so this has to come first. A
    // platform already set in the environment wins; an empty value counts as none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
