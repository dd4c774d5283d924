// How long the local grammars take to read a command, the work routing does before any app scan or cloud call.

#include "Commands/AppControl/AppCommandLocalPlanner.h"
#include "Commands/Cloud/VoiceCommands.h"
#include "Commands/Files/FileCommandWorkflow.h"
#include "Core/ZindleError.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// The grammars in routing's order, as far as a text that none of them reads gets.
void readLocally(const QString& text)
{
    if (zindle::FileCommandWorkflow::parse(text) || zindle::FileCommandWorkflow::requiresFileWorkflow(text))
        return;
    try {
        benchmark::DoNotOptimize(zindle::DeviceAction::parse(text));
    } catch (const zindle::ZindleError&) {}
    benchmark::DoNotOptimize(zindle::AppCommandDestination::parse(text));
}

void BM_routeFileRequest(benchmark::State& state)
{
    const QString text =
        u"Could you copy the latest three pdf files from my Downloads folder to the file dump please"_s;
    for (auto _ : state)
        readLocally(text);
}
BENCHMARK(BM_routeFileRequest)->Unit(benchmark::kMicrosecond);

void BM_routeDeviceAction(benchmark::State& state)
{
    const QString text = u"please set the volume to forty five percent"_s;
    for (auto _ : state)
        readLocally(text);
}
BENCHMARK(BM_routeDeviceAction)->Unit(benchmark::kMicrosecond);

void BM_routeLongRefusal(benchmark::State& state)
{
    const QString text =
        u"in the editor, click the blue button and then type something rather long "_s.repeated(4).left(300);
    for (auto _ : state)
        readLocally(text);
}
BENCHMARK(BM_routeLongRefusal)->Unit(benchmark::kMicrosecond);

} // namespace
