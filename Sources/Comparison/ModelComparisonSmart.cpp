// The Fast and Smart comparison: the whole local pipeline twice, each time with a manager of its own that loads its
// models from nothing, once with the pack's cleanup model and once with a candidate kept in a folder.

#include "Comparison/CleanupChain.h"
#include "Comparison/ComparisonShuffle.h"
#include "Comparison/ModelComparison.h"
#include "Speech/Local/LocalModelFiles.h"

namespace zindle {
namespace {

constexpr std::size_t longestSamples = 960000; // 60 s

QString shortNameOf(const QString& id)
{
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? id : id.mid(slash + 1);
}

} // namespace

void ModelComparison::compareSmart(std::vector<float> samples, Settings settings)
{
    if (samples.size() > longestSamples) {
        status = QStringLiteral("Use up to 60 seconds for this comparison.");
        return;
    }
    processing = true;
    status = QStringLiteral("Comparing Fast and Smart locally…");
    operation_ =
        spawn(smartRun(std::move(samples), std::move(settings), smartEditorFolder(), shortNameOf(smartEditorID)));
}

Task<void> ModelComparison::smartRun(std::vector<float> samples, Settings settings, QString folder, QString shortName)
{
    const std::stop_token stop = co_await currentStopToken();
    QString closing;
    try {
        co_await local_.releaseForComparison();
        std::vector<ComparisonOutput> outputs;
        outputs.push_back(co_await smartCandidate(samples, settings, QStringLiteral("Fast · Qwen2.5 1.5B"), {}));
        outputs.push_back(
            co_await smartCandidate(samples, settings, QStringLiteral("Smart candidate · ") + shortName, folder));
        co_await throwIfCancelled();
        ComparisonShuffle::shuffle(outputs);
        file(std::move(outputs), samples.size(), TrialKind::blind);
        closing = QStringLiteral("Pick the more faithful wording, then reveal Fast and Smart. Nothing was pasted.");
    } catch (...) {
        closing = closingSentence(std::current_exception(), stop);
    }
    status = closing;
    // The ending reloads the everyday models; a cancel meanwhile must not cut it short, so it is a task of its own.
    spawn(restoreEverydayModels(settings.retain, closing));
}

Task<void> ModelComparison::restoreEverydayModels(bool retain, QString closing)
{
    local_.setRetainingModels(retain);
    if (retain) {
        try {
            co_await local_.prepare();
        } catch (...) {}
    }
    // A cancel during the reload said "Cancelling…"; the run had already ended.
    endRun(closing);
}

Task<ComparisonOutput> ModelComparison::smartCandidate(
    std::vector<float> samples, Settings settings, QString label, std::optional<QString> folder)
{
    co_await throwIfCancelled();
    LocalModelsSetup setup = services_.models;
    setup.cleanupModelFile.reset();
    if (folder) // a folder without a model fails to load with the manager's own sentence
        setup.cleanupModelFile = LocalModelFiles::cleanupModelIn(*folder).value_or(*folder);
    const auto manager = std::make_shared<LocalModels>(std::move(setup));
    struct Release
    {
        std::shared_ptr<LocalModels> manager;
        ~Release() { manager->setRetainingModels(false); }
    } release{manager};

    ComparisonOutput output;
    output.model = std::move(label);
    Clock::TimePoint mark = Clock::current().now();
    co_await manager->prepare();
    output.loadSeconds = secondsBetween(mark, Clock::current().now());
    mark = Clock::current().now();
    output.raw = co_await manager->transcribe(samples);
    output.speechSeconds = secondsBetween(mark, Clock::current().now());
    mark = Clock::current().now();
    const CleanedTranscript cleaned = co_await CleanupChain::clean(
        output.raw, {settings.backtrack, settings.lists}, [manager, settings](QString formatted) {
            return manager->clean(std::move(formatted), settings.prompt, {true, settings.backtrack, settings.lists});
        });
    output.text = cleaned.text;
    output.fallback = cleaned.rejection;
    output.cleanupSeconds = secondsBetween(mark, Clock::current().now());
    output.workingMemoryBytes = std::uint64_t(std::max<std::int64_t>(manager->memoryFigures().residentBytes, 0));
    co_return output;
}

} // namespace zindle
