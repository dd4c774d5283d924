#pragma once
// AppShared: what the app shares with the views, the hub and the self-checks beside the capabilities that the store
// hands out. It holds the values that no capability owns (the section shown, the settings, the permissions, the
// shortcut's state, the network and the account's sign-in), reaches the session's state (the phase, the status line
// and the results that every view shows), derives what the route and the status title follow from them, and takes
// the few requests that are the app's own: permissions, the window, the sound preview, the dictionary and a speech
// model's import. AppStore is the one that implements it; a view takes it with the capabilities it shows, so that it
// needs neither the store's header nor the machinery behind it. Main thread only.

#include "Core/CommandSpeechMode.h"
#include "Core/DeviceActionShortcut.h"
#include "Core/DictationShortcut.h"
#include "Core/Personalization.h"
#include "Core/ProcessingMode.h"
#include "Core/Published.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zindle {

enum class CueTone;
struct DictionaryEntry;
struct SessionState;

class AppShared
{
public:
    // Window and preferences.
    Published<QString> section{QStringLiteral("Overview")};
    Published<Personalization> preferences;

    // Sound and permissions.
    Published<bool> soundEnabled{true};
    Published<double> soundVolume{0.5};
    Published<bool> microphoneAllowed{false};
    Published<bool> accessibilityAllowed{false};
    Published<bool> hotkeyActive{false};
    // Why the desktop gives no shortcut, as a sentence for the user; empty when it gave no reason.
    Published<QString> hotkeyProblem;

    // Network and route; the local models' state is LocalModelsState's.
    Published<bool> networkPathOffline{false};
    // Whether the account is signed in, assigned again at each of the account's announcements once the store has
    // started, so that what the views derive from the account (the cloud route, the status line) follows it.
    Published<bool> accountSignedIn{false};
    Published<std::optional<QDateTime>> cloudRetryAfter;
    Published<bool> automaticOfflineFallback{false};

    // Shortcuts and commands.
    Published<ProcessingMode> mode{ProcessingMode::local};
    // The shortcut the user chose, as stored.
    Published<DictationShortcut> shortcut{DictationShortcut::option};
    // The one in effect: the chosen one where the desktop lets it be held, else the first in the General page's order
    // that it lets be held.
    Published<DictationShortcut> heldShortcut{DictationShortcut::option};
    Published<DeviceActionShortcut> actionShortcut{DeviceActionShortcut::rightOptionShift};
    Published<CommandSpeechMode> commandSpeechMode{CommandSpeechMode::automatic};
    Published<bool> veraZoduCommandsEnabled{true};

    // Cleanup and speech settings.
    Published<bool> cleanupEnabled{true};
    Published<bool> historyEnabled{true};
    Published<bool> britishEnglish{true};
    Published<QString> vocabulary;
    Published<QString> speechModel{QStringLiteral("openai/gpt-4o-transcribe")};
    Published<QString> cleanupModel{QStringLiteral("google/gemini-2.5-flash-lite")};
    Published<bool> streamingEnabled{false};
    Published<QString> streamingProvider{QStringLiteral("elevenlabs")};
    Published<QString> openAIModel{QStringLiteral("gpt-4o-transcribe")};

    // The dictation session's state: its phase, the app's status line, the hub's notice, the tone and the results.
    virtual SessionState& sessionState() const = 0;

    // Derived values, computed on every read.
    virtual bool cloudAvailable() const = 0;
    virtual QString streamingProviderName() const = 0;
    virtual QString sessionTitle() const = 0;
    // Home's and the tray's: the session's title, or while idle what the next dictation's route lacks.
    virtual QString statusTitle() const = 0;
    // What the next dictation's route lacks, in the sentence that says so; nothing when it can dictate.
    virtual std::optional<QString> missingForDictation() const = 0;
    // The mode of the session that runs, else of the next one.
    virtual ProcessingMode activeDictationMode() const = 0;
    virtual ProcessingMode nextDictationMode() const = 0;
    virtual bool networkOffline() const = 0;
    virtual bool canAutoRoute() const = 0;

    // The window and the permissions.
    virtual void showWindow() = 0;
    virtual void refreshPermissions() = 0;
    // Whether this desktop reports the shortcut both going down and coming up.
    virtual bool canHoldShortcut(DictationShortcut shortcut) const = 0;
    virtual void requestMicrophone() = 0;
    // Switches the desktop's accessibility bus on, then reads the permissions again.
    virtual void requestAccessibility() = 0;
    virtual void openSettings(const QString& page) = 0;

    // Stores the entry, trimmed, in place of the one with its id or at the end; or the sentence that refuses it.
    virtual std::optional<QString> saveDictionary(DictionaryEntry entry) = 0;
    // Plays the cue at `soundVolume`, also with sounds off; nothing while a dictation runs.
    virtual void previewSound(CueTone tone) = 0;
    // Imports a speech model folder the user picks.
    virtual void importSpeechModel() = 0;

protected:
    AppShared() = default;
    ~AppShared() = default;
    AppShared(const AppShared&) = delete;
    AppShared& operator=(const AppShared&) = delete;
};

} // namespace zindle
