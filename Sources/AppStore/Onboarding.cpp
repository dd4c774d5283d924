// The two switches onboarding turns: onboarding owns the shortcut's session, and it allows practice dictations.

#include "AppStore/AppStore.h"

namespace zindle {

void AppStore::setOnboardingActive(bool active)
{
    if (active) {
        onboardingActive_ = true;
        onboardingPracticeEnabled_ = false;
        onboardingPracticeText = QString();
        onboardingPracticeRawText = QString();
        onboardingPracticeSucceeded = false;
    } else {
        if (sessionOnboardingPractice_ && isActive(phase))
            cancel();
        onboardingActive_ = false;
        onboardingPracticeEnabled_ = false;
    }
    refreshPermissions();
}

void AppStore::setOnboardingPracticeEnabled(bool enabled)
{
    if (enabled && !onboardingPracticeEnabled_) {
        onboardingPracticeText = QString();
        onboardingPracticeRawText = QString();
        message = QString();
        onboardingPracticeSucceeded = false;
    }
    if (!enabled && sessionOnboardingPractice_ && isActive(phase))
        cancel();
    onboardingPracticeEnabled_ = enabled;
}

} // namespace zindle
