#include "Speech/Streaming/StreamingSpeech.h"

#include "Core/ZindleError.h"
#include "Speech/Streaming/StreamingProviders.h"
#include "Speech/Streaming/StreamingRun.h"
#include "Speech/Streaming/StreamingTranscript.h"

#include <cmath>

namespace zindle {
namespace {

// Sends each chunk as 16-bit PCM and ends the stream with CloseStream; the final results then come on their own.
class PcmSender
{
public:
    explicit PcmSender(std::shared_ptr<SpeechSocket> socket) : socket_(std::move(socket)) {}

    Task<void> take(std::vector<float> chunk) { return socket_->send(binaryMessage(StreamingSpeech::pcm(chunk))); }
    Task<void> finish() { return socket_->send(textMessage(QByteArrayLiteral(R"({"type":"CloseStream"})"))); }

private:
    std::shared_ptr<SpeechSocket> socket_;
};

// No commit of its own is ever answered: only the receiver's final results end the run in time.
Task<QString> sendAudioThenClose(
    std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks, Clock::Duration finalTimeout)
{
    return streamAudio(
        PcmSender(std::move(socket)), std::move(chunks), [] { return std::optional<QString>(); }, finalTimeout,
        QStringLiteral("Streaming transcription timed out. Please try again; no partial text was inserted."));
}

Task<QString> receiveFinalResults(
    std::shared_ptr<SpeechSocket> socket, StreamingTranscript* transcript, PauseCallback onPause)
{
    co_await throwIfCancelled();
    for (;;) {
        const WebSocketMessage message = co_await socket->receive();
        const StreamingTranscript::Reading reading = transcript->consume(message.data);
        if (reading.finished)
            co_return transcript->text();
        if (reading.pause && onPause)
            onPause(transcript->text());
        co_await throwIfCancelled();
    }
}

qint16 pcmSample(float sample)
{
    if (!std::isfinite(sample))
        return 0;
    const float scaled = sample < 1.0f ? std::max(sample, -1.0f) * 32767.0f : 32767.0f;
    return qint16(std::clamp(std::round(scaled), -32768.0f, 32767.0f));
}

} // namespace

StreamingSpeech::StreamingSpeech(std::shared_ptr<SpeechSocket> socket, QString provider, QString model,
    Clock::Duration startupTimeout, PauseCallback onPause)
    : socket(std::move(socket)),
      result(
          spawn(runFor(this->socket, input, std::move(provider), std::move(model), startupTimeout, std::move(onPause))))
{}

StreamingSpeech::~StreamingSpeech()
{
    abort();
}

void StreamingSpeech::abort() const
{
    input->close();
    result.cancel();
    socket->close();
}

Task<QString> StreamingSpeech::runFor(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    QString provider, QString model, Clock::Duration startupTimeout, PauseCallback onPause)
{
    const ClosingSocket closing(socket);
    co_return co_await findStreamingProvider(provider).run(socket, chunks, model, startupTimeout, std::move(onPause));
}

Task<QString> StreamingSpeech::run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    Clock::Duration finalTimeout, PauseCallback onPause)
{
    const ClosingSocket closing(socket);
    StreamingTranscript transcript;
    co_return co_await keepingWords(firstText(sendAudioThenClose(socket, std::move(chunks), finalTimeout),
                                        receiveFinalResults(socket, &transcript, std::move(onPause))),
        [&transcript] { return transcript.text(); });
}

Task<QString> StreamingSpeech::finalResult(std::optional<Clock::Duration> timeout) const
{
    return awaitFinal(input, socket, result, timeout);
}

Task<QString> StreamingSpeech::awaitFinal(std::shared_ptr<AudioChunks> input, std::shared_ptr<SpeechSocket> socket,
    Spawned<QString> result, std::optional<Clock::Duration> timeout)
{
    const std::function<void()> abort = [input, socket, result] {
        input->close();
        result.cancel();
        socket->close();
    };
    // The time-out ends the connection, not the run: the run then ends as at any end of the connection, with the
    // words the service had recognised.
    const std::function<void()> endConnection = [input, socket] {
        input->close();
        socket->close();
    };
    Spawned<void> watchdog;
    if (timeout) {
        watchdog = spawn([](Clock::Duration limit, std::function<void()> endConnection) -> Task<void> {
            co_await sleepFor(limit);
            endConnection();
        }(*timeout, endConnection));
    }
    struct StopsWatchdog
    {
        Spawned<void> watchdog;
        ~StopsWatchdog() { watchdog.cancel(); }
    } stopsWatchdog{watchdog};
    const std::stop_callback abortWithCaller(co_await currentStopToken(), abort);
    QString text = co_await result;
    co_await throwIfCancelled();
    co_return text;
}

QByteArray StreamingSpeech::pcm(std::span<const float> samples)
{
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    char* out = bytes.data();
    for (const float sample : samples) {
        const auto value = quint16(pcmSample(sample));
        *out++ = char(value & 0xff);
        *out++ = char(value >> 8);
    }
    return bytes;
}

} // namespace zindle
