#pragma once
// The onboarding practice's cloud preview: one practice recording goes to the backend's practice function, which
// needs no sign-in, and comes back as the raw transcript, its cleanup and their timings. It is sent with the client
// key alone and this installation's id, kept in the setting "onboarding.preview.installation", and gives up after
// 35 s. Main thread.

#include "Core/OnboardingLesson.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Task.h"

#include <QString>

#include <optional>
#include <vector>

namespace zindle {

class CustomerAPI;
class SettingsFile;

struct OnboardingCloudResult
{
    QString raw;
    std::optional<QString> cleaned;
    qint64 speechMS = 0;
    qint64 rewriteMS = 0;
    qint64 totalMS = 0;

    bool operator==(const OnboardingCloudResult&) const = default;
};

class OnboardingCloudPreview
{
public:
    static constexpr Clock::Duration limit = std::chrono::seconds(35);

    OnboardingCloudPreview(CustomerAPI& api, SettingsFile& settings);

    // `samples` are 16 kHz mono. Throws the backend client's sentences, and one of its own for an answer that
    // does not read.
    Task<OnboardingCloudResult> run(std::vector<float> samples, OnboardingLesson lesson);

private:
    QString installationId();

    CustomerAPI& api_;
    SettingsFile& settings_;
};

} // namespace zindle
