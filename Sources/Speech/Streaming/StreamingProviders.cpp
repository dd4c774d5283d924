/*
 * Holds the table of streaming services and looks rows up by id. Each row is built by its own
 * function and pairs the page's texts with plain function pointers: `socket` makes the connection,
 * and `run` hands that connection and the audio chunks to the service's own transcription. The
 * pointers share one signature, so a row ignores the arguments its service has no use for. A
 * lookup by an arbitrary id goes through findStreamingProvider(), which has a fallback; row() has
 * none.
 */
#include "Speech/Streaming/StreamingProviders.h"

#include "Speech/Streaming/DeepgramSocket.h"
#include "Speech/Streaming/DeepgramTranscription.h"
#include "Speech/Streaming/ElevenLabsSocket.h"
#include "Speech/Streaming/ElevenLabsTranscription.h"
#include "Speech/Streaming/OpenAITranscription.h"
#include "Speech/Streaming/OpenAITranscriptionSocket.h"
#include "Speech/Streaming/RealtimeTextTranscriptionSocket.h"
#include "Storage/KeychainStore.h"

#include <algorithm>
#include <array>

using namespace std::chrono_literals;

namespace zindle {
namespace {

// Passed to the OpenAI and ElevenLabs runs, each beside a separate start-up limit.
constexpr Clock::Duration transcriptLimit = 20s;
// OpenAI's session takes as long as it takes to configure; the caller's start-up limit is for ElevenLabs.
constexpr Clock::Duration openAIStartupLimit = 10s;
// The one limit that the Deepgram run is given.
constexpr Clock::Duration deepgramLimit = 10s;
// The text-only realtime model answers over a transcription socket of its own kind.
const QString realtimeTextModel = QStringLiteral("gpt-realtime-2.1");

// Builds the OpenAI row, the only one whose label, socket and run depend on the chosen model.
// `keyActions` gives just its three sentences, so `saveSelects` keeps its default of true, and
// saving the key turns streaming on as the sentence promises. The lambdas must stay without
// captures to convert to the row's function pointers; they can still use the limits and the model
// name because those live at namespace scope.
StreamingProvider openAI()
{
    StreamingProvider row{
        .id = QStringLiteral("openai"),
        .name = QStringLiteral("OpenAI"),
        .account = KeychainAccount::openAIKey,
        .endpoint = &ServiceEndpoints::openAI,
        .keyMissing = QStringLiteral("Save or unlock your OpenAI API key to stream directly to OpenAI."),
        .page = {QStringLiteral("OpenAI · direct"), QStringLiteral("OpenAI API key"),
            QStringLiteral("Replace OpenAI key"), QStringLiteral("Save OpenAI key"),
            QStringLiteral("Get an OpenAI key ↗"), QLatin1StringView("link.openaiKeys"),
            QStringLiteral("https://platform.openai.com/api-keys"),
            QStringLiteral("Audio goes directly to OpenAI during recording. GPT-4o transcribes after one-second pauses "
                           "so cleanup can start before release; Live Transcribe also sends incremental text into "
                           "background cleanup as speech arrives. Both return only text. Final text still passes "
                           "through your existing cleanup and meaning checks. Early cleanup can make up to four extra "
                           "text requests."),
            QStringLiteral("Your personal OpenAI key is stored in the keyring. OpenRouter keys cannot authenticate "
                           "with OpenAI. Saving enables direct streaming. API charges are separate.")},
        .keyActions = {QStringLiteral("OpenAI key saved. Direct microphone streaming is enabled."),
            QStringLiteral("OpenAI key unlocked."), QStringLiteral("No OpenAI key saved yet.")},
        .speechLabel = [](const QString& openAIModel) { return openAIModel; },
        .socket = [](const QUrl& origin, const QString& key,
                      const QString& openAIModel) -> std::shared_ptr<SpeechSocket> {
            // The match is exact. The inner socket is given the model here, and the wrapper gets
            // it as well, since it sets up its own text-only session in place of the run's. The
            // run itself needs no special case, because the wrapper hands it the events it
            // expects.
            if (openAIModel == realtimeTextModel)
                return std::make_shared<RealtimeTextTranscriptionSocket>(
                    std::make_shared<OpenAITranscriptionSocket>(origin, key, openAIModel), openAIModel);
            // Any other model is left out of the socket's arguments and reaches the service's code
            // through run() instead.
            return std::make_shared<OpenAITranscriptionSocket>(origin, key);
        },
        .run =
            [](std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks, const QString& openAIModel,
                Clock::Duration, PauseCallback onPause) {
                // The caller's start-up limit is the unnamed parameter above and goes unused; the
                // fixed 10 s takes its place.
                return OpenAITranscription::run(std::move(socket), std::move(chunks), openAIModel, openAIStartupLimit,
                    transcriptLimit, std::move(onPause));
            },
    };
    // The page's nine leading members are filled by position, and eight of them are QStrings, so
    // swapping two texts would still compile. The flags are set by name afterwards, which spares
    // the list a row of bare true and false values.
    row.page.choosesOpenAIModel = true;
    // Without this, the unlock button would show for a locked key only.
    row.page.unlockLooksAgain = true;
    row.page.comparable = true;
    return row;
}

// Builds the ElevenLabs row. The OpenAI model is ignored throughout: the label is fixed, and
// neither the socket nor the run receives it. As in the OpenAI row, saving the key selects the
// service, because `saveSelects` is left at true.
StreamingProvider elevenLabs()
{
    StreamingProvider row{
        .id = QStringLiteral("elevenlabs"),
        .name = QStringLiteral("ElevenLabs"),
        .account = KeychainAccount::elevenLabsKey,
        .endpoint = &ServiceEndpoints::elevenLabs,
        .keyMissing = QStringLiteral("Save or unlock your ElevenLabs key to use Scribe Realtime."),
        .page = {QStringLiteral("ElevenLabs Scribe v2 Realtime"), QStringLiteral("ElevenLabs API key"),
            QStringLiteral("Replace ElevenLabs key"), QStringLiteral("Save ElevenLabs key"),
            QStringLiteral("Get an ElevenLabs key ↗"), QLatin1StringView("link.elevenlabsKeys"),
            QStringLiteral("https://elevenlabs.io/app/settings/api-keys"),
            QStringLiteral("Scribe v2 Realtime · $0.39/hour. Audio streams directly to ElevenLabs. Live partial text "
                           "feeds background formatting; only the complete checked result is inserted after release. "
                           "Up to four extra formatting requests. Short audio segments are padded to two seconds for "
                           "recognition."),
            QStringLiteral("Stored securely in the keyring. Saving enables Scribe streaming. ElevenLabs and "
                           "OpenRouter bill separately.")},
        .keyActions = {QStringLiteral("ElevenLabs key saved. Direct microphone streaming is enabled."),
            QStringLiteral("ElevenLabs key unlocked."), QStringLiteral("No ElevenLabs key saved yet.")},
        .speechLabel = [](const QString&) { return QStringLiteral("scribe_v2_realtime"); },
        .socket = [](const QUrl& origin, const QString& key, const QString&) -> std::shared_ptr<SpeechSocket> {
            return std::make_shared<ElevenLabsSocket>(origin, key, false);
        },
        .run =
            [](std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks, const QString&,
                Clock::Duration startupTimeout, PauseCallback onPause) {
                // The only row that passes the caller's start-up limit on; the transcript limit is
                // the one shared with OpenAI.
                return ElevenLabsTranscription::run(
                    std::move(socket), std::move(chunks), startupTimeout, transcriptLimit, std::move(onPause));
            },
    };
    row.page.comparable = true;
    // The same text as the row's speech label. The OpenAI row leaves its challenger empty, so
    // there the lab keeps its own choice.
    row.page.challenger = QStringLiteral("scribe_v2_realtime");
    return row;
}

// Builds the Deepgram row. It can be returned directly because every page flag keeps its default
// of false, which also leaves the service out of the comparison lab. The empty last text means no
// footnote. Here `saveSelects` is false, so saving a key leaves streaming as it was, and the saved
// sentence tells the user to enable it.
StreamingProvider deepgram()
{
    return {
        .id = QStringLiteral("deepgram"),
        .name = QStringLiteral("Deepgram"),
        .account = KeychainAccount::deepgramKey,
        .endpoint = &ServiceEndpoints::deepgram,
        .keyMissing = QStringLiteral("Save or unlock your Deepgram key to use streaming speech."),
        .page = {QStringLiteral("Deepgram Nova-3"), QStringLiteral("Deepgram API key"),
            QStringLiteral("Replace Deepgram key"), QStringLiteral("Save Deepgram key"),
            QStringLiteral("Get a Deepgram key ↗"), QLatin1StringView("link.deepgramKeys"),
            QStringLiteral("https://console.deepgram.com/"),
            QStringLiteral("Transcribe while you speak. During pauses, prepare cleanup early; reuse it only if the "
                           "final words match. This can make extra OpenRouter requests (up to four drafts per "
                           "dictation)."),
            QString()},
        .keyActions = {.saved = QStringLiteral("Deepgram key saved. Enable streaming speech above to use it."),
            .unlocked = QStringLiteral("Deepgram key unlocked."),
            .absent = QStringLiteral("No Deepgram key saved yet."),
            .saveSelects = false,
            .waitForDictation = true},
        .speechLabel = [](const QString&) { return QStringLiteral("Deepgram"); },
        .socket = [](const QUrl& origin, const QString& key, const QString&) -> std::shared_ptr<SpeechSocket> {
            return std::make_shared<DeepgramSocket>(origin, key);
        },
        .run =
            [](std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks, const QString&,
                Clock::Duration, PauseCallback onPause) {
                // Takes a single limit where the other two runs take a start-up and a transcript
                // limit; the caller's start-up limit and the model are both ignored.
                return DeepgramTranscription::run(
                    std::move(socket), std::move(chunks), deepgramLimit, std::move(onPause));
            },
    };
}

// The rows are built on the first call, which C++ makes safe when several threads arrive at once,
// and they live until the program ends. That is why the functions below can hand out references
// and spans without copying. The array's size is part of its type, so a new row means changing the
// 3 here and in the line below as well.
const std::array<StreamingProvider, 3>& table()
{
    static const std::array<StreamingProvider, 3> rows{openAI(), elevenLabs(), deepgram()};
    return rows;
}

// For ids known to be in the table, such as the literals used below. The search result is
// dereferenced unchecked, so renaming a row's id means changing those literals too.
const StreamingProvider& row(QStringView id)
{
    return *std::ranges::find_if(table(), [id](const StreamingProvider& provider) { return provider.id == id; });
}

} // namespace

std::span<const StreamingProvider> streamingProviders()
{
    return table();
}

const StreamingProvider& findStreamingProvider(QStringView id)
{
    const auto found =
        std::ranges::find_if(table(), [id](const StreamingProvider& provider) { return provider.id == id; });
    // The comparison is case-sensitive: "openai" finds its row, while "OpenAI" and an empty id
    // both fall back to Deepgram.
    return found != table().end() ? *found : row(u"deepgram");
}

const StreamingProvider& defaultStreamingProvider(bool streamingWasOn)
{
    // True gives Deepgram and false gives ElevenLabs; both ids must stay in the table.
    return row(streamingWasOn ? u"deepgram" : u"elevenlabs");
}

} // namespace zindle
