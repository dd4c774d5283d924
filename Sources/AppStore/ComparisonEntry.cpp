// The lab is refused while a dictation, an install, a summary, a transform, an insertion, a keyring request or a
// speed check runs; a start waits for the keyboard's owner to be asked on the accessibility worker, then reads
// the guards again.

#include "AppStore/ComparisonEntry.h"

#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Comparison/ModelComparison.h"
#include "Insertion/TextInserter.h"

#include <QPointer>

namespace zindle {

ComparisonEntry::ComparisonEntry(Services services) : services_(std::move(services))
{}

ComparisonEntry::~ComparisonEntry() = default;

ModelComparison* ComparisonEntry::comparison()
{
    if (!comparison_ && services_.makeComparison)
        comparison_ = services_.makeComparison();
    return comparison_.get();
}

void ComparisonEntry::importComparison()
{
    ModelComparison* lab = comparison();
    if (!lab || lab->recording || lab->processing || isActive(services_.phase) || !services_.chooseFile)
        return;
    const bool cloud = lab->cloudRecognition || lab->directOpenAI;
    FileChoice choice{
        .title = QStringLiteral("Compare a recording"),
        .message = cloud ? QStringLiteral("Choose a recording to compare using your cloud providers.")
                         : QStringLiteral("Choose a recording to compare locally."),
        .audio = true,
    };
    services_.spawn(
        [](QPointer<QObject> alive, ComparisonEntry* entry, Task<std::optional<QString>> chosen) -> Task<void> {
            const std::optional<QString> file = co_await std::move(chosen);
            if (alive && file)
                entry->startComparison(*file);
        }(QPointer<QObject>(&alive_), this, services_.chooseFile(std::move(choice))));
}

bool ComparisonEntry::refuses() const
{
    return isActive(services_.phase) || services_.busy() || !comparison_;
}

void ComparisonEntry::startComparison(std::optional<QString> file)
{
    if (!comparison() || refuses())
        return;
    const Settings& settings = services_.settings;
    CleanupOptions rules;
    rules.british = settings.britishEnglish;
    rules.backtrack = settings.preferences->backtrackEnabled;
    rules.lists = settings.preferences->listsEnabled;
    rules.vocabulary = services_.vocabulary();
    const Keys keys = services_.keys();
    ComparisonRequest request{
        .prompt = localRulesPrompt(rules),
        .backtrack = rules.backtrack,
        .lists = rules.lists,
        .retain = settings.mode.get() == ProcessingMode::local || settings.automaticOfflineFallback,
        .file = std::move(file),
        .deepgramKey = keys.deepgram,
        .routerKey = keys.openRouter,
        .openAIKey = keys.openAI,
        .elevenLabsKey = keys.elevenLabs,
        .cleanupModel = settings.cleanupModel,
        .cloudPrompt = CleanupPolicy::prompt(
            rules.vocabulary, {.british = rules.british, .backtrack = rules.backtrack, .lists = rules.lists}),
    };
    // The keyboard's owner is asked on the accessibility worker; the guards are read again once it answers.
    start_ =
        services_.spawn([](QPointer<QObject> alive, ComparisonEntry* entry, ComparisonRequest request) -> Task<void> {
            if (!alive || co_await entry->services_.inserter.passwordFieldFocused())
                co_return;
            if (alive && !entry->refuses())
                entry->comparison_->start(std::move(request));
        }(QPointer<QObject>(&alive_), this, std::move(request)));
}

void ComparisonEntry::startPauseSample()
{
    const std::optional<QString> sample = services_.sampleFile(QStringLiteral("PauseLatencyCheck.wav"));
    if (!sample) {
        services_.message = QStringLiteral("The pause sample is missing.");
        return;
    }
    startComparison(*sample);
}

void ComparisonEntry::shortcutReleased()
{
    // Released before the lab began recording: it does not begin.
    start_.cancel();
    if (comparison_)
        comparison_->finish();
}

} // namespace zindle
