#pragma once
// What the controller is given for the services that this build does not include: no cloud account to sign in to,
// and no local model manager, so that dictation runs in the cloud with the user's own key. Each answers truthfully
// that it has nothing; none pretends to work. Main thread.

#include "AppStore/AccountLink.h"
#include "AppStore/LocalModelsLink.h"

namespace zindle {

class AbsentAccount final : public AccountLink
{
public:
    bool signedIn() const override { return false; }
    std::shared_ptr<CloudBackend> cloudBackend() const override { return nullptr; }
};

class AbsentLocalModels final : public LocalModelsLink
{
public:
    bool isInstalled() const override { return false; }
    bool cleanupInstalled() const override { return false; }
    bool hasCompactPack() const override { return false; }
    QString engineID() const override { return QStringLiteral("quomi"); }
    void setRetainModels(bool) override {}
    void releaseIfUnused() override {}
    Task<void> prepare() override;
    Task<void> prepareSpeechOnly() override;
    Task<QString> transcribe(std::vector<float> samples) override;
    Task<QString> clean(QString text, QString prompt) override;
};

} // namespace zindle
