// The two switches onboarding turns: onboarding owns the shortcut's session, and it allows practice dictations.

#include "AppStore/Onboarding.h"

namespace zindle {

void Onboarding::setActive(bool active)
{
    if (active) {
        active_ = true;
        practiceEnabled_ = false;
        clearPractice();
    } else {
        services_.cancelPractice();
        active_ = false;
        practiceEnabled_ = false;
    }
    services_.refreshPermissions();
}

void Onboarding::setPracticeEnabled(bool enabled)
{
    if (enabled && !practiceEnabled_) {
        services_.message = QString();
        clearPractice();
    }
    if (!enabled)
        services_.cancelPractice();
    practiceEnabled_ = enabled;
}

void Onboarding::clearPractice()
{
    practiceText = QString();
    practiceRawText = QString();
    practiceSucceeded = false;
}

} // namespace zindle
