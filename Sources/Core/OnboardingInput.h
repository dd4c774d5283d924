#pragma once
// Checks of what the user types during onboarding and in the settings. Any thread.

#include <QString>

namespace zindle::OnboardingInput {

// A plausible e-mail address once trimmed: at most 254 characters, no white space inside, one "@" with something
// before it, and after it a part that holds a "." but neither starts nor ends with one.
bool validEmail(QStringView text);

} // namespace zindle::OnboardingInput
