#pragma once
// The desktop's keyring through the Secret Service (libsecret): each secret is an item of the default collection
// with the attributes `service` and `account`, and its bytes are stored as they are. With prompts off nothing is
// ever shown: a locked collection fails with Kind::locked before any call that would unlock it, and a missing
// keyring service with Kind::unavailable. Blocking; one caller at a time, on a worker thread.
//
// The numbers in the sentences' parentheses: 1 locked, 2 no keyring service, 3 refused, 4 the unlock prompt was
// dismissed.

#include "Platform/SecretStore.h"

#include <memory>

class QDBusServiceWatcher;
using GCancellable = struct _GCancellable;

namespace zindle {

class SecretServiceStore final : public SecretStore
{
public:
    SecretServiceStore();
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    std::optional<QByteArray> read(const QString& service, const QString& account, bool allowPrompt) override;
    void write(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override;
    void remove(const QString& service, const QString& account) override;
    // Cancels every bus call of this store, the one waiting now included; they fail as an absent keyring service.
    void abandon() override;
    // Watches the session bus for the Secret Service's name.
    void onServiceStarted(std::function<void()> started) override;

private:
    GCancellable* cancellable_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

} // namespace zindle
