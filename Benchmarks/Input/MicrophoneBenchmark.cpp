// How soon a recording hears the microphone: the first samples should arrive at most 60 ms after start(). Each
// figure is the median of its repetitions, in wall time, from the call of start() to the first samples that reach
// the capture, and the share of it that start() itself takes.

#include "Input/AudioCapture.h"
#include "Linux/Pulse/PulseConnection.h"
#include "Linux/Pulse/PulseMicrophone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace zindle;

namespace {

std::shared_ptr<PulseConnection> connection;

// Set by the audio thread when the recording's first samples arrive.
class FirstSamples
{
public:
    void arrived()
    {
        std::lock_guard lock(mutex_);
        if (!at_)
            at_ = std::chrono::steady_clock::now();
        arrival_.notify_all();
    }
    std::optional<std::chrono::steady_clock::time_point> await(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        arrival_.wait_for(lock, limit, [this] { return at_.has_value(); });
        return at_;
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        at_.reset();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrival_;
    std::optional<std::chrono::steady_clock::time_point> at_;
};

double millisecondsBetween(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void firstSamples(benchmark::State& state)
{
    if (!connection) {
        state.SkipWithError("no sound server");
        return;
    }
    PulseMicrophone microphone(connection);
    AudioCapture capture(microphone);
    FirstSamples first;
    // The first buffer of a recording is always metered.
    capture.onLevel = [&first](float) { first.arrived(); };
    double opening = 0;
    for (auto _ : state) {
        first.reset();
        const auto start = std::chrono::steady_clock::now();
        capture.start(0);
        opening += millisecondsBetween(start, std::chrono::steady_clock::now());
        const auto arrived = first.await(std::chrono::seconds(5));
        capture.stop();
        if (!arrived) {
            state.SkipWithError("no samples within 5 s");
            return;
        }
        state.SetIterationTime(millisecondsBetween(start, *arrived) / 1000);
    }
    state.counters["start_ms"] = benchmark::Counter(opening, benchmark::Counter::kAvgIterations);
}
BENCHMARK(firstSamples)
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    connection = PulseConnection::open();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    connection.reset();
    return 0;
}
