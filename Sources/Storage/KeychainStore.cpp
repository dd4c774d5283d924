#include "Storage/KeychainStore.h"

#include "Storage/AppPaths.h"

#include "Platform/SecretStore.h"

namespace zindle {
namespace {

// The keyring's own sentence is replaced by ours; its kind and code stay for callers that tell them apart. Without
// a keyring there is nothing to look up by a number: the sentence says what did not happen.
[[noreturn]] void fail(const SecretFailure& failure, const char* action, const char* outcome)
{
    if (failure.kind() == SecretFailure::Kind::unavailable)
        throw SecretFailure(failure.kind(), failure.code(),
            QStringLiteral("The keyring is not available, so %1.").arg(QLatin1StringView(outcome)));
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
        fail(failure, "be read", "nothing could be read from it");
    }
}

void KeychainStore::write(const QString& account, const QByteArray& bytes, bool allowPrompt)
{
    QMutexLocker lock(&access_);
    try {
        secrets_.write(service_, account, bytes, allowPrompt);
    } catch (const SecretFailure& failure) {
        fail(failure, "save the item", "nothing was saved");
    }
}

void KeychainStore::remove(const QString& account)
{
    QMutexLocker lock(&access_);
    try {
        secrets_.remove(service_, account);
    } catch (const SecretFailure& failure) {
        fail(failure, "remove the item", "nothing was removed");
    }
}

} // namespace zindle
