// The user's own keys for the four cloud services: read once at start without a keyring prompt, then saved,
// unlocked and removed from the window, each through the one-at-a-time keyring request. The keys live only in the
// keyring and in this object's memory; nothing here logs them or writes them anywhere else.

#include "AppStore/ProviderKeys.h"

#include "AppStore/LifecycleLog.h"
#include "Platform/SecretStore.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Storage/KeychainStore.h"
#include "Storage/SettingsFile.h"
#include "Support/Async/Failure.h"

#include <QPointer>
#include <QStringDecoder>

#include <algorithm>
#include <array>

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
struct ProviderKeys::Provider
{
    QString account;
    std::optional<QString> ProviderKeys::* cache;
    Published<bool> ProviderKeys::* saved;
    Published<bool> ProviderKeys::* locked;
    Published<QString> ProviderKeys::* draft;
    QString savedSentence;
    QString unlockedSentence;
    QString absentSentence;
    // The streaming provider whose key this is; none for the cleanup provider's.
    const StreamingProvider* streaming = nullptr;
    // Which actions stop without a change while a dictation runs (and, for `unlockWaitsForSummary`, while a project
    // summary is being written): the request refused them already, but a dictation may begin before they run.
    bool guardsSave = false;
    bool guardsUnlock = false;
    bool guardsRemove = false;
    bool unlockWaitsForSummary = false;

    // A streaming provider's key, whose account and sentences its row of the streaming table gives.
    static Provider ofStreaming(const StreamingProvider& row, std::optional<QString> ProviderKeys::* cache,
        Published<bool> ProviderKeys::* saved, Published<bool> ProviderKeys::* locked,
        Published<QString> ProviderKeys::* draft)
    {
        const StreamingProvider::KeyActions& actions = row.keyActions;
        return {.account = row.account,
            .cache = cache,
            .saved = saved,
            .locked = locked,
            .draft = draft,
            .savedSentence = actions.saved,
            .unlockedSentence = actions.unlocked,
            .absentSentence = actions.absent,
            .streaming = &row,
            .guardsSave = actions.waitForDictation,
            .guardsUnlock = actions.waitForDictation,
            .guardsRemove = actions.waitForDictation};
    }
};

const ProviderKeys::Provider& ProviderKeys::openRouterProvider()
{
    static const Provider key{
        .account = KeychainAccount::openRouterKey,
        .cache = &ProviderKeys::openRouter_,
        .saved = &ProviderKeys::keySaved,
        .locked = &ProviderKeys::apiKeyLocked,
        .draft = &ProviderKeys::apiKeyDraft,
        .savedSentence = QStringLiteral("API key saved in keyring."),
        .unlockedSentence = QStringLiteral("API key unlocked for this session."),
        .absentSentence = QStringLiteral("No saved API key. Paste one above."),
        .guardsUnlock = true,
        .unlockWaitsForSummary = true,
    };
    return key;
}

const ProviderKeys::Provider& ProviderKeys::openAIProvider()
{
    static const Provider key = Provider::ofStreaming(findStreamingProvider(u"openai"), &ProviderKeys::openAI_,
        &ProviderKeys::openAIKeySaved, &ProviderKeys::openAIKeyLocked, &ProviderKeys::openAIKeyDraft);
    return key;
}

const ProviderKeys::Provider& ProviderKeys::elevenLabsProvider()
{
    static const Provider key = Provider::ofStreaming(findStreamingProvider(u"elevenlabs"), &ProviderKeys::elevenLabs_,
        &ProviderKeys::elevenLabsKeySaved, &ProviderKeys::elevenLabsKeyLocked, &ProviderKeys::elevenLabsKeyDraft);
    return key;
}

const ProviderKeys::Provider& ProviderKeys::deepgramProvider()
{
    static const Provider key = Provider::ofStreaming(findStreamingProvider(u"deepgram"), &ProviderKeys::deepgram_,
        &ProviderKeys::streamingKeySaved, &ProviderKeys::streamingKeyLocked, &ProviderKeys::streamingKeyDraft);
    return key;
}

std::span<const ProviderKeys::Provider* const> ProviderKeys::streamingKeys()
{
    static const std::array<const Provider*, 3> keys{&openAIProvider(), &elevenLabsProvider(), &deepgramProvider()};
    return keys;
}

// Every row of the streaming table has its key here; a row without one is a fault of the build, not of the user.
const ProviderKeys::Provider& ProviderKeys::keyOf(const StreamingProvider& provider)
{
    const std::span<const Provider* const> keys = streamingKeys();
    const auto found = std::ranges::find(keys, &provider, &Provider::streaming);
    Q_ASSERT(found != keys.end());
    return **found;
}

const ProviderKeys::Provider& ProviderKeys::activeStreamingProvider() const
{
    return keyOf(findStreamingProvider(services_.streamingProvider.get()));
}

ProviderKeys::ProviderKeys(Services services) : services_(std::move(services))
{}

std::optional<QString> ProviderKeys::activeStreamingKey() const
{
    return this->*activeStreamingProvider().cache;
}

bool ProviderKeys::activeStreamingKeySaved() const
{
    return this->*activeStreamingProvider().saved;
}

QString ProviderKeys::streamingKeyMissing() const
{
    return activeStreamingProvider().streaming->keyMissing;
}

ProviderKeys::StreamingKey ProviderKeys::streamingKey(const StreamingProvider& provider)
{
    const Provider& key = keyOf(provider);
    return {.draft = this->*key.draft, .saved = this->*key.saved, .locked = this->*key.locked};
}

void ProviderKeys::saveKeyOf(const StreamingProvider& provider)
{
    credentialRequest([this, key = &keyOf(provider)] { return saveProviderKey(key); });
}

void ProviderKeys::unlockKeyOf(const StreamingProvider& provider)
{
    credentialRequest([this, key = &keyOf(provider)] { return unlockProviderKey(key); });
}

void ProviderKeys::removeKeyOf(const StreamingProvider& provider)
{
    credentialRequest([this, key = &keyOf(provider)] { return removeProviderKey(key); });
}

void ProviderKeys::credentialRequest(std::function<Task<void>()> operation)
{
    if (credentialsBusy || services_.dictationRuns() || services_.summarizing() || services_.speedCheckRuns())
        return;
    credentialsBusy = true;
    qCInfo(lifecycleLog, "Credential request started");
    services_.message = waitingSentence;
    services_.spawn([](QPointer<ProviderKeys> keys, std::function<Task<void>()> operation) -> Task<void> {
        try {
            co_await operation();
        } catch (const std::exception&) {
            // Each operation shows its own failure; a cancelled one has nothing to say.
        }
        if (!keys)
            co_return;
        // An operation that ended without a sentence of its own leaves nothing to wait for on screen.
        if (keys->services_.message.get() == waitingSentence)
            keys->services_.message = QString();
        keys->credentialsBusy = false;
        qCInfo(lifecycleLog, "Credential request finished");
    }(QPointer<ProviderKeys>(this), std::move(operation)));
}

Task<void> ProviderKeys::load()
{
    if (loaded_)
        co_return;
    loaded_ = true;
    keyringAway_ = false;
    KeychainStore* keychain = &services_.keychain;
    std::vector<const Provider*> keys{&openRouterProvider()};
    keys.insert(keys.end(), streamingKeys().begin(), streamingKeys().end());
    for (const Provider* key : keys) {
        try {
            const std::optional<QByteArray> data = co_await keychain->perform(
                [keychain, account = key->account] { return keychain->read(account, false); });
            this->*key->cache = keyText(data);
            this->*key->locked = false;
        } catch (const TaskCancelled&) {
            throw;
        } catch (const SecretFailure& failure) {
            this->*key->locked = true;
            keyringAway_ = keyringAway_ || failure.kind() == SecretFailure::Kind::unavailable;
        } catch (const std::exception&) {
            this->*key->locked = true;
        }
        this->*key->saved = (this->*key->cache).has_value();
    }
    loaded_ = !keyringAway_;
    // Before the switch was stored, a saved key of the provider that a settings file without one starts with
    // turned streaming on.
    const StreamingProvider& initial = defaultStreamingProvider(false);
    if (!services_.settings.contains(QLatin1StringView("streamingSpeech")) && this->*keyOf(initial).saved &&
        services_.streamingProvider.get() == initial.id)
        services_.streamingEnabled = true;
}

Task<void> ProviderKeys::saveProviderKey(const Provider* provider)
{
    const Provider& key = *provider;
    const QString trimmedKey = (this->*key.draft).get().trimmed();
    if (trimmedKey.isEmpty())
        co_return;
    if (key.guardsSave && services_.dictationRuns())
        co_return;
    KeychainStore* keychain = &services_.keychain;
    try {
        co_await keychain->perform(
            [keychain, account = key.account, bytes = trimmedKey.toUtf8()] { keychain->write(account, bytes, true); });
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        services_.message = sentenceOf(std::current_exception());
        co_return;
    }
    this->*key.cache = trimmedKey;
    this->*key.draft = QString();
    this->*key.saved = true;
    this->*key.locked = false;
    if (key.streaming && key.streaming->keyActions.saveSelects) {
        services_.streamingProvider = key.streaming->id;
        services_.streamingEnabled = true;
    }
    services_.message = key.savedSentence;
}

Task<void> ProviderKeys::unlockProviderKey(const Provider* provider)
{
    const Provider& key = *provider;
    if (key.guardsUnlock && (services_.dictationRuns() || (key.unlockWaitsForSummary && services_.summarizing())))
        co_return;
    KeychainStore* keychain = &services_.keychain;
    try {
        const std::optional<QByteArray> data =
            co_await keychain->perform([keychain, account = key.account] { return keychain->read(account, true); });
        this->*key.cache = keyText(data);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        services_.message = sentenceOf(std::current_exception());
        co_return;
    }
    this->*key.saved = (this->*key.cache).has_value();
    this->*key.locked = false;
    services_.message = (this->*key.cache) ? key.unlockedSentence : key.absentSentence;
}

Task<void> ProviderKeys::removeProviderKey(const Provider* provider)
{
    const Provider& key = *provider;
    if (key.guardsRemove && services_.dictationRuns())
        co_return;
    KeychainStore* keychain = &services_.keychain;
    try {
        co_await keychain->perform([keychain, account = key.account] { keychain->remove(account); });
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        services_.message = sentenceOf(std::current_exception());
        co_return;
    }
    this->*key.cache = std::nullopt;
    this->*key.saved = false;
    this->*key.locked = false;
    // A provider whose save selects it turns streaming off only when it is the one selected; the others always.
    if (key.streaming &&
        (!key.streaming->keyActions.saveSelects || services_.streamingProvider.get() == key.streaming->id))
        services_.streamingEnabled = false;
}

void ProviderKeys::saveKey()
{
    credentialRequest([this] { return saveProviderKey(&openRouterProvider()); });
}
void ProviderKeys::unlockAPIKey()
{
    credentialRequest([this] { return unlockProviderKey(&openRouterProvider()); });
}
void ProviderKeys::removeKey()
{
    credentialRequest([this] { return removeProviderKey(&openRouterProvider()); });
}
void ProviderKeys::saveOpenAIKey()
{
    credentialRequest([this] { return saveProviderKey(&openAIProvider()); });
}
void ProviderKeys::unlockOpenAIKey()
{
    credentialRequest([this] { return unlockProviderKey(&openAIProvider()); });
}
void ProviderKeys::removeOpenAIKey()
{
    credentialRequest([this] { return removeProviderKey(&openAIProvider()); });
}
void ProviderKeys::saveElevenLabsKey()
{
    credentialRequest([this] { return saveProviderKey(&elevenLabsProvider()); });
}
void ProviderKeys::unlockElevenLabsKey()
{
    credentialRequest([this] { return unlockProviderKey(&elevenLabsProvider()); });
}
void ProviderKeys::removeElevenLabsKey()
{
    credentialRequest([this] { return removeProviderKey(&elevenLabsProvider()); });
}
void ProviderKeys::saveStreamingKey()
{
    credentialRequest([this] { return saveProviderKey(&deepgramProvider()); });
}
void ProviderKeys::unlockStreamingKey()
{
    credentialRequest([this] { return unlockProviderKey(&deepgramProvider()); });
}
void ProviderKeys::removeStreamingKey()
{
    credentialRequest([this] { return removeProviderKey(&deepgramProvider()); });
}

} // namespace zindle
