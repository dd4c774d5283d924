// The cleaning stage of the finishing task: the words and the session's context go to the cleaning pipeline
// (Cleanup/Pipeline), which asks the controller, as it goes, whether the session is current, what the network and
// the mode are now, and to clean on this computer.

#include "AppStore/DictationFinish.h"

#include "AppStore/LocalModelsState.h"
#include "Cleanup/Pipeline/DictationCleanup.h"
#include "Speech/Local/LocalModelsAccess.h"

namespace zindle {

Task<std::optional<DictationFinish::Cleaned>> DictationFinish::clean(QString raw, QString sanitised)
{
    // The finishing task's view of the session and the app, for the cleaning it runs.
    class Host final : public DictationCleanupHost
    {
    public:
        explicit Host(DictationFinish& finish) : finish_(finish), settings_(finish.settings_), peers_(finish.peers_) {}
        bool current() const override { return finish_.current(); }
        bool cloudMode() const override { return settings_.mode.get() == ProcessingMode::api; }
        bool offline() const override { return peers_.app.networkOffline(); }
        bool pathOffline() const override { return peers_.app.pathOffline(); }
        bool speechModelInstalled() const override { return peers_.models.modelsInstalled.get(); }
        bool cleanupModelInstalled() const override { return peers_.models.cleanupInstalled.get(); }
        void route(ProcessingMode route) override { finish_.session_.routeTo(route); }
        CloudCleanupHealth& cloudHealth() override { return finish_.session_.cleanupHealth(); }
        Task<QString> cleanLocally(QString text, QString prompt, LocalCleanupOptions options) override
        {
            return finish_.session_.services().local.clean(std::move(text), std::move(prompt), options);
        }

    private:
        DictationFinish& finish_;
        const SessionSettings& settings_;
        const SessionPeers& peers_;
    };

    state_.phase = SessionPhase::cleaning;
    Host host(*this);
    const std::optional<DictationCleanupOutcome> outcome =
        co_await cleanDictation({.raw = raw,
                                    .sanitised = sanitised,
                                    .backtrack = snapshot_.preferences.backtrackEnabled,
                                    .lists = snapshot_.preferences.listsEnabled,
                                    .tone = session_.fields().tone,
                                    .mode = snapshot_.mode,
                                    .automaticRouting = session_.fields().automaticRouting,
                                    .automaticOfflineFallback = settings_.automaticOfflineFallback.get(),
                                    .practice = session_.fields().onboardingPractice,
                                    .cloud = snapshot_.cloud,
                                    .early = snapshot_.early,
                                    .options = snapshot_.cleanupOptions,
                                    .prompt = prompt_,
                                    .localPrompt = session_.fields().localPrompt,
                                    .notice = notice_},
            host);
    if (!outcome)
        co_return std::nullopt;
    notice_ = outcome->notice;
    routeNote_ = outcome->routeNote;
    earlyResultUsed_ = outcome->earlyResultUsed;
    co_return Cleaned{.text = outcome->text, .cleaned = outcome->cleaned};
}

} // namespace zindle
