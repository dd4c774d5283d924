// The user's own keys for the four cloud services: read once at start without a keyring prompt, then saved,
// unlocked and removed from the window, each through the one-at-a-time keyring request. The keys live only in the
// keyring and in the store's memory; nothing here logs them or writes them anywhere else.

#include "AppStore/AppStore.h"

#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Failure.h"

#include <QPointer>
#include <QStringDecoder>

namespace zindle {

namespace {

const QString waitingSentence = QStringLiteral("Waiting for keyring\u2026 You can still move or close this window.");

// Stored keys are UTF-8; bytes that are not read as no key at all.
std::optional<QString> keyText(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// What tells one provider's key from another's, and what its actions say and change.
struct AppStore::ProviderKey
{
    QString account;
    std::optional<QString> AppStore::* cache;
    Published<bool> AppStore::* saved;
    Published<bool> AppStore::* locked;
    Published<QString> AppStore::* draft;
    QString savedSentence;
    QString unlockedSentence;
    QString absentSentence;
    // The streaming provider that a save selects and turns on; empty: a save leaves streaming alone.
    QString selectsProvider;
    // A removal turns streaming off when this provider is selected, or with `offWhateverSelected` always.
    QString offWhenSelected;
    bool offWhateverSelected = false;
    // Which actions stop without a change while a dictation runs (and, for `unlockWaitsForSummary`, while a project
    // summary is being written): the request refused them already, but a dictation may begin before they run.
    bool guardsSave = false;
    bool guardsUnlock = false;
    bool guardsRemove = false;
    bool unlockWaitsForSummary = false;
};

const AppStore::ProviderKey& AppStore::openRouterKey()
{
    static const ProviderKey key{
        .account = KeychainAccount::openRouterKey,
        .cache = &AppStore::cachedAPIKey_,
        .saved = &AppStore::keySaved,
        .locked = &AppStore::apiKeyLocked,
        .draft = &AppStore::apiKeyDraft,
        .savedSentence = QStringLiteral("API key saved in keyring."),
        .unlockedSentence = QStringLiteral("API key unlocked for this session."),
        .absentSentence = QStringLiteral("No saved API key. Paste one above."),
        .guardsUnlock = true,
        .unlockWaitsForSummary = true,
    };
    return key;
}

const AppStore::ProviderKey& AppStore::openAIKey()
{
    static const ProviderKey key{
        .account = KeychainAccount::openAIKey,
        .cache = &AppStore::cachedOpenAIKey_,
        .saved = &AppStore::openAIKeySaved,
        .locked = &AppStore::openAIKeyLocked,
        .draft = &AppStore::openAIKeyDraft,
        .savedSentence = QStringLiteral("OpenAI key saved. Direct microphone streaming is enabled."),
        .unlockedSentence = QStringLiteral("OpenAI key unlocked."),
        .absentSentence = QStringLiteral("No OpenAI key saved yet."),
        .selectsProvider = QStringLiteral("openai"),
        .offWhenSelected = QStringLiteral("openai"),
    };
    return key;
}

const AppStore::ProviderKey& AppStore::elevenLabsKey()
{
    static const ProviderKey key{
        .account = KeychainAccount::elevenLabsKey,
        .cache = &AppStore::cachedElevenLabsKey_,
        .saved = &AppStore::elevenLabsKeySaved,
        .locked = &AppStore::elevenLabsKeyLocked,
        .draft = &AppStore::elevenLabsKeyDraft,
        .savedSentence = QStringLiteral("ElevenLabs key saved. Direct microphone streaming is enabled."),
        .unlockedSentence = QStringLiteral("ElevenLabs key unlocked."),
        .absentSentence = QStringLiteral("No ElevenLabs key saved yet."),
        .selectsProvider = QStringLiteral("elevenlabs"),
        .offWhenSelected = QStringLiteral("elevenlabs"),
    };
    return key;
}

const AppStore::ProviderKey& AppStore::deepgramKey()
{
    static const ProviderKey key{
        .account = KeychainAccount::deepgramKey,
        .cache = &AppStore::cachedStreamingKey_,
        .saved = &AppStore::streamingKeySaved,
        .locked = &AppStore::streamingKeyLocked,
        .draft = &AppStore::streamingKeyDraft,
        .savedSentence = QStringLiteral("Deepgram key saved. Enable streaming speech above to use it."),
        .unlockedSentence = QStringLiteral("Deepgram key unlocked."),
        .absentSentence = QStringLiteral("No Deepgram key saved yet."),
        .offWhateverSelected = true,
        .guardsSave = true,
        .guardsUnlock = true,
        .guardsRemove = true,
    };
    return key;
}

std::optional<QString> AppStore::activeStreamingKey() const
{
    if (streamingProvider.get() == u"elevenlabs")
        return cachedElevenLabsKey_;
    if (streamingProvider.get() == u"openai")
        return cachedOpenAIKey_;
    return cachedStreamingKey_;
}

void AppStore::credentialRequest(std::function<Task<void>()> operation)
{
    if (credentialsBusy || isActive(phase) || summarizing || checkingStreaming)
        return;
    credentialsBusy = true;
    qCInfo(lifecycleLog, "Credential request started");
    message = waitingSentence;
    spawnOwn([](QPointer<AppStore> store, std::function<Task<void>()> operation) -> Task<void> {
        try {
            co_await operation();
        } catch (const std::exception&) {
            // Each operation shows its own failure; a cancelled one has nothing to say.
        }
        if (!store)
            co_return;
        // An operation that ended without a sentence of its own leaves nothing to wait for on screen.
        if (store->message.get() == waitingSentence)
            store->message = QString();
        store->credentialsBusy = false;
        qCInfo(lifecycleLog, "Credential request finished");
    }(QPointer<AppStore>(this), std::move(operation)));
}

Task<void> AppStore::loadProviderCredentials()
{
    if (providerCredentialsLoaded_)
        co_return;
    providerCredentialsLoaded_ = true;
    KeychainStore* keychain = keychain_;
    for (const ProviderKey* key : {&openRouterKey(), &deepgramKey(), &openAIKey(), &elevenLabsKey()}) {
        try {
            const std::optional<QByteArray> data = co_await keychain->perform(
                [keychain, account = key->account] { return keychain->read(account, false); });
            this->*key->cache = keyText(data);
        } catch (const TaskCancelled&) {
            throw;
        } catch (const std::exception&) {
            this->*key->locked = true;
        }
        this->*key->saved = (this->*key->cache).has_value();
    }
    if (!services_.settings.contains(QLatin1StringView("streamingSpeech")) && elevenLabsKeySaved &&
        streamingProvider.get() == u"elevenlabs")
        streamingEnabled = true;
}

Task<void> AppStore::saveProviderKey(const ProviderKey* provider)
{
    const ProviderKey& key = *provider;
    const QString trimmedKey = (this->*key.draft).get().trimmed();
    if (trimmedKey.isEmpty())
        co_return;
    if (key.guardsSave && isActive(phase))
        co_return;
    KeychainStore* keychain = keychain_;
    try {
        co_await keychain->perform(
            [keychain, account = key.account, bytes = trimmedKey.toUtf8()] { keychain->write(account, bytes, true); });
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        message = sentenceOf(std::current_exception());
        co_return;
    }
    this->*key.cache = trimmedKey;
    this->*key.draft = QString();
    this->*key.saved = true;
    this->*key.locked = false;
    if (!key.selectsProvider.isEmpty()) {
        streamingProvider = key.selectsProvider;
        streamingEnabled = true;
    }
    message = key.savedSentence;
}

Task<void> AppStore::unlockProviderKey(const ProviderKey* provider)
{
    const ProviderKey& key = *provider;
    if (key.guardsUnlock && (isActive(phase) || (key.unlockWaitsForSummary && summarizing)))
        co_return;
    KeychainStore* keychain = keychain_;
    try {
        const std::optional<QByteArray> data =
            co_await keychain->perform([keychain, account = key.account] { return keychain->read(account, true); });
        this->*key.cache = keyText(data);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        message = sentenceOf(std::current_exception());
        co_return;
    }
    this->*key.saved = (this->*key.cache).has_value();
    this->*key.locked = false;
    message = (this->*key.cache) ? key.unlockedSentence : key.absentSentence;
}

Task<void> AppStore::removeProviderKey(const ProviderKey* provider)
{
    const ProviderKey& key = *provider;
    if (key.guardsRemove && isActive(phase))
        co_return;
    KeychainStore* keychain = keychain_;
    try {
        co_await keychain->perform([keychain, account = key.account] { keychain->remove(account); });
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        message = sentenceOf(std::current_exception());
        co_return;
    }
    this->*key.cache = std::nullopt;
    this->*key.saved = false;
    this->*key.locked = false;
    if (key.offWhateverSelected || (!key.offWhenSelected.isEmpty() && streamingProvider.get() == key.offWhenSelected))
        streamingEnabled = false;
}

void AppStore::saveKey()
{
    credentialRequest([this] { return saveProviderKey(&openRouterKey()); });
}
void AppStore::unlockAPIKey()
{
    credentialRequest([this] { return unlockProviderKey(&openRouterKey()); });
}
void AppStore::removeKey()
{
    credentialRequest([this] { return removeProviderKey(&openRouterKey()); });
}
void AppStore::saveOpenAIKey()
{
    credentialRequest([this] { return saveProviderKey(&openAIKey()); });
}
void AppStore::unlockOpenAIKey()
{
    credentialRequest([this] { return unlockProviderKey(&openAIKey()); });
}
void AppStore::removeOpenAIKey()
{
    credentialRequest([this] { return removeProviderKey(&openAIKey()); });
}
void AppStore::saveElevenLabsKey()
{
    credentialRequest([this] { return saveProviderKey(&elevenLabsKey()); });
}
void AppStore::unlockElevenLabsKey()
{
    credentialRequest([this] { return unlockProviderKey(&elevenLabsKey()); });
}
void AppStore::removeElevenLabsKey()
{
    credentialRequest([this] { return removeProviderKey(&elevenLabsKey()); });
}
void AppStore::saveStreamingKey()
{
    credentialRequest([this] { return saveProviderKey(&deepgramKey()); });
}
void AppStore::unlockStreamingKey()
{
    credentialRequest([this] { return unlockProviderKey(&deepgramKey()); });
}
void AppStore::removeStreamingKey()
{
    credentialRequest([this] { return removeProviderKey(&deepgramKey()); });
}

} // namespace zindle
