// The lab is refused while a dictation, an install, a summary, a transform, an insertion, a keyring request or a
// speed check runs; a start waits for the keyboard's owner to be asked on the accessibility worker, then reads
// the guards again.

#include "AppStore/ComparisonEntry.h"

#include "AppStore/AppStore.h"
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
    AppStore& store = services_.store;
    ModelComparison* lab = comparison();
    if (!lab || lab->recording || lab->processing || isActive(store.phase) || !store.chooseFile)
        return;
    const bool cloud = lab->cloudRecognition || lab->directOpenAI;
    AppStore::FileChoice choice{
        .title = QStringLiteral("Compare a recording"),
        .message = cloud ? QStringLiteral("Choose a recording to compare using your cloud providers.")
                         : QStringLiteral("Choose a recording to compare locally."),
        .audio = true,
    };
    services_.spawn(
        [](QPointer<AppStore> store, ComparisonEntry* entry, Task<std::optional<QString>> chosen) -> Task<void> {
            const std::optional<QString> file = co_await std::move(chosen);
            if (store && file)
                entry->startComparison(*file);
        }(QPointer(&store), this, store.chooseFile(std::move(choice))));
}

bool ComparisonEntry::refuses() const
{
    const AppStore& store = services_.store;
    return isActive(store.phase) || store.installing || store.summarizing || store.transformBusy ||
        store.insertionBusy || store.credentialsBusy || store.checkingStreaming || !comparison_;
}

void ComparisonEntry::startComparison(std::optional<QString> file)
{
    if (!comparison() || refuses())
        return;
    const AppStore& store = services_.store;
    CleanupOptions rules;
    rules.british = store.britishEnglish;
    rules.backtrack = store.preferences->backtrackEnabled;
    rules.lists = store.preferences->listsEnabled;
    rules.vocabulary = store.effectiveVocabulary();
    const Keys keys = services_.keys();
    ComparisonRequest request{
        .prompt = localRulesPrompt(rules),
        .backtrack = rules.backtrack,
        .lists = rules.lists,
        .retain = store.mode.get() == ProcessingMode::local || store.automaticOfflineFallback,
        .file = std::move(file),
        .deepgramKey = keys.deepgram,
        .routerKey = keys.openRouter,
        .openAIKey = keys.openAI,
        .elevenLabsKey = keys.elevenLabs,
        .cleanupModel = store.cleanupModel,
        .cloudPrompt = CleanupPolicy::prompt(
            rules.vocabulary, {.british = rules.british, .backtrack = rules.backtrack, .lists = rules.lists}),
    };
    // The keyboard's owner is asked on the accessibility worker; the guards are read again once it answers.
    start_ =
        services_.spawn([](QPointer<AppStore> store, ComparisonEntry* entry, ComparisonRequest request) -> Task<void> {
            if (!store || co_await entry->services_.inserter.passwordFieldFocused())
                co_return;
            if (store && !entry->refuses())
                entry->comparison_->start(std::move(request));
        }(QPointer(&services_.store), this, std::move(request)));
}

void ComparisonEntry::startPauseSample()
{
    const std::optional<QString> sample = services_.sampleFile(QStringLiteral("PauseLatencyCheck.wav"));
    if (!sample) {
        services_.store.message = QStringLiteral("The pause sample is missing.");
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
