#pragma once
// The app's secrets in the desktop's keyring: the notes key, the provider keys and the signed-in session, each an
// item with the attributes `service` (the app's own, a separate one for a development build) and `account` (the
// item's name below). Values are bytes, stored and returned unchanged. All keyring work goes through `perform`, one
// request at a time on a worker of its own, so the main thread never waits for the keyring or its unlock prompt.
// read, write and remove block; call them inside a `perform` body (a lock keeps any other caller's calls apart).
// With prompts off the keyring never shows anything: a locked keyring fails rather than reading as "no such item".

#include "Support/Async/SerialWorker.h"

#include <QByteArray>
#include <QRecursiveMutex>
#include <QString>

#include <optional>

namespace zindle {

class SecretStore;

namespace KeychainAccount {
inline const QString historyKey = QStringLiteral("history-key"); // 32 raw bytes
inline const QString openRouterKey = QStringLiteral("openrouter-key");
inline const QString openAIKey = QStringLiteral("openai-key");
inline const QString elevenLabsKey = QStringLiteral("elevenlabs-key");
inline const QString deepgramKey = QStringLiteral("deepgram-key");
inline const QString customerSession = QStringLiteral("customer-session.v1");
} // namespace KeychainAccount

class KeychainStore
{
public:
    explicit KeychainStore(SecretStore& secrets, QString service = standardService());
    // Abandons the keyring's calls, so that a keyring that never answers cannot hold up the end of the process;
    // the requests still queued fail at once.
    ~KeychainStore();
    KeychainStore(const KeychainStore&) = delete;
    KeychainStore& operator=(const KeychainStore&) = delete;
    // "com.tarnwick.mac", or "com.tarnwick.mac.development" for a development build.
    static QString standardService();

    // The item's bytes, or nothing when there is none. Throws SecretFailure ("Keyring could not be read (N).", or
    // "The keyring is not available, so ..." when no keyring service answers).
    std::optional<QByteArray> read(const QString& account, bool allowPrompt);
    // Creates the item or replaces its value. Throws SecretFailure.
    void write(const QString& account, const QByteArray& bytes, bool allowPrompt);
    // Removes the item, which may be absent; the keyring may ask to be unlocked. Throws SecretFailure.
    void remove(const QString& account);

    // Runs `body` on the keyring's worker after the requests before it; awaiting gives its value or error.
    template <class Body>
    auto perform(Body body)
    {
        return worker_.run(std::move(body));
    }

    const QString& service() const { return service_; }

private:
    SecretStore& secrets_;
    QString service_;
    QRecursiveMutex access_;
    SerialWorker worker_{QStringLiteral("keyring")};
};

} // namespace zindle
