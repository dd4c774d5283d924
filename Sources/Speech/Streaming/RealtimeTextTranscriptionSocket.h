#pragma once
// A realtime conversational model as the transcriber behind the OpenAI run: it puts a text-only session in place of
// the run's transcription session, asks the model for one out-of-conversation text response for each committed
// audio segment, and turns each finished response into the completed-transcription event the run expects. Every
// other message passes through. Responses name their segment in their metadata, so completions that come out of
// order still land on their item. Main thread.

#include "Speech/Streaming/SpeechSocket.h"

#include <QJsonObject>

#include <memory>

namespace zindle {

class RealtimeTextTranscriptionSocket final : public SpeechSocket
{
public:
    static const QString instructions;

    RealtimeTextTranscriptionSocket(std::shared_ptr<SpeechSocket> base, QString model);

    Task<void> send(WebSocketMessage message) override;
    Task<WebSocketMessage> receive() override;
    void close() override;

    static QJsonObject configuration(const QString& model);
    static QJsonObject response(const QString& item);
    // Throws ZindleError for a response that is not a finished text transcription of one segment.
    static QJsonObject completedEvent(const QJsonObject& responseDone);

private:
    static Task<void> forward(std::shared_ptr<SpeechSocket> base, QString model, WebSocketMessage message);
    static Task<WebSocketMessage> translate(std::shared_ptr<SpeechSocket> base);

    const std::shared_ptr<SpeechSocket> base_;
    const QString model_;
};

} // namespace zindle
