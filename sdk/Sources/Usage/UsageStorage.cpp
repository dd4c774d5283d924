/*
 * Builds the meter's records on a plain store of texts: a device identifier made on first use, and
 * a state per scope and device written as two decimal numbers joined by a comma. Both go through
 * the virtual get and set, so the same logic serves every kind of storage. The current user
 * defaults sit in one process-wide pointer. defaultStorage copies that pointer, so a replacement
 * reaches only storages made afterwards.
 */
#include "Usage/UsageStorage.h"

#include "Usage/UsageIdentity.h"

#include "Support/Text/Numbers.h"

#include <QMutex>
#include <QStringList>

namespace kvt {
namespace {

const QString deviceIdKey = QStringLiteral("ai.kelvatra.usage.deviceId");

// The user defaults of a process whose host gave none.
class ProcessDefaults final : public UserDefaults
{
public:
    std::optional<QString> string(const QString& key) const override
    {
        QMutexLocker lock(&mutex_);
        const auto found = values_.find(key);
        return found == values_.end() ? std::nullopt : std::optional(found->second);
    }
    void setString(const QString& key, const QString& value) override
    {
        QMutexLocker lock(&mutex_);
        values_[key] = value;
    }

private:
    // Storages made by defaultStorage can share one instance, so access is locked here; mutable
    // lets the const reader lock too.
    mutable QMutex mutex_;
    std::map<QString, QString> values_;
};

// Returns a reference so that setStandardUserDefaults can replace the pointer; the in-memory
// defaults are built on first use.
std::shared_ptr<UserDefaults>& standardDefaults()
{
    static std::shared_ptr<UserDefaults> defaults = std::make_shared<ProcessDefaults>();
    return defaults;
}

} // namespace

QString UsageStorage::persistentDeviceId()
{
    if (const auto stored = get(deviceIdKey); stored && !stored->isEmpty())
        return *stored;
    const QString made = UsageIdentity::generateUUID();
    set(deviceIdKey, made);
    return made;
}

UsageState UsageStorage::loadState(const QString& scope, const QString& deviceId) const
{
    const std::optional<QString> text = get(Usage::stateKey(scope, deviceId));
    if (!text)
        return {};
    const QStringList pieces = text->split(QLatin1Char(','));
    // "1700000000000,5" loads as that time and 5 carried calls, while "5" or "1,2,3" gives the
    // zero state. One unreadable number discards both, so half a state is never used.
    if (pieces.size() != 2)
        return {};
    const std::optional<qint64> lastActiveAt = zindle::parseInteger(pieces[0]);
    const std::optional<qint64> carried = zindle::parseInteger(pieces[1]);
    if (!lastActiveAt || !carried)
        return {};
    return {*lastActiveAt, *carried};
}

// The order of the two numbers must match the one loadState reads.
void UsageStorage::saveState(const QString& scope, const QString& deviceId, const UsageState& state)
{
    set(Usage::stateKey(scope, deviceId),
        QString::number(state.lastActiveAt) + QLatin1Char(',') + QString::number(state.carryCallCount));
}

std::optional<QString> InMemoryStorage::get(const QString& key) const
{
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
}

void Usage::setStandardUserDefaults(std::shared_ptr<UserDefaults> defaults)
{
    standardDefaults() = std::move(defaults);
}

std::shared_ptr<UsageStorage> Usage::defaultStorage()
{
    return std::make_shared<UserDefaultsStorage>(standardDefaults());
}

QString Usage::stateKey(const QString& scope, const QString& deviceId)
{
    // Changing this layout would leave states already saved under the old keys unfound, and they
    // would load as zero.
    return QStringLiteral("ai.kelvatra.usage.") + scope + QLatin1Char('.') + deviceId + QStringLiteral(".state");
}

} // namespace kvt
