#pragma once
// Checks whether a newer Zindle is out. The feed is a small JSON object whose release (its version and the page
// that offers it) is signed with the build's Ed25519 key; a feed whose signature does not hold is ignored. The
// updater only tells: it downloads and runs nothing. It is made unstarted, and only the app's normal start starts
// it; once started it checks by itself once a day while automatic checks are on. Main thread.

#include "Account/UpdateConfiguration.h"

#include "Support/Async/Clock.h"
#include "Support/Async/Spawn.h"
#include "Support/Net/Http.h"

#include <QObject>

#include <optional>

namespace zindle {

class SettingsFile;

struct UpdateRelease
{
    QString version;
    QUrl page;

    bool operator==(const UpdateRelease&) const = default;
};

// What one check found: a sentence for the user and, when there is one, the newer release.
struct UpdateCheckResult
{
    QString sentence;
    std::optional<UpdateRelease> newer;
};

class Updater : public QObject
{
    Q_OBJECT
public:
    static constexpr Clock::Duration automaticInterval = std::chrono::hours(24);

    // `availability` must be available. `currentVersion` is this build's, like "1.4.2".
    Updater(UpdateAvailability availability, QString currentVersion, SettingsFile& settings);
    ~Updater() override;

    void start();
    bool started() const { return started_; }
    bool canCheckForUpdates() const { return started_ && !checking_; }
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    std::optional<QDateTime> lastCheckDate() const;
    const std::optional<UpdateRelease>& newer() const { return newer_; }

    // Reads and verifies the feed. Never throws but for cancellation: a failure is the result's sentence.
    Task<UpdateCheckResult> checkForUpdates();

    // The newer release that a verified feed names, or none when it is not newer than `currentVersion`. Throws
    // ZindleError for a feed that is not signed by `publicKey` or does not read as a release.
    static std::optional<UpdateRelease> verifiedRelease(
        QByteArrayView feed, const QByteArray& publicKey, const QString& currentVersion);

Q_SIGNALS:
    // After a check, and whenever what the getters give may have changed.
    void changed();

private:
    Task<UpdateCheckResult> check();
    void scheduleAutomaticCheck();
    void scheduleAutomaticCheck(Clock::Duration wait);
    Task<void> checkAutomatically();

    UpdateAvailability availability_;
    QString currentVersion_;
    SettingsFile& settings_;
    HttpClient http_;
    bool started_ = false;
    bool checking_ = false;
    std::optional<UpdateRelease> newer_;
    Clock::TimerId timer_ = 0;
    Spawned<void> automatic_;
};

} // namespace zindle
