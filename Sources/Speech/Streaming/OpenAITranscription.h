#pragma once
// A dictation's live audio to text over OpenAI's realtime transcription: the session configuration, the framing of
// its events, and the run that configures the session, streams the audio at 24 kHz, commits at every pause of a
// second after speech and at the end, and returns once every committed segment is transcribed. Main thread.

#include "Speech/Streaming/SpeechSocket.h"
#include "Speech/Streaming/StreamingAudio.h"
#include "Support/Async/Clock.h"

#include <QJsonObject>

namespace zindle::OpenAITranscription {

// The "session.update" that opens every session, for the transcription model `model`.
QJsonObject configuration(const QString& model);
// "input_audio_buffer.append" of 24 kHz samples.
QByteArray appendMessage(std::span<const float> samples);

// Sends `message` as one compact JSON text message.
Task<void> send(QJsonObject message, std::shared_ptr<SpeechSocket> socket);
// The next event: a JSON object with a string "type".
Task<QJsonObject> receive(std::shared_ptr<SpeechSocket> socket);

Task<QString> run(std::shared_ptr<SpeechSocket> socket, std::shared_ptr<AudioChunks> chunks, QString model,
    Clock::Duration startupTimeout, Clock::Duration finalTimeout, PauseCallback onPause);

} // namespace zindle::OpenAITranscription
