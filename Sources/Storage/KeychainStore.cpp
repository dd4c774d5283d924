#include "Storage/KeychainStore.h"

#include "Storage/AppPaths.h"

#include "Platform/SecretStore.h"

namespace zindle {
namespace {

// The keyring's own sentence is replaced by ours; its kind and code stay for callers that tell them apart.
[[noreturn]] void fail(const SecretFailure& failure, const char* action)
{
    throw SecretFailure(failure.kind(), failure.code(),
        QStringLiteral("Keyring could not %1 (%2).").arg(QLatin1StringView(action)).arg(failure.code()));
}

} // namespace

KeychainStore::KeychainStore(SecretStore& secrets, QString service) : secrets_(secrets), service_(std::move(service))
{}

KeychainStore::~KeychainStore()
{
    // Before the worker, which waits for its jobs as it goes.
    secrets_.abandon();
}

QString KeychainStore::standardService()
{
    return AppPaths::development() ? QStringLiteral("com.tarnwick.mac.development")
                                   : QStringLiteral("com.tarnwick.mac");
}

std::optional<QByteArray> KeychainStore::read(const QString& account, bool allowPrompt)
{
    QMutexLocker lock(&access_);
    try {
        return secrets_.read(service_, account, allowPrompt);
    } catch (const SecretFailure& failure) {
        fail(failure, "be read");
    }
}

void KeychainStore::write(const QString& account, const QByteArray& bytes, bool allowPrompt)
{
    QMutexLocker lock(&access_);
    try {
        secrets_.write(service_, account, bytes, allowPrompt);
    } catch (const SecretFailure& failure) {
        fail(failure, "save the item");
    }
}

void KeychainStore::remove(const QString& account)
{
    QMutexLocker lock(&access_);
    try {
        secrets_.remove(service_, account);
    } catch (const SecretFailure& failure) {
        fail(failure, "remove the item");
    }
}

} // namespace zindle
