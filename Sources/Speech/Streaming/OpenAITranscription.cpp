/*
 * Streams one dictation to OpenAI's realtime transcription and returns its text. run configures
 * the session, then races sendAudio against receiveTranscripts over one shared
 * OpenAITranscriptProgress. Sender resamples each 16 kHz chunk, sends it at once and commits at
 * pauses; the receiver applies the service's events to the transcript. The text is complete when
 * the audio has ended and the completed items match the commits counted by Sender, and either task
 * may be the one to notice.
 */
#include "Speech/Streaming/OpenAITranscription.h"

#include "Core/ZindleError.h"
#include "Speech/Streaming/OpenAIAudioResampler.h"
#include "Speech/Streaming/OpenAITranscript.h"
#include "Speech/Streaming/ServiceText.h"
#include "Speech/Streaming/StreamingRun.h"
#include "Speech/Streaming/VoiceActivity.h"
#include "Support/Json/Json.h"
#include "Support/Text/Characters.h"

#include <QJsonArray>

namespace zindle::OpenAITranscription {
namespace {

constexpr int outputRate = 24000;
constexpr qsizetype pauseSamples = 16000; // a second of quiet input after speech
constexpr qsizetype smallestCommit = 2400; // 100 ms of output

const QByteArray commitMessage = QByteArrayLiteral(R"({"type":"input_audio_buffer.commit"})");

// Sends the configuration and reads until the service confirms it; audio must not start earlier.
// When the socket is a RealtimeTextTranscriptionSocket, it swaps this message for its own
// configuration on the way out. The wait is bounded only by the withTimeout in run.
Task<void> configureSession(std::shared_ptr<SpeechSocket> socket, QString model)
{
    co_await send(configuration(model), socket);
    // Feeding a throwaway transcript turns an error event into the start-up's failure.
    OpenAITranscript startup;
    for (;;) {
        const QJsonObject event = co_await receive(socket);
        startup.consume(event);
        if (event.value(QLatin1StringView("type")) == QLatin1StringView("session.updated"))
            co_return;
    }
}

// Works with two rates: pauses are measured on the 16 kHz input, commit sizes on the 24 kHz
// output.
class Sender
{
public:
    Sender(std::shared_ptr<SpeechSocket> socket, OpenAITranscriptProgress* progress)
        : socket_(std::move(socket)), progress_(progress)
    {}

    Task<void> take(std::vector<float> chunk)
    {
        const std::vector<float> output = resampler_.append(chunk, false);
        appendedSinceCommit_ += qsizetype(output.size());
        co_await append(output);
        // An empty chunk is neither speech nor quiet, so the pause logic is skipped.
        if (chunk.empty())
            co_return;
        if (isSpeech(chunk)) {
            quietSamples_ = 0;
            heardSpeech_ = true;
        } else {
            quietSamples_ += qsizetype(chunk.size());
        }
        // Needs speech since the last commit, so continued silence after a commit does not produce
        // one commit per second.
        if (heardSpeech_ && quietSamples_ >= pauseSamples && appendedSinceCommit_ >= smallestCommit) {
            // The resampler may hold back one sample that belongs to this segment, so it is
            // flushed before the commit. The flushed output need not be added to
            // appendedSinceCommit_, since commit sets that to zero.
            co_await append(resampler_.append({}, true));
            // After a final call the read position can lie beyond the emptied buffer; a fresh
            // resampler starts the next segment exactly at its first sample.
            resampler_ = {};
            co_await commit();
        }
    }

    // Commits what remains, padded to the smallest segment the service takes.
    Task<void> finish()
    {
        const std::vector<float> flushed = resampler_.append({}, true);
        // Worked out before anything is sent, because it decides both whether to commit and how
        // much to pad. 800 input samples after a commit make 1200 output samples, so 1200 zeros
        // follow to reach 2400.
        const qsizetype total = appendedSinceCommit_ + qsizetype(flushed.size());
        co_await append(flushed);
        // No audio since the last commit: committing would raise `expected` for an empty buffer.
        if (total == 0)
            co_return;
        if (total < smallestCommit)
            co_await append(std::vector<float>(size_t(smallestCommit - total), 0.0f));
        co_await commit();
    }

private:
    // The parameter is a reference, so the caller must await the task while the vector still
    // lives. The callers here await it in the same expression, which also keeps a temporary alive.
    Task<void> append(const std::vector<float>& samples)
    {
        if (!samples.empty())
            co_await socket_->send(textMessage(appendMessage(samples)));
    }

    Task<void> commit()
    {
        // Counted before the send suspends, so the receiver cannot meet an answer to a commit that
        // is not yet in `expected`.
        progress_->expected += 1;
        heardSpeech_ = false;
        quietSamples_ = 0;
        appendedSinceCommit_ = 0;
        co_await socket_->send(textMessage(commitMessage));
    }

    std::shared_ptr<SpeechSocket> socket_;
    // Points at the local in run, which must outlive this sender.
    OpenAITranscriptProgress* progress_;
    OpenAIAudioResampler resampler_;
    bool heardSpeech_ = false;
    qsizetype quietSamples_ = 0;
    qsizetype appendedSinceCommit_ = 0;
};

Task<QString> sendAudio(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    OpenAITranscriptProgress* progress, Clock::Duration finalTimeout)
{
    return streamAudio(
        Sender(socket, progress), std::move(chunks),
        [progress] {
            // Set before result is called, which gives no text until then. If every transcript is
            // already in, the text is returned from here, as no further event may come to wake the
            // receiver.
            progress->finished = true;
            return progress->result();
        },
        finalTimeout, QStringLiteral("OpenAI did not finish the transcript. No partial text was inserted."));
}

Task<QString> receiveTranscripts(
    std::shared_ptr<SpeechSocket> socket, OpenAITranscriptProgress* progress, PauseCallback onPause)
{
    for (;;) {
        co_await throwIfCancelled();
        const QJsonObject event = co_await receive(socket);
        if (std::optional<QString> text = progress->consume(event, onPause))
            co_return trimmed(*text);
    }
}

} // namespace

QJsonObject configuration(const QString& model)
{
    QJsonObject transcription{
        {QStringLiteral("model"), model},
        {QStringLiteral("prompt"),
            QStringLiteral("English dictation. Transcribe the spoken English faithfully, including quiet or whispered "
                           "speech. Do not translate or answer the speaker.")},
    };
    // This model gets a list of languages and a delay setting; other models get a single
    // "language" string.
    if (model == QLatin1StringView("gpt-live-transcribe")) {
        transcription.insert(QStringLiteral("languages"), QJsonArray{QStringLiteral("en")});
        transcription.insert(QStringLiteral("delay"), QStringLiteral("low"));
    } else {
        transcription.insert(QStringLiteral("language"), QStringLiteral("en"));
    }
    // The declared rate must match what OpenAIAudioResampler produces, or the service would hear
    // the speech at the wrong speed.
    const QJsonObject input{
        {QStringLiteral("format"),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("audio/pcm")}, {QStringLiteral("rate"), outputRate}}},
        {QStringLiteral("transcription"), transcription},
        // The client commits the audio itself, at the pauses it finds.
        {QStringLiteral("turn_detection"), QJsonValue::Null},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("session.update")},
        {QStringLiteral("session"),
            QJsonObject{{QStringLiteral("type"), QStringLiteral("transcription")},
                {QStringLiteral("audio"), QJsonObject{{QStringLiteral("input"), input}}}}},
    };
}

QByteArray appendMessage(std::span<const float> samples)
{
    return writeJson(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("input_audio_buffer.append")},
        {QStringLiteral("audio"), QString::fromLatin1(pcm16(samples).toBase64())},
    });
}

Task<void> send(QJsonObject message, std::shared_ptr<SpeechSocket> socket)
{
    co_await socket->send(textMessage(writeJson(message)));
}

Task<QJsonObject> receive(std::shared_ptr<SpeechSocket> socket)
{
    const WebSocketMessage message = co_await socket->receive();
    const QJsonValue value = ServiceText::readMessage(message.data);
    // With "type" checked here, callers can read it as a string without a check of their own.
    if (!value.isObject() || !value.toObject().value(QLatin1StringView("type")).isString())
        throw ZindleError(QStringLiteral("Invalid OpenAI stream message."));
    co_return value.toObject();
}

Task<QString> run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks, QString model,
    Clock::Duration startupTimeout, Clock::Duration finalTimeout, PauseCallback onPause)
{
    // Declared before the first await, so its destructor also runs when the configuration fails or
    // times out.
    const ClosingSocket closing(socket);
    co_await withTimeout(startupTimeout, configureSession(socket, model),
        ZindleError(QStringLiteral("OpenAI connection timed out. Check your key and connection.")));
    OpenAITranscriptProgress progress;
    co_return co_await keepingWords(firstText(sendAudio(socket, std::move(chunks), &progress, finalTimeout),
                                        receiveTranscripts(socket, &progress, std::move(onPause))),
        [&progress] { return progress.transcript.preview(); });
}

} // namespace zindle::OpenAITranscription
