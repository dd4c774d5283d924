// The controller's side of the comparison lab: the lab made on first use, and the three ways a comparison starts
// (a recording the user picks, the microphone, the built-in sample with a pause), each refused while a dictation or
// other work runs or a password field has the keyboard, and handed the cleanup prompts and keys of the moment.

#include "AppStore/AppStore.h"

#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Comparison/ModelComparison.h"
#include "Insertion/TextInserter.h"

#include <QPointer>

namespace zindle {

ModelComparison* AppStore::comparison()
{
    if (!comparison_ && services_.makeComparison)
        comparison_ = services_.makeComparison();
    return comparison_.get();
}

void AppStore::importComparison()
{
    ModelComparison* lab = comparison();
    if (!lab || lab->recording || lab->processing || isActive(phase) || !chooseFile)
        return;
    const bool cloud = lab->cloudRecognition || lab->directOpenAI;
    FileChoice choice{
        .title = QStringLiteral("Compare a recording"),
        .message = cloud ? QStringLiteral("Choose a recording to compare using your cloud providers.")
                         : QStringLiteral("Choose a recording to compare locally."),
        .audio = true,
    };
    spawnOwn([](QPointer<AppStore> store, Task<std::optional<QString>> chosen) -> Task<void> {
        const std::optional<QString> file = co_await std::move(chosen);
        if (store && file)
            store->startComparison(*file);
    }(QPointer(this), chooseFile(std::move(choice))));
}

bool AppStore::refusesComparison() const
{
    return isActive(phase) || installing || summarizing || transformBusy || insertionBusy || credentialsBusy ||
        checkingStreaming || !comparison_;
}

void AppStore::startComparison(std::optional<QString> file)
{
    if (!comparison() || refusesComparison())
        return;
    CleanupOptions rules;
    rules.british = britishEnglish;
    rules.backtrack = preferences->backtrackEnabled;
    rules.lists = preferences->listsEnabled;
    rules.vocabulary = effectiveVocabulary();
    ComparisonRequest request{
        .prompt = localRulesPrompt(rules),
        .backtrack = rules.backtrack,
        .lists = rules.lists,
        .retain = mode.get() == ProcessingMode::local || automaticOfflineFallback,
        .file = std::move(file),
        .deepgramKey = cachedStreamingKey_,
        .routerKey = cachedAPIKey_,
        .openAIKey = cachedOpenAIKey_,
        .elevenLabsKey = cachedElevenLabsKey_,
        .cleanupModel = cleanupModel,
        .cloudPrompt = CleanupPolicy::prompt(
            rules.vocabulary, {.british = rules.british, .backtrack = rules.backtrack, .lists = rules.lists}),
    };
    // The keyboard's owner is asked on the accessibility worker; the guards are read again once it answers.
    comparisonStart_ = spawnOwn([](QPointer<AppStore> store, ComparisonRequest request) -> Task<void> {
        if (!store || co_await store->inserter_->passwordFieldFocused())
            co_return;
        if (store && !store->refusesComparison())
            store->comparison_->start(std::move(request));
    }(QPointer(this), std::move(request)));
}

void AppStore::startOpenAIComparisonSample()
{
    const std::optional<QString> sample = sampleFile(QStringLiteral("PauseLatencyCheck.wav"));
    if (!sample) {
        message = QStringLiteral("The pause sample is missing.");
        return;
    }
    startComparison(*sample);
}

} // namespace zindle
