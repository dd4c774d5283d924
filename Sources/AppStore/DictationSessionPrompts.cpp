// What every cleanup of a session is given, fixed when its recording starts so that a setting changed while the
// user speaks does not change how the words already spoken are cleaned: the destination's writing context, the
// text before the cursor, the options, and the local and cloud prompts.

#include "AppStore/DictationSession.h"

#include "Cleanup/Prompts/AppWritingCategory.h"
#include "Cleanup/Prompts/CleanupPolicy.h"
#include "Insertion/TextInserter.h"
#include "Platform/Accessibility.h"

namespace zindle {

CleanupOptions DictationSession::sessionSettings() const
{
    CleanupOptions options;
    options.british = settings_.britishEnglish;
    options.backtrack = fields_.preferences.backtrackEnabled;
    options.lists = fields_.preferences.listsEnabled;
    options.tone = fields_.tone;
    options.vocabulary = peers_->app.effectiveVocabulary();
    return options;
}

Task<std::optional<CleanupAppContext>> DictationSession::writingContext(std::optional<InsertionTarget> target)
{
    if (!target)
        co_return std::nullopt;
    std::optional<WritingCategory> chosen;
    if (const auto found = fields_.preferences.appCategories.constFind(target->bundleID);
        found != fields_.preferences.appCategories.cend())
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

Task<void> DictationSession::buildSessionCleanup(QUuid id, std::optional<InsertionTarget> target)
{
    // The settings were fixed when the session began; the destination is added now.
    CleanupOptions options = fields_.cleanupOptions;
    if (!fields_.scratchpad)
        options.app = co_await writingContext(target);
    if (!fields_.scratchpad && !fields_.onboardingPractice && !fields_.selectedText && target)
        options.before = co_await services_.inserter.textBeforeCursor(*target);
    // A session that ended while the apps were asked keeps nothing of this.
    if (id_ != id)
        co_return;
    fields_.cleanupOptions = options;
    fields_.localPrompt = localCleanupPrompt(options);
    fields_.prompt = fields_.mode == ProcessingMode::api ? CleanupPolicy::cloudPrompt(options) : fields_.localPrompt;
    if (fields_.onboardingPractice && fields_.lesson == OnboardingLesson::email) {
        fields_.cleanupOptions = CleanupOptions{
            .british = settings_.britishEnglish,
            .app = CleanupAppContext{QStringLiteral("Mail"), AppWritingCategory::email},
        };
        fields_.prompt = CleanupPolicy::emailLessonPrompt(settings_.britishEnglish);
    }
}

} // namespace zindle
