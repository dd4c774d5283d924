/*
 * Streams one dictation to Scribe over a SpeechSocket and returns its text. run first waits for
 * the session to start, then races two tasks over one ScribeProgress: sendAudio feeds chunks
 * through Sender, which decides when to batch and when to commit, and receiveTranscripts reads the
 * answers. Sender raises the number of expected answers with each commit, and the end of the audio
 * marks the transcript as finished; whichever task first holds the complete text returns it.
 * Sample counts here are at 16 kHz, so 16000 is one second.
 */
#include "Speech/Streaming/ElevenLabsTranscription.h"

#include "Core/ZindleError.h"
#include "Speech/Streaming/ScribeTranscript.h"
#include "Speech/Streaming/ServiceText.h"
#include "Speech/Streaming/StreamingRun.h"
#include "Speech/Streaming/VoiceActivity.h"
#include "Support/Json/Json.h"

namespace zindle::ElevenLabsTranscription {
namespace {

constexpr int sampleRate = 16000;
constexpr qsizetype pauseSamples = 16000; // a second of quiet after speech
constexpr qsizetype shortestSegment = 32000; // a pause before 2 s of audio does not end the segment
constexpr qsizetype longestSegment = 320000; // 20 s
constexpr qsizetype batchSamples = 3200; // 0.2 s per message between commits

// Has no deadline of its own: a service that stays silent is cut off by the withTimeout in run.
Task<void> waitForSession(std::shared_ptr<SpeechSocket> socket)
{
    // Failure messages end the start-up with their sentence; what else the start-up hears is dropped.
    ScribeTranscript startup;
    for (;;) {
        const QJsonObject message = co_await receive(socket);
        startup.consume(message);
        if (message.value(QLatin1StringView("message_type")) == QLatin1StringView("session_started"))
            co_return;
    }
}

// Cuts the audio into segments. The segment count runs on across batches already sent, while
// pending_ holds just the part not sent yet.
class Sender
{
public:
    Sender(std::shared_ptr<SpeechSocket> socket, ScribeProgress* progress)
        : socket_(std::move(socket)), progress_(progress)
    {}

    // Takes one chunk and sends what is due: a commit, or a batch of at least 0.2 s.
    Task<void> take(std::vector<float> chunk)
    {
        const auto count = qsizetype(chunk.size());
        pending_.insert(pending_.end(), chunk.begin(), chunk.end());
        segmentSamples_ += count;
        // An empty chunk says nothing about speech or quiet, so it leaves the pause counters alone
        // and falls through to the length check.
        if (count > 0) {
            pauseWindowSamples_ += count;
            if (isSpeech(chunk)) {
                quietSamples_ = 0;
                heardSpeech_ = true;
            } else {
                quietSamples_ += count;
                if (heardSpeech_ && quietSamples_ >= pauseSamples && pauseWindowSamples_ >= pauseSamples) {
                    if (segmentSamples_ >= shortestSegment) {
                        co_await commit();
                        co_return;
                    }
                    // The pause came too early, so the search starts again and needs new speech.
                    // With 0.5 s of speech and 1 s of quiet the segment has 24000 samples, under
                    // 32000: it stays open, and more quiet alone will not end it before the 20 s
                    // limit.
                    pauseWindowSamples_ = 0;
                    quietSamples_ = 0;
                    heardSpeech_ = false;
                    co_await sendBatchIfDue();
                    co_return;
                }
            }
        }
        // Silence counts towards this limit too. Chunks are not split, so a segment can exceed 20
        // s by part of a chunk.
        if (segmentSamples_ >= longestSegment) {
            co_await commit();
            co_return;
        }
        co_await sendBatchIfDue();
    }

    // The last segment holds at least 2 s counted from its start, padded with silence.
    Task<void> finish()
    {
        // Nothing arrived since the last commit, so no further answer must be expected.
        if (segmentSamples_ == 0)
            co_return;
        // Padding is measured from the whole segment, not from pending_. With 8000 samples taken
        // and 6400 of them already sent, pending_ grows from 1600 to 25600, and the service has
        // 32000 in total.
        if (segmentSamples_ < shortestSegment)
            pending_.resize(pending_.size() + size_t(shortestSegment - segmentSamples_), 0.0f);
        co_await commit();
    }

private:
    Task<void> sendBatchIfDue()
    {
        if (qsizetype(pending_.size()) < batchSamples)
            co_return;
        // Sends everything pending, not just 3200 samples. The exchange empties pending_ before
        // the send suspends, so no sample goes out twice.
        co_await send(std::exchange(pending_, {}), false, socket_);
    }

    // Counted before it goes out, so that an answer is never counted ahead of its commit.
    Task<void> commit()
    {
        progress_->transcript.expected += 1;
        std::vector<float> samples = std::exchange(pending_, {});
        segmentSamples_ = 0;
        pauseWindowSamples_ = 0;
        quietSamples_ = 0;
        heardSpeech_ = false;
        co_await send(std::move(samples), true, socket_);
    }

    std::shared_ptr<SpeechSocket> socket_;
    // Points at the local in run, which must outlive this sender.
    ScribeProgress* progress_;
    std::vector<float> pending_;
    qsizetype segmentSamples_ = 0;
    qsizetype pauseWindowSamples_ = 0;
    qsizetype quietSamples_ = 0;
    bool heardSpeech_ = false;
};

Task<QString> sendAudio(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    ScribeProgress* progress, Clock::Duration finalTimeout)
{
    return streamAudio(
        Sender(socket, progress), std::move(chunks),
        [progress] {
            // The flag must be set before the result is asked for: the last answer may already be
            // in, and then no later message would prompt the receiver to return the text.
            progress->transcript.finished = true;
            return progress->transcript.result();
        },
        finalTimeout, QStringLiteral("Scribe did not finish the full transcript. Nothing was inserted."));
}

Task<QString> receiveTranscripts(std::shared_ptr<SpeechSocket> socket, ScribeProgress* progress, PauseCallback onPause)
{
    for (;;) {
        co_await throwIfCancelled();
        const QJsonObject message = co_await receive(socket);
        if (std::optional<QString> text = progress->consume(message, onPause))
            co_return *text;
    }
}

} // namespace

QByteArray chunkMessage(std::span<const float> samples, bool commit)
{
    return writeJson(QJsonObject{
        {QStringLiteral("message_type"), QStringLiteral("input_audio_chunk")},
        {QStringLiteral("audio_base_64"), QString::fromLatin1(pcm16(samples).toBase64())},
        {QStringLiteral("sample_rate"), sampleRate},
        {QStringLiteral("commit"), commit},
    });
}

// Takes the samples by value so that the suspended coroutine owns them.
Task<void> send(std::vector<float> samples, bool commit, std::shared_ptr<SpeechSocket> socket)
{
    co_await socket->send(textMessage(chunkMessage(samples, commit)));
}

Task<QJsonObject> receive(std::shared_ptr<SpeechSocket> socket)
{
    const WebSocketMessage message = co_await socket->receive();
    const QJsonValue value = ServiceText::readMessage(message.data);
    if (!value.isObject())
        throw ZindleError(QStringLiteral("Invalid Scribe response."));
    co_return value.toObject();
}

Task<QString> run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    Clock::Duration startupTimeout, Clock::Duration finalTimeout, PauseCallback onPause)
{
    // Declared before the first await, so its destructor also runs when the start-up fails or
    // times out.
    const ClosingSocket closing(socket);
    co_await withTimeout(
        startupTimeout, waitForSession(socket), ZindleError(QStringLiteral("ElevenLabs connection timed out.")));
    ScribeProgress progress;
    co_return co_await keepingWords(firstText(sendAudio(socket, std::move(chunks), &progress, finalTimeout),
                                        receiveTranscripts(socket, &progress, std::move(onPause))),
        [&progress] { return progress.transcript.preview(); });
}

} // namespace zindle::ElevenLabsTranscription
