#pragma once
// Onboarding: what the set-up sheet's lessons share with the controller: the lesson shown, its sample selection,
// the outcome of the last practice dictation, and the two switches the sheet turns: onboarding owns the shortcut's
// session while it is open, and it allows practice dictations. Main thread only.

#include "Core/OnboardingLesson.h"
#include "Core/Published.h"

#include <QString>

#include <functional>

namespace zindle {

class Onboarding
{
public:
    // What onboarding needs of its owner; each lives longer than onboarding.
    struct Services
    {
        Published<QString>& message;
        // Cancels the running session when it is a practice dictation.
        std::function<void()> cancelPractice;
        // Reads the permissions again, which the sheet shows.
        std::function<void()> refreshPermissions;
    };

    explicit Onboarding(Services services) : services_(std::move(services)) {}
    Onboarding(const Onboarding&) = delete;
    Onboarding& operator=(const Onboarding&) = delete;

    Published<OnboardingLesson> lesson{OnboardingLesson::email};
    // The lesson's sample text that a practice dictation edits, as the sheet selected it.
    Published<QString> selection;
    // The last practice dictation: its latency line, what it did ("dictation" or an edit), its cleaned and
    // recognised text, and whether it succeeded.
    Published<QString> practiceLatency;
    Published<QString> practiceOperation{QStringLiteral("dictation")};
    Published<QString> practiceText;
    Published<QString> practiceRawText;
    Published<bool> practiceSucceeded{false};

    // Opening the sheet clears the last practice; closing it ends a practice dictation that runs.
    void setActive(bool active);
    // Allowing practice clears the last one; forbidding it ends a practice dictation that runs.
    void setPracticeEnabled(bool enabled);
    const bool& active() const { return active_; }
    const bool& practiceEnabled() const { return practiceEnabled_; }

private:
    void clearPractice();

    Services services_;
    bool active_ = false;
    bool practiceEnabled_ = false;
};

} // namespace zindle
