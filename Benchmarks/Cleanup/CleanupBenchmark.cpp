// What one dictation costs the rules: sanitising, formatting and choosing the route, and the checks that every
// model answer passes, for dictations of 100 and 1,000 words.

#include "Cleanup/Guards/AnswerGuard.h"
#include "Cleanup/Guards/AutomaticDictationPolicy.h"
#include "Cleanup/Guards/CleanupRejection.h"
#include "Cleanup/Rules/SpeechFormatter.h"
#include "Cleanup/Rules/SpeechSanitizer.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Ten words of ordinary dictation with a filler, a number, an address and a correction among them.
QString dictation(int words)
{
    const QString sentence = u"um so we meet at 3 pm, sorry, 4 pm with jane dot doe at example dot com "
                             u"about twenty five percent of the budget. "_s;
    QString text;
    while (text.split(u' ', Qt::SkipEmptyParts).size() < words)
        text += sentence;
    return text;
}

void prepareAndDecide(benchmark::State& state)
{
    const QString raw = dictation(int(state.range(0)));
    for (auto _ : state) {
        const QString clean = zindle::SpeechSanitizer::clean(raw);
        const zindle::PreparedDictation prepared =
            zindle::SpeechFormatter::prepare(clean, {.backtrack = true, .lists = true});
        benchmark::DoNotOptimize(
            zindle::AutomaticDictationPolicy::decide({.raw = clean, .prepared = prepared, .cloudAllowed = true}));
    }
}
BENCHMARK(prepareAndDecide)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void rejectionAndGuard(benchmark::State& state)
{
    const QString raw = dictation(int(state.range(0)));
    const QString candidate = zindle::SpeechFormatter::prepare(raw, {.backtrack = true, .lists = true}).text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zindle::CleanupPolicy::rejection(raw, candidate));
        benchmark::DoNotOptimize(zindle::AnswerGuard::reason(raw, candidate));
    }
}
BENCHMARK(rejectionAndGuard)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
