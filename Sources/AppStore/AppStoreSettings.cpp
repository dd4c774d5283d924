// The controller's settings, read and written from the settings table: each read once, at construction, in the
// table's order, and written back by an observer on every assignment, an equal value included.

#include "AppStore/SettingsTable.h"

#include "AppStore/AppStore.h"
#include "AppStore/NotesLibrary.h"
#include "AppStore/SessionState.h"
#include "Input/HotkeyController.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"

#include <type_traits>

namespace zindle {

namespace {

using Type = SettingRow::Type;

template <class T>
std::optional<T> storedValue(const SettingsFile& settings, QLatin1StringView key, Type type)
{
    if constexpr (std::is_same_v<T, QString>) {
        return settings.string(key);
    } else if constexpr (std::is_same_v<T, bool>) {
        return type == Type::anyTruth ? settings.convertedBoolean(key) : settings.boolean(key);
    } else if constexpr (std::is_same_v<T, double>) {
        return settings.number(key);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return settings.strings(key);
    } else if constexpr (std::is_same_v<T, Personalization>) {
        const std::optional<QByteArray> data = settings.data(key);
        if (!data)
            return std::nullopt;
        try {
            return Personalization::fromJson(*data);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else {
        const std::optional<QString> stored = settings.string(key);
        return stored ? fromRawValue<T>(*stored) : std::nullopt;
    }
}

template <class T>
void storeValue(SettingsFile& settings, QLatin1StringView key, const T& value)
{
    if constexpr (std::is_same_v<T, QString>)
        settings.setString(key, value);
    else if constexpr (std::is_same_v<T, bool>)
        settings.setBoolean(key, value);
    else if constexpr (std::is_same_v<T, double>)
        settings.setNumber(key, value);
    else if constexpr (std::is_same_v<T, QStringList>)
        settings.setStrings(key, value);
    else if constexpr (std::is_same_v<T, Personalization>)
        settings.setData(key, value.toJson());
    else
        settings.setString(key, rawValue(value));
}

template <class T>
using Property = Published<T>& (*)(AppStore&);
template <class T>
using Default = std::function<T(AppStore&)>;

template <class T>
Default<T> always(T value)
{
    return [value](AppStore&) { return value; };
}

template <class T>
SettingRow row(const char* name, Type type, Default<T> fallback, Property<T> property)
{
    const QLatin1StringView key(name);
    return {
        .key = key,
        .type = type,
        .read =
            [=](AppStore& store, const SettingsFile& settings) {
                property(store).initialize(storedValue<T>(settings, key, type).value_or(fallback(store)));
            },
        .write = [=](AppStore& store, SettingsFile& settings) { storeValue(settings, key, property(store).get()); },
        .observe =
            [=](AppStore& store, SettingsFile& settings) {
                property(store).observe(&store, [key, &settings](const T& value) { storeValue(settings, key, value); });
            },
    };
}

// The personalization preferences are not written while samples stand in for them.
SettingRow preferencesRow()
{
    SettingRow preferences = row<Personalization>("personalization.v1", Type::record, always(Personalization()),
        [](AppStore& store) -> auto& { return store.preferences; });
    preferences.observe = [write = preferences.write](AppStore& store, SettingsFile& settings) {
        store.preferences.observe(&store, [&store, &settings, write](const Personalization&) {
            if (!store.preferencesInMemory())
                write(store, settings);
        });
    };
    return preferences;
}

std::vector<SettingRow> makeTable()
{
    return {
        row<DictationTone>("dictationTone", Type::caseName, always(DictationTone::normal),
            [](AppStore& store) -> auto& { return store.sessionState().dictationTone; }),
        row<QStringList>("recentDictationLatencies", Type::texts, always(QStringList()),
            [](AppStore& store) -> auto& { return store.sessionState().recentLatencies; }),
        row<bool>("automaticOfflineFallback", Type::boolean, always(false),
            [](AppStore& store) -> auto& { return store.automaticOfflineFallback; }),
        row<bool>("streamingSpeech", Type::anyTruth, always(false),
            [](AppStore& store) -> auto& { return store.streamingEnabled; }),
        // Read after the switch: a file from before the choice of provider streamed to Deepgram.
        row<QString>(
            "streamingProvider", Type::text,
            [](AppStore& store) { return defaultStreamingProvider(store.streamingEnabled).id; },
            [](AppStore& store) -> auto& { return store.streamingProvider; }),
        row<QString>("openAITranscriptionModel", Type::text, always(QStringLiteral("gpt-4o-transcribe")),
            [](AppStore& store) -> auto& { return store.openAIModel; }),
        row<bool>("clipboardMonitoring", Type::boolean, always(true),
            [](AppStore& store) -> auto& { return store.library().clipboardMonitoring; }),
        row<bool>(
            "soundEnabled", Type::boolean, always(true), [](AppStore& store) -> auto& { return store.soundEnabled; }),
        row<double>(
            "soundVolume", Type::number, always(0.5), [](AppStore& store) -> auto& { return store.soundVolume; }),
        preferencesRow(),
        row<ProcessingMode>(
            "mode", Type::caseName, always(ProcessingMode::local), [](AppStore& store) -> auto& { return store.mode; }),
        row<DictationShortcut>("shortcut", Type::caseName, always(DictationShortcut::option),
            [](AppStore& store) -> auto& { return store.shortcut; }),
        row<DeviceActionShortcut>("actionShortcut", Type::caseName, always(DeviceActionShortcut::rightOptionShift),
            [](AppStore& store) -> auto& { return store.actionShortcut; }),
        row<CommandSpeechMode>("commandSpeechMode", Type::caseName, always(CommandSpeechMode::automatic),
            [](AppStore& store) -> auto& { return store.commandSpeechMode; }),
        row<bool>("veraZoduCommandsEnabled", Type::anyTruth, always(true),
            [](AppStore& store) -> auto& { return store.veraZoduCommandsEnabled; }),
        row<bool>(
            "cleanup", Type::boolean, always(true), [](AppStore& store) -> auto& { return store.cleanupEnabled; }),
        row<bool>(
            "history", Type::boolean, always(true), [](AppStore& store) -> auto& { return store.historyEnabled; }),
        row<bool>(
            "british", Type::boolean, always(true), [](AppStore& store) -> auto& { return store.britishEnglish; }),
        row<QString>(
            "vocabulary", Type::text, always(QString()), [](AppStore& store) -> auto& { return store.vocabulary; }),
        row<QString>("speechModel", Type::text, always(QStringLiteral("openai/gpt-4o-transcribe")),
            [](AppStore& store) -> auto& { return store.speechModel; }),
        row<QString>("cleanupModel", Type::text, always(QStringLiteral("google/gemini-2.5-flash-lite")),
            [](AppStore& store) -> auto& { return store.cleanupModel; }),
    };
}

} // namespace

std::span<const SettingRow> settingsTable()
{
    static const std::vector<SettingRow> table = makeTable();
    return table;
}

void AppStore::readSettings()
{
    for (const SettingRow& setting : settingsTable())
        setting.read(*this, services_.settings);
    tellOfSettingsProblems();
}

// Said at start, so that a setting the app could not follow is not passed over in silence. A damaged file is told
// once: the next start reads the fresh one.
void AppStore::tellOfSettingsProblems()
{
    const SettingsFile& settings = services_.settings;
    if (!settings.setAsidePath().isEmpty())
        sessionState().message =
            QStringLiteral("Zindle could not read its settings and started with new ones. The old file is "
                           "now %1.")
                .arg(settings.setAsidePath());
    else if (!settings.isWritable())
        sessionState().message =
            QStringLiteral("Zindle could not read its settings file %1 and left it as it was. Changes to "
                           "settings last until Zindle quits.")
                .arg(settings.path());
    else if (const QStringList refused = ServiceEndpoints::read(settings).refused; !refused.isEmpty())
        sessionState().message = refused.join(u' ');
}

void AppStore::observeSettings()
{
    SettingsFile& settings = services_.settings;
    // A change that cannot be written still holds until the app quits; the window says so once, and where, after
    // what it says already: a full disk fails the notes too, and their sentence matters more.
    settings.onSaveFailed([store = QPointer(this), path = settings.path()] {
        if (!store)
            return;
        const QString sentence =
            QStringLiteral("Zindle could not save its settings to %1. Changes to settings last until Zindle quits.")
                .arg(path);
        store->sessionState().message =
            store->sessionState().message->isEmpty() ? sentence : store->sessionState().message.get() + u' ' + sentence;
    });
    for (const SettingRow& setting : settingsTable())
        setting.observe(*this, settings);
    sessionState().phase.observe(
        this, [](SessionPhase value) { qCInfo(lifecycleLog, "Dictation phase: %s", qUtf8Printable(rawValue(value))); });
    // What else follows a setting's change, once it is written.
    automaticOfflineFallback.observe(this, [this](bool) { residencyChanged(); });
    mode.observe(this, [this](ProcessingMode value) { modeChanged(value); });
    shortcut.observe(this, [this](DictationShortcut value) { shortcutChanged(value); });
}

void AppStore::shortcutChanged(DictationShortcut)
{
    holdShortcut();
}

bool AppStore::canHoldShortcut(DictationShortcut shortcut) const
{
    return hotkey_->canHold(shortcut);
}

// A desktop that tells a lone modifier only when it is released, or never, cannot run a hold of it: the first
// shortcut that it can hold stands in, and the chosen one stays stored for a desktop that can.
void AppStore::holdShortcut()
{
    DictationShortcut held = shortcut;
    if (!hotkey_->canHold(held)) {
        for (const DictationShortcut each : allCases<DictationShortcut>()) {
            if (hotkey_->canHold(each)) {
                held = each;
                break;
            }
        }
    }
    heldShortcut = held;
    // The hotkey controller drops a gesture in progress and lifts the Alt block only when the shortcut differs.
    hotkey_->setShortcut(held);
}

} // namespace zindle
