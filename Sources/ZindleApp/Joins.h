#pragma once
// The controller's account interface joined to the real objects: the account, its backend client and the practice
// preview. It only forwards. Main thread.

#include "Account/OnboardingCloudPreview.h"
#include "AppStore/AccountLink.h"
#include "Cleanup/Cloud/CloudBackend.h"

namespace zindle {

class CustomerAPI;
class CustomerAccount;
class ProductAnalytics;
class SettingsFile;

class AccountJoin final : public AccountLink
{
public:
    AccountJoin(CustomerAccount& account, CustomerAPI& api, ProductAnalytics& analytics, SettingsFile& settings);

    bool signedIn() const override;
    std::shared_ptr<CloudBackend> cloudBackend() const override;
    bool qarvReady() const override;
    bool onboardingCloudReady() const override;
    Task<OnboardingCloudResult> onboardingPreview(std::vector<float> samples, OnboardingLesson lesson) override;
    void networkReturned() override;
    void capture(const QString& event, AnalyticsDetails details) override;

private:
    CustomerAccount& account_;
    ProductAnalytics& analytics_;
    std::shared_ptr<CloudBackend> backend_;
    OnboardingCloudPreview preview_;
};

} // namespace zindle
