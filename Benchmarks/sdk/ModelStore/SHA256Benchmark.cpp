// How fast the SDK hashes model files: at least 200 MB/s is needed, so that verifying a model at start-up stays
// short. Measured with the processor's SHA instructions and with the portable rounds.

#include "ModelStore/SHA256.h"

#include <benchmark/benchmark.h>

namespace {

void hashMegabytes(benchmark::State& state, bool extensions)
{
    kvt::SHA256::useProcessorExtensions(extensions);
    const QByteArray chunk(1 << 20, 'x');
    for (auto _ : state) {
        kvt::SHA256 hash;
        for (int i = 0; i < 64; ++i)
            hash.update(chunk);
        benchmark::DoNotOptimize(hash.finalize());
    }
    state.SetBytesProcessed(state.iterations() * 64 * chunk.size());
    kvt::SHA256::useProcessorExtensions(true);
}

void BM_SHA256_ProcessorExtensions(benchmark::State& state)
{
    hashMegabytes(state, true);
}
void BM_SHA256_Portable(benchmark::State& state)
{
    hashMegabytes(state, false);
}

BENCHMARK(BM_SHA256_ProcessorExtensions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SHA256_Portable)->Unit(benchmark::kMillisecond);

} // namespace
