// What every cleanup of a session is given, fixed when its recording starts so that a setting changed while the
// user speaks does not change how the words already spoken are cleaned: the destination's writing context, the
// text before the cursor, the options, and the local and cloud prompts.

#include "AppStore/AppStore.h"

#include "Cleanup/Prompts/AppWritingCategory.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Insertion/TextInserter.h"
#include "Platform/Accessibility.h"

namespace zindle {

QString AppStore::effectiveVocabulary() const
{
    return preferences->cleanupVocabulary(vocabulary.get());
}

CleanupOptions AppStore::sessionSettings() const
{
    CleanupOptions options;
    options.british = britishEnglish;
    options.backtrack = sessionPreferences_.backtrackEnabled;
    options.lists = sessionPreferences_.listsEnabled;
    options.tone = sessionTone_;
    options.vocabulary = effectiveVocabulary();
    return options;
}

Task<std::optional<CleanupAppContext>> AppStore::writingContext(std::optional<InsertionTarget> target)
{
    if (!target)
        co_return std::nullopt;
    std::optional<WritingCategory> chosen;
    if (const auto found = sessionPreferences_.appCategories.constFind(target->bundleID);
        found != sessionPreferences_.appCategories.cend())
        chosen = *found;
    // Detection asks for the window's title only for a browser; it is read then, and detection runs again with it.
    bool wantsTitle = false;
    AppWritingCategory category = AppWritingCategories::detect(target->bundleID, chosen, [&] {
        wantsTitle = true;
        return std::optional<QString>();
    });
    if (wantsTitle && target->window) {
        const std::optional<QString> title = co_await target->window->name();
        category = AppWritingCategories::detect(target->bundleID, chosen, [&] { return title; });
    }
    co_return CleanupAppContext{target->appName, category};
}

Task<void> AppStore::buildSessionCleanup(QUuid id, std::optional<InsertionTarget> target)
{
    // The settings were fixed when the session began; the destination is added now.
    CleanupOptions options = sessionCleanupOptions_;
    if (!sessionScratchpad_)
        options.app = co_await writingContext(target);
    if (!sessionScratchpad_ && !sessionOnboardingPractice_ && !sessionSelectedText_ && target)
        options.before = co_await inserter_->textBeforeCursor(*target);
    // A session that ended while the apps were asked keeps nothing of this.
    if (sessionID_ != id)
        co_return;
    sessionCleanupOptions_ = options;
    sessionLocalPrompt_ = localCleanupPrompt(options);
    sessionPrompt_ = sessionMode_ == ProcessingMode::api ? CleanupPolicy::cloudPrompt(options) : sessionLocalPrompt_;
    if (sessionOnboardingPractice_ && sessionLesson_ == OnboardingLesson::email) {
        sessionCleanupOptions_ = CleanupOptions{
            .british = britishEnglish,
            .app = CleanupAppContext{QStringLiteral("Mail"), AppWritingCategory::email},
        };
        sessionPrompt_ = CleanupPolicy::emailLessonPrompt(britishEnglish);
    }
}

} // namespace zindle
