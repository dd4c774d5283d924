#pragma once
// The streaming speech services that a user's own key streams to, one row each: how the settings, the keyring and
// the window name it, where it is reached, the socket that reaches it and the run that reads its messages. The keys,
// the Models page and the dictation session read this one table; a service is added by adding its row.

#include "Speech/Streaming/SpeechSocket.h"
#include "Speech/Streaming/StreamingAudio.h"
#include "Storage/ServiceEndpoints.h"
#include "Support/Async/Clock.h"
#include "Support/Async/Task.h"

#include <QLatin1StringView>
#include <QString>

#include <memory>
#include <span>

namespace zindle {

struct StreamingProvider
{
    // What the Models page shows of the service and of its key.
    struct Page
    {
        QString option; // in the provider menu
        QString field; // the key's field while no key is saved
        QString replaceField; // and once one is
        QString save;
        QString link;
        QLatin1StringView linkSetting; // a setting that names another page for the key
        QString linkDefault;
        QString explanation;
        QString footnote; // empty: none
        // The page offers the choice of OpenAI's transcription model.
        bool choosesOpenAIModel = false;
        // The unlock button shows whenever no key is saved, to look in the keyring again, not only for a locked key.
        bool unlockLooksAgain = false;
        // The comparison lab can set the service against OpenAI's models, with `challenger` as its model; empty:
        // the lab keeps its own choice.
        bool comparable = false;
        QString challenger;
    };
    // What the actions on the service's key say, and what they change of streaming.
    struct KeyActions
    {
        QString saved;
        QString unlocked;
        QString absent;
        // Saving the key selects the service and turns streaming on; otherwise a save leaves streaming alone, and
        // removing the key turns streaming off whichever service is selected.
        bool saveSelects = true;
        // The actions stop without a change when a dictation has begun meanwhile.
        bool waitForDictation = false;
    };

    QString id; // as the setting "streamingProvider" stores it
    QString name; // in sentences: "Save or unlock your … key"
    QString account; // the keyring account of the user's key
    QUrl ServiceEndpoints::* endpoint; // the service's origin, from its "endpoint.*" setting
    QString keyMissing; // the sentence that asks for the key
    Page page;
    KeyActions keyActions;
    // What a dictation's latency line names as its speech model, given the chosen OpenAI model.
    QString (*speechLabel)(const QString& openAIModel);
    std::shared_ptr<SpeechSocket> (*socket)(const QUrl& origin, const QString& key, const QString& openAIModel);
    // Reads the service's messages until the final transcript; `startupTimeout` is the caller's limit on the
    // service's start, which a service that takes as long as it takes to configure may pass over.
    Task<QString> (*run)(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
        const QString& openAIModel, Clock::Duration startupTimeout, PauseCallback onPause);
};

// Every row, in the order the provider menu lists them.
std::span<const StreamingProvider> streamingProviders();
// The row of `id`; an id that names no row is Deepgram's, as stored settings have always read it.
const StreamingProvider& findStreamingProvider(QStringView id);
// The provider of a settings file that has none stored: Deepgram where streaming was on before the choice existed.
const StreamingProvider& defaultStreamingProvider(bool streamingWasOn);

} // namespace zindle
