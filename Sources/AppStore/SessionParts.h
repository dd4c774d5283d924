#pragma once
// What a dictation session is made of: the services it runs on, the settings it reads, the capabilities it asks,
// and the fields it fixes as it begins, which the session and its finishing task share. Main thread only.

#include "AppStore/SessionApp.h"
#include "AppStore/SessionCommands.h"
#include "AppStore/SessionKeys.h"
#include "AppStore/SessionLab.h"
#include "AppStore/SessionNotes.h"
#include "Cleanup/Cloud/CloudProvider.h"
#include "Cleanup/Prompts/CleanupOptions.h"
#include "Core/OnboardingLesson.h"
#include "Core/Personalization.h"
#include "Core/ProcessingMode.h"
#include "Core/Published.h"
#include "Core/WritingStyle.h"

#include <QString>

#include <optional>

namespace zindle {

class AccountLink;
class AudioCapture;
class LocalModelsAccess;
class LocalModelsState;
class Onboarding;
class SettingsFile;
class SoundCues;
class TextInserter;
class WaveformSignal;
struct Desktop;

// What the session is built on; each lives longer than the session.
struct SessionServices
{
    Desktop& desktop;
    SettingsFile& settingsFile;
    AccountLink& account;
    LocalModelsAccess& local;
    TextInserter& inserter;
    AudioCapture& audio;
    SoundCues& cues;
    WaveformSignal& waveform;
};

// The settings a session reads, as the store holds them; the session never writes them.
struct SessionSettings
{
    const Published<ProcessingMode>& mode;
    const Published<bool>& automaticOfflineFallback;
    const Published<bool>& cleanupEnabled;
    const Published<bool>& historyEnabled;
    const Published<bool>& veraZoduCommandsEnabled;
    const Published<Personalization>& preferences;
    const Published<bool>& soundEnabled;
    const Published<double>& soundVolume;
    const Published<bool>& britishEnglish;
    const Published<QString>& speechModel;
    const Published<bool>& streamingEnabled;
    const Published<QString>& streamingProvider;
    const Published<QString>& openAIModel;
};

// The capabilities the session asks directly, each through an interface of its own, besides
// onboarding and the local models' state, which it reads and writes as they are. Each lives longer than the
// session.
struct SessionPeers
{
    SessionApp& app;
    SessionKeys& keys;
    SessionNotes& notes;
    SessionLab& lab;
    SessionCommands& commands;
    Onboarding& onboarding;
    const LocalModelsState& models;
};

// The session's settings, fixed when it begins; the route, the prompts and the options change as it goes.
struct SessionFields
{
    ProcessingMode mode = ProcessingMode::local;
    // A cloud session that may finish on this computer when the cloud goes away.
    bool autoFallback = false;
    bool automaticRouting = false;
    QString prompt;
    // The local cleanup prompt, which a cloud session switches to when it falls back.
    QString localPrompt;
    bool cleanup = true;
    bool history = true;
    CleanupOptions cleanupOptions;
    std::optional<CloudProvider> cloud;
    bool scratchpad = false;
    Personalization preferences;
    QString bundleID;
    DictationTone tone = DictationTone::normal;
    bool onboardingPractice = false;
    bool hostedPreview = false;
    OnboardingLesson lesson = OnboardingLesson::email;
    std::optional<QString> selectedText;
    bool qarvEnabled = false;
};

} // namespace zindle
