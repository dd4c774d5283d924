#pragma once
// The controller's small interfaces joined to the real objects: the account, its backend client and the practice
// preview, and the local model manager. Each only forwards. Main thread.

#include "Account/OnboardingCloudPreview.h"
#include "AppStore/AccountLink.h"
#include "AppStore/LocalModelsLink.h"
#include "Cleanup/Cloud/CloudBackend.h"

namespace zindle {

class CustomerAPI;
class CustomerAccount;
class LocalModels;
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

class LocalModelsJoin final : public LocalModelsLink
{
public:
    explicit LocalModelsJoin(LocalModels& models) : models_(&models) {}

    bool isInstalled() const override;
    bool cleanupInstalled() const override;
    bool hasCompactPack() const override;
    QString engineID() const override;
    void setRetainModels(bool retain) override;
    void releaseIfUnused() override;
    Task<void> prepare() override;
    Task<void> prepareSpeechOnly() override;
    Task<QString> transcribe(std::vector<float> samples, std::shared_ptr<EarlyTranscription> early) override;
    Task<std::shared_ptr<EarlyTranscription>> listen() override;
    Task<QString> clean(QString text, QString prompt, Cleanup cleanup) override;
    Task<void> install(Progress progress) override;
    Task<void> importSpeech(QString folder) override;

private:
    LocalModels* models_;
};

} // namespace zindle
