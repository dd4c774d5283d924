#pragma once
// The onboarding practice's cloud preview: one practice recording goes to the backend's practice function, which
// needs no sign-in, and comes back as the raw transcript, its cleanup and their timings. It is sent with the client
// key alone and this installation's id, kept in the setting "onboarding.preview.installation". It goes out on the
// session that the cloud clients share, which keeps no cookies and ends any exchange after 90 s, and gives up
// sooner when 35 s pass without a byte moving. Main thread.

#include "Core/OnboardingLesson.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Task.h"

#include <QString>

#include <optional>
#include <vector>

namespace zindle {

class CustomerAPI;
class HttpClient;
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
    static constexpr Clock::Duration idleLimit = std::chrono::seconds(35);
    static constexpr Clock::Duration wholeLimit = std::chrono::seconds(90);

    // `session` is the cloud clients' shared one; `api` gives the backend's address, key and sentences.
    OnboardingCloudPreview(CustomerAPI& api, HttpClient& session, SettingsFile& settings);

    // `samples` are 16 kHz mono. Throws the backend client's sentences, and one of its own for an answer that
    // does not read.
    Task<OnboardingCloudResult> run(std::vector<float> samples, OnboardingLesson lesson);

private:
    QString installationId();

    CustomerAPI& api_;
    HttpClient& session_;
    SettingsFile& settings_;
};

} // namespace zindle
