#pragma once
// ProviderKeys: the user's own keys for the cleanup service and for each streaming provider of the streaming
// table, what the window shows of them (saved, locked, the drafts typed into the fields) and the one-at-a-time
// keyring request that the window's keyring actions go through. The keys live only in the keyring and in this
// object's memory. Main thread only.

#include "AppStore/SessionKeys.h"
#include "Core/Published.h"
#include "Support/Async/Task.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <span>

namespace zindle {

class KeychainStore;
class SettingsFile;
struct StreamingProvider;

class ProviderKeys : public QObject, public SessionKeys
{
public:
    // What the keys need of their owner; each lives longer than the keys.
    struct Services
    {
        KeychainStore& keychain;
        SettingsFile& settings;
        // Where each action says what came of it.
        Published<QString>& message;
        // The streaming settings, which saving or removing a streaming provider's key turns.
        Published<QString>& streamingProvider;
        Published<bool>& streamingEnabled;
        // Whether a dictation runs, a project summary is being written, or a speed check runs: no keyring request
        // starts meanwhile.
        std::function<bool()> dictationRuns;
        std::function<bool()> summarizing;
        std::function<bool()> speedCheckRuns;
        // Runs one of the owner's own tasks.
        std::function<void(Task<void>)> spawn;
    };

    explicit ProviderKeys(Services services);
    ProviderKeys(const ProviderKeys&) = delete;
    ProviderKeys& operator=(const ProviderKeys&) = delete;

    // A keyring request runs.
    Published<bool> credentialsBusy{false};
    // The cleanup provider's (OpenRouter) key.
    Published<bool> keySaved{false};
    Published<bool> apiKeyLocked{false};
    Published<QString> apiKeyDraft;
    Published<QString> openAIKeyDraft;
    Published<bool> openAIKeySaved{false};
    Published<bool> openAIKeyLocked{false};
    Published<QString> elevenLabsKeyDraft;
    Published<bool> elevenLabsKeySaved{false};
    Published<bool> elevenLabsKeyLocked{false};
    // Deepgram's.
    Published<QString> streamingKeyDraft;
    Published<bool> streamingKeySaved{false};
    Published<bool> streamingKeyLocked{false};

    // Each action hands its keyring work to credentialRequest and returns at once.
    void saveKey();
    void unlockAPIKey();
    void removeKey();
    void saveOpenAIKey();
    void unlockOpenAIKey();
    void removeOpenAIKey();
    void saveElevenLabsKey();
    void unlockElevenLabsKey();
    void removeElevenLabsKey();
    void saveStreamingKey();
    void unlockStreamingKey();
    void removeStreamingKey();

    // One streaming provider's key, as the window shows it.
    struct StreamingKey
    {
        Published<QString>& draft;
        Published<bool>& saved;
        Published<bool>& locked;
    };
    StreamingKey streamingKey(const StreamingProvider& provider);
    // The actions on a streaming provider's key.
    void saveKeyOf(const StreamingProvider& provider);
    void unlockKeyOf(const StreamingProvider& provider);
    void removeKeyOf(const StreamingProvider& provider);

    // Runs one keyring request from the window at a time, and none while a dictation, a summary or a speed check
    // runs; a refused request leaves no trace.
    void credentialRequest(std::function<Task<void>()> operation);
    // Reads the saved keys without a prompt, once; a key the keyring will not give without one is marked locked.
    // Without a keyring nothing is known of them: a later load, once the keyring is back, reads them again.
    Task<void> load();
    // The last load found no keyring.
    bool keyringAway() const override { return keyringAway_; }

    // The unlocked keys.
    const std::optional<QString>& openRouter() const { return openRouter_; }
    const std::optional<QString>& openAI() const { return openAI_; }
    const std::optional<QString>& elevenLabs() const { return elevenLabs_; }
    const std::optional<QString>& deepgram() const { return deepgram_; }
    // The unlocked key of the chosen streaming provider, and whether one is saved.
    std::optional<QString> activeStreamingKey() const;
    bool activeStreamingKeySaved() const;
    // The sentence that asks for the chosen streaming provider's key.
    QString streamingKeyMissing() const override;

    // What a dictation session asks of the keys.
    bool keyringBusy() const override { return credentialsBusy; }
    bool ownKeySaved() const override { return keySaved; }
    bool ownKeyLocked() const override { return apiKeyLocked; }
    bool ownKeyUnlocked() const override { return openRouter_ && !openRouter_->isEmpty(); }
    std::optional<QString> streamingKey() const override { return activeStreamingKey(); }

private:
    struct Provider;
    static const Provider& openRouterProvider();
    static const Provider& openAIProvider();
    static const Provider& elevenLabsProvider();
    static const Provider& deepgramProvider();
    // The key of each row of the streaming table.
    static std::span<const Provider* const> streamingKeys();
    static const Provider& keyOf(const StreamingProvider& provider);
    const Provider& activeStreamingProvider() const;
    Task<void> saveProviderKey(const Provider* provider);
    Task<void> unlockProviderKey(const Provider* provider);
    Task<void> removeProviderKey(const Provider* provider);

    Services services_;
    bool loaded_ = false;
    bool keyringAway_ = false;
    std::optional<QString> openRouter_;
    std::optional<QString> openAI_;
    std::optional<QString> elevenLabs_;
    std::optional<QString> deepgram_;
};

} // namespace zindle
