#pragma once
// The desktop's keyring: small secrets kept under a service name and an account name. Calls block (a locked keyring
// may show its unlock prompt when prompts are allowed), so callers run them on a worker, one at a time. With prompts
// off, a store never shows anything: a locked keyring or a missing keyring service is an error, never "no such item".

#include "Support/Async/Failure.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace zindle {

class SecretFailure : public Failure
{
public:
    enum class Kind {
        locked, // the keyring is locked and prompts were not allowed, or the user dismissed the prompt
        unavailable, // no keyring service answers
        failed, // anything else the service reported
    };

    // `code` is a small number of the store's own, shown in the sentence's parentheses.
    SecretFailure(Kind kind, int code, QString sentence) : Failure(std::move(sentence)), kind_(kind), code_(code) {}

    Kind kind() const { return kind_; }
    int code() const { return code_; }

private:
    Kind kind_;
    int code_;
};

class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The secret, or nothing when there is no such item.
    virtual std::optional<QByteArray> read(const QString& service, const QString& account, bool allowPrompt) = 0;
    // Stores or replaces the secret.
    virtual void write(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) = 0;
    // Removes the item; an item that is not there is not an error.
    virtual void remove(const QString& service, const QString& account) = 0;
    // Makes the calls that block now, and every later one, fail at once: the end of the process must not wait for
    // a keyring that does not answer. Any thread. A store whose calls cannot hang has nothing to end.
    virtual void abandon() {}
    // Calls `started` on the main thread each time the keyring service comes onto the bus, as when it starts after
    // the app did, or again after it ended. Main thread. A store whose keyring cannot go away never calls it.
    virtual void onServiceStarted(std::function<void()> started) { (void)started; }
};

} // namespace zindle
