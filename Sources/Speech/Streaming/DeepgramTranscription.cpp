#include "Speech/Streaming/DeepgramTranscription.h"

#include "Speech/Streaming/StreamingRun.h"
#include "Speech/Streaming/StreamingTranscript.h"

namespace zindle::DeepgramTranscription {
namespace {

// Sends each chunk as 16-bit PCM and ends the stream with CloseStream; the final results then come on their own.
class PcmSender
{
public:
    explicit PcmSender(std::shared_ptr<SpeechSocket> socket) : socket_(std::move(socket)) {}

    Task<void> take(std::vector<float> chunk) { return socket_->send(binaryMessage(pcm16(chunk))); }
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

} // namespace

Task<QString> run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks,
    Clock::Duration finalTimeout, PauseCallback onPause)
{
    const ClosingSocket closing(socket);
    StreamingTranscript transcript;
    co_return co_await keepingWords(firstText(sendAudioThenClose(socket, std::move(chunks), finalTimeout),
                                        receiveFinalResults(socket, &transcript, std::move(onPause))),
        [&transcript] { return transcript.text(); });
}

} // namespace zindle::DeepgramTranscription
