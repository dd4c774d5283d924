#include "Joins.h"

#include "Account/CustomerAPI.h"
#include "Account/CustomerAccount.h"
#include "Account/ProductAnalytics.h"
#include "Cleanup/Cloud/CloudProvider.h"

namespace zindle {

namespace {

// The signed-in cloud's requests, each with a fresh token of the one backend client.
class BackendCalls final : public CloudBackend
{
public:
    explicit BackendCalls(CustomerAPI& api) : api_(api) {}
    Task<QByteArray> authorizedPost(QString path, QJsonObject body) override
    {
        return api_.call(std::move(path), std::move(body));
    }

private:
    CustomerAPI& api_;
};

} // namespace

AccountJoin::AccountJoin(
    CustomerAccount& account, CustomerAPI& api, ProductAnalytics& analytics, SettingsFile& settings)
    : account_(account),
      analytics_(analytics),
      backend_(std::make_shared<BackendCalls>(api)),
      preview_(api, CloudProvider::sharedSession(), settings)
{
    connect(&account, &CustomerAccount::changed, this, &AccountLink::changed);
}

bool AccountJoin::signedIn() const
{
    return account_.signedIn;
}

std::shared_ptr<CloudBackend> AccountJoin::cloudBackend() const
{
    return backend_;
}

bool AccountJoin::qarvReady() const
{
    return account_.qarvReady;
}

bool AccountJoin::onboardingCloudReady() const
{
    return account_.onboardingCloudReady;
}

Task<OnboardingCloudResult> AccountJoin::onboardingPreview(std::vector<float> samples, OnboardingLesson lesson)
{
    return preview_.run(std::move(samples), lesson);
}

void AccountJoin::capture(const QString& event, AnalyticsDetails details)
{
    analytics_.capture(event, std::move(details));
}

void AccountJoin::networkReturned()
{
    spawn([](CustomerAccount* account, ProductAnalytics* analytics) -> Task<void> {
        co_await account->refresh();
        analytics->start();
    }(&account_, &analytics_));
}

} // namespace zindle
