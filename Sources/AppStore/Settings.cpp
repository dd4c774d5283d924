// The controller's settings: each read once, at construction, in a fixed order, and written back by an observer on
// every assignment, an equal value included. A stored value of the wrong type, or one that names no case, reads as
// the default and stays stored until the setting is next assigned.

#include "AppStore/AppStore.h"

#include "Input/HotkeyController.h"
#include "Storage/ServiceEndpoints.h"
#include "Storage/SettingsFile.h"

namespace zindle {

namespace {

QLatin1StringView key(const char* name)
{
    return QLatin1StringView(name);
}

template <class Enum>
Enum storedCase(const SettingsFile& settings, const char* name, Enum fallback)
{
    const std::optional<QString> stored = settings.string(key(name));
    if (!stored)
        return fallback;
    return fromRawValue<Enum>(*stored).value_or(fallback);
}

Personalization storedPreferences(const SettingsFile& settings)
{
    const std::optional<QByteArray> data = settings.data(key("personalization.v1"));
    if (!data)
        return {};
    try {
        return Personalization::fromJson(*data);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void AppStore::readSettings()
{
    const SettingsFile& settings = services_.settings;
    dictationTone.initialize(storedCase(settings, "dictationTone", DictationTone::normal));
    recentLatencies.initialize(settings.strings(key("recentDictationLatencies")).value_or(QStringList()));
    automaticOfflineFallback.initialize(settings.boolean(key("automaticOfflineFallback")).value_or(false));
    streamingEnabled.initialize(settings.convertedBoolean(key("streamingSpeech")).value_or(false));
    streamingProvider.initialize(settings.string(key("streamingProvider"))
            .value_or(streamingEnabled ? QStringLiteral("deepgram") : QStringLiteral("elevenlabs")));
    openAIModel.initialize(
        settings.string(key("openAITranscriptionModel")).value_or(QStringLiteral("gpt-4o-transcribe")));
    clipboardMonitoring.initialize(settings.boolean(key("clipboardMonitoring")).value_or(true));
    soundEnabled.initialize(settings.boolean(key("soundEnabled")).value_or(true));
    soundVolume.initialize(settings.number(key("soundVolume")).value_or(0.5));
    preferences.initialize(storedPreferences(settings));
    mode.initialize(storedCase(settings, "mode", ProcessingMode::local));
    shortcut.initialize(storedCase(settings, "shortcut", DictationShortcut::option));
    actionShortcut.initialize(storedCase(settings, "actionShortcut", DeviceActionShortcut::rightOptionShift));
    commandSpeechMode.initialize(storedCase(settings, "commandSpeechMode", CommandSpeechMode::automatic));
    veraZoduCommandsEnabled.initialize(settings.convertedBoolean(key("veraZoduCommandsEnabled")).value_or(true));
    cleanupEnabled.initialize(settings.boolean(key("cleanup")).value_or(true));
    historyEnabled.initialize(settings.boolean(key("history")).value_or(true));
    britishEnglish.initialize(settings.boolean(key("british")).value_or(true));
    vocabulary.initialize(settings.string(key("vocabulary")).value_or(QString()));
    speechModel.initialize(settings.string(key("speechModel")).value_or(QStringLiteral("openai/gpt-4o-transcribe")));
    cleanupModel.initialize(
        settings.string(key("cleanupModel")).value_or(QStringLiteral("google/gemini-2.5-flash-lite")));
    tellOfSettingsProblems();
}

// Said at start, so that a setting the app could not follow is not passed over in silence. A damaged file is told
// once: the next start reads the fresh one.
void AppStore::tellOfSettingsProblems()
{
    const SettingsFile& settings = services_.settings;
    if (!settings.setAsidePath().isEmpty())
        message = QStringLiteral("Zindle could not read its settings and started with new ones. The old file is "
                                 "now %1.")
                      .arg(settings.setAsidePath());
    else if (!settings.isWritable())
        message = QStringLiteral("Zindle could not read its settings file %1 and left it as it was. Changes to "
                                 "settings last until Zindle quits.")
                      .arg(settings.path());
    else if (const QStringList refused = ServiceEndpoints::read(settings).refused; !refused.isEmpty())
        message = refused.join(u' ');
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
        store->message = store->message->isEmpty() ? sentence : store->message.get() + u' ' + sentence;
    });
    const auto storeString = [this, &settings](Published<QString>& property, const char* name) {
        property.observe(this, [&settings, name](const QString& value) { settings.setString(key(name), value); });
    };
    const auto storeBoolean = [this, &settings](Published<bool>& property, const char* name) {
        property.observe(this, [&settings, name](bool value) { settings.setBoolean(key(name), value); });
    };

    phase.observe(
        this, [](SessionPhase value) { qCInfo(lifecycleLog, "Dictation phase: %s", qUtf8Printable(rawValue(value))); });
    preferences.observe(this, [this, &settings](const Personalization& value) {
        if (!preferencesInMemory_)
            settings.setData(key("personalization.v1"), value.toJson());
    });
    dictationTone.observe(
        this, [&settings](DictationTone value) { settings.setString(key("dictationTone"), rawValue(value)); });
    automaticOfflineFallback.observe(this, [this, &settings](bool value) {
        settings.setBoolean(key("automaticOfflineFallback"), value);
        residencyChanged();
    });
    mode.observe(this, [this, &settings](ProcessingMode value) {
        settings.setString(key("mode"), rawValue(value));
        modeChanged(value);
    });
    shortcut.observe(this, [this, &settings](DictationShortcut value) {
        settings.setString(key("shortcut"), rawValue(value));
        shortcutChanged(value);
    });
    storeString(vocabulary, "vocabulary");
    storeString(speechModel, "speechModel");
    storeString(cleanupModel, "cleanupModel");
    storeString(streamingProvider, "streamingProvider");
    storeString(openAIModel, "openAITranscriptionModel");
    storeBoolean(clipboardMonitoring, "clipboardMonitoring");
    storeBoolean(soundEnabled, "soundEnabled");
    storeBoolean(cleanupEnabled, "cleanup");
    storeBoolean(historyEnabled, "history");
    storeBoolean(britishEnglish, "british");
    storeBoolean(streamingEnabled, "streamingSpeech");
    soundVolume.observe(this, [&settings](double value) { settings.setNumber(key("soundVolume"), value); });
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
