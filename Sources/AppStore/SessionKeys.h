#pragma once
// SessionKeys: what the dictation session asks of the provider keys: whether a keyring request runs, whether the
// user's own cleanup key is saved and unlocked, the streaming provider's key and the sentence that asks for it. Main
// thread only.

#include <QString>

#include <optional>

namespace zindle {

class SessionKeys
{
public:
    virtual ~SessionKeys() = default;
    // A keyring request runs, which a dictation waits for.
    virtual bool keyringBusy() const = 0;
    // The user's own cleanup key is saved, which puts cloud dictation on the own-key road.
    virtual bool ownKeySaved() const = 0;
    virtual bool ownKeyLocked() const = 0;
    virtual bool ownKeyUnlocked() const = 0;
    // The chosen streaming provider's key, while it is unlocked.
    virtual std::optional<QString> streamingKey() const = 0;
    // The sentence that asks for the chosen streaming provider's key.
    virtual QString streamingKeyMissing() const = 0;
    // No keyring answered when the keys were read.
    virtual bool keyringAway() const = 0;

protected:
    SessionKeys() = default;
};

} // namespace zindle
