#pragma once
// What the usage meter keeps between processes: a small store of texts under texts, the persistent device
// identifier, and each scope's saved UsageState. The host supplies its user defaults (UserDefaults); without them the
// SDK keeps its values in memory for the life of the process. Storage is not synchronised: its owner calls it from
// one context at a time.

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace kvt {

// The host's persistent settings, as far as the SDK needs them.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<QString> string(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
};

struct UsageState
{
    qint64 lastActiveAt = 0; // milliseconds since 1970, when the device was last seen active for the scope
    qint64 carryCallCount = 0; // calls counted and not yet reported
    bool operator==(const UsageState&) const = default;
};

class UsageStorage
{
public:
    virtual ~UsageStorage() = default;
    virtual std::optional<QString> get(const QString& key) const = 0;
    virtual void set(const QString& key, const QString& value) = 0;

    // The identifier under "ai.kelvatra.usage.deviceId", made and stored first when there is none.
    QString persistentDeviceId();
    // The state saved for the scope and device; (0, 0) when none or malformed.
    UsageState loadState(const QString& scope, const QString& deviceId) const;
    void saveState(const QString& scope, const QString& deviceId, const UsageState& state);
};

class UserDefaultsStorage final : public UsageStorage
{
public:
    explicit UserDefaultsStorage(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}
    std::optional<QString> get(const QString& key) const override { return defaults_->string(key); }
    void set(const QString& key, const QString& value) override { defaults_->setString(key, value); }

private:
    std::shared_ptr<UserDefaults> defaults_;
};

class InMemoryStorage final : public UsageStorage
{
public:
    explicit InMemoryStorage(std::map<QString, QString> values = {}) : values_(std::move(values)) {}
    std::optional<QString> get(const QString& key) const override;
    void set(const QString& key, const QString& value) override { values_[key] = value; }

private:
    std::map<QString, QString> values_;
};

namespace Usage {
// Gives the SDK the host's user defaults; call once at start-up, before any usage is metered. Main thread.
void setStandardUserDefaults(std::shared_ptr<UserDefaults> defaults);
// A storage over the host's user defaults, or over the process's own when the host gave none.
std::shared_ptr<UsageStorage> defaultStorage();
// The store key of a scope's state: "ai.kelvatra.usage.<scope>.<device>.state".
QString stateKey(const QString& scope, const QString& deviceId);
} // namespace Usage

} // namespace kvt
